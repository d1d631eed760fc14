// Opening documents and finding objects in them, for the command line.

#include "app/WirebenchApp.h"

#include "core/PathUtils.h"
#include "document/CContainer.h"
#include "document/WirebenchDoc.h"

namespace
{
// The path a later save writes: the file itself when it is a document, else
// the same name with the document extension (the extension of the last path
// element only, whichever separator the path uses).
std::wstring documentPathFor(const std::wstring& path)
{
    if (getFileExtensionLower(std::wstring_view(path)) == L"wirebench")
        return path;
    std::wstring stem = path;
    for (std::size_t i = path.size(); i-- > 0;)
    {
        if (isPathSeparator(path[i]))
            break;
        if (path[i] == L'.')
        {
            stem = path.substr(0, i);
            break;
        }
    }
    return stem + L".wirebench";
}
} // namespace

WirebenchDoc* WirebenchApp::OpenDocument(const std::wstring& path)
{
    lastOpenError_.clear();
    if (CloseDocument())
        return nullptr;
    NewDocument();
    WirebenchDoc* document = GetDocument();
    const std::wstring documentPath = documentPathFor(path);
    document->SetPath(documentPath);
    if (document->OpenFile(path))
    {
        AddRecentFile(documentPath);
        SaveSettings();
        Notify(appnotify::documentOpened, nullptr);
        return GetDocument();
    }
    const std::wstring reason = document->GetLastError();
    lastOpenError_ = reason;
    ShowMessage(L"Failed to open document: " + path, 0);
    if (!reason.empty())
        ShowMessage(reason, 0);
    DestroyDocument();
    onDocumentChanged();
    return nullptr;
}

CDocOb* WirebenchApp::FindDocObject(int32_t handle) const
{
    WirebenchDoc* document = GetDocument();
    return document ? dynamic_cast<CDocOb*>(document->GetHandles().Find(handle)) : nullptr;
}

CContainer* WirebenchApp::RootContainer() const
{
    WirebenchDoc* document = GetDocument();
    return document ? document->GetMasterContainer() : nullptr;
}
