/*
 * Fills in the document base's virtual hooks: saving goes through SaveCopyAs, opening through
 * OpenByExtension, and SetModified and SetPath just store their value.
 */
#pragma once
// The document class the application constructs.

#include "document/CWirebenchDocBase.h"

class WirebenchDoc : public CWirebenchDocBase
{
public:
    bool SaveDocument(const std::wstring& path) override { return SaveCopyAs(path); }
    bool UpdateViews() override;
    void SetModified(bool modified) override { modified_ = modified; }
    void SetPath(const std::wstring& path) override { path_ = path; }

    bool OpenFile(const std::wstring& path) { return OpenByExtension(path); }
};
