#pragma once
// The application as the exporter's copy of the document sees it: messages,
// file names, folders and the vendor go to the real application; views,
// notifications, undo and engine requests of the copy go nowhere, so nothing
// the export does to its copy reaches the open document's views or history.

#include "document/ApplicationBase.h"

class CWirebenchDocBase;

class ExportApplication final : public ApplicationBase
{
public:
    explicit ExportApplication(ApplicationBase& application) : application_(application) {}

    void SetDocument(CWirebenchDocBase* document) { document_ = document; }

    int ShowMessageBox(const std::wstring& text, const std::wstring& caption, int type) override
    {
        return application_.ShowMessageBox(text, caption, type);
    }
    void RequestDspRebuild() override {}
    void SendInspectedPin(int, int, int) override {}
    void OpenView(CContainer*, int) override {}
    void ShowHelp(const std::wstring&, int) override {}
    void OpenWithShell(const std::wstring&) override {}
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring& extension) override
    {
        return application_.ResolveFilename(name, extension);
    }
    std::wstring GetApplicationFolder() override { return application_.GetApplicationFolder(); }
    std::wstring GetPluginsFolder() override { return application_.GetPluginsFolder(); }
    IUndoHistory* GetUndoHistory() override { return nullptr; }
    void StopSoundEngine() override {}
    void UpdateViews() override {}
    std::string GetVendor4charCode() const override { return application_.GetVendor4charCode(); }
    std::string SetVendor4charCode(const std::string& proposal) override
    {
        return application_.SetVendor4charCode(proposal);
    }
    void GetVendorName(std::wstring& name) const override { application_.GetVendorName(name); }
    CWirebenchDocBase* GetCurrentDocument() const override { return document_; }
    int ResolveFilenameToBuffer(const std::wstring& name, int size, wchar_t* buffer) override
    {
        return application_.ResolveFilenameToBuffer(name, size, buffer);
    }

private:
    ApplicationBase& application_;
    CWirebenchDocBase* document_ = nullptr;
};
