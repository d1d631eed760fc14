#pragma once
// What the document model needs of the resource manager: the document's base
// path (its own skin folder is found beside it), forgetting which module used
// which resource, and registering the images an exported panel needs. The
// editor's resource manager (skins/GmpiResourceManager_editor) is installed
// here by the application's start-up and removed at shut-down; while none is
// installed, nothing is recorded. Main thread only.

#include "platform/Folder.h"

#include <cstdint>
#include <string>

class IDocumentResources
{
public:
    virtual ~IDocumentResources() = default;
    virtual void SetDocumentBasePath(const std::wstring& path) = 0;
    // The folder the document was read from or saved into, as the document holds it; invalid for
    // none. The document's own skin folder is looked for there.
    virtual void SetDocumentFolder(const wb::platform::Folder& folder) = 0;
    virtual void ClearAllResourceUris() = 0;
    // Resolves and records the resource for the module; the resolved text is not needed here.
    virtual void ResolveResource(int32_t moduleHandle, const std::string& skinName, const std::string& name,
                                 const std::string& type) = 0;
};

// Null until a resource manager is installed.
IDocumentResources* documentResources();
void setDocumentResources(IDocumentResources* resources);

// The base path the resource manager keeps for a document file: the folder and
// the file name up to its first ".", or the path itself when the name has no ".".
std::wstring documentBasePath(const std::wstring& documentPath);
