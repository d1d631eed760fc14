#pragma once
// The document class the application constructs.

#include "document/CWirebenchDocBase.h"

class WirebenchDoc : public CWirebenchDocBase
{
public:
    void SetModified(bool modified) override { modified_ = modified; }
    bool IsModified() const { return modified_; }
    void SetPath(const std::wstring& path) { path_ = path; }
    const std::wstring& GetPath() const { return path_; }

private:
    bool modified_ = false;
    std::wstring path_;
};
