#pragma once
// The resource manager of the editor: lookups through the skin folders and
// the document's own skin folder, and in place of a global.txt file the text
// the skin manager writes for that skin. It is also the document's resource
// service (document/DocumentResources.h), installed by the application at
// start-up. Main thread only.

#include "document/DocumentResources.h"
#include "moduledb/GmpiResourceManager.h"

class GmpiResourceManager_editor final : public GmpiResourceManager, public IDocumentResources
{
public:
    // The process-wide manager, made on first use; module GUIs resolve through it, and the drawing
    // factories draw the images its lookups judged (GmpiResourceManager::keptForGui).
    static GmpiResourceManager_editor& Instance();

    GmpiResourceManager_editor() = default;

    bool IsEditor() override { return true; }
    // "__fontMetrics" anywhere: -2. "global.txt": a memory file of the skin's
    // generated text, the skin named by the path component before it.
    // Anything else as the base class.
    int32_t OpenUri(const char* uri, gmpi::IProtectedFile2** returnFile) override;
    // Whether OpenUri serves the URI as text of its own rather than as a file: a skin's global.txt.
    static bool servesGeneratedText(const std::string& uri);

    using GmpiResourceManager::ResolveResource;
    void SetDocumentBasePath(const std::wstring& path) override { setDocumentBasePath(path); }
    void SetDocumentFolder(const wb::platform::Folder& folder) override { setDocumentFolder(folder); }
    void ClearAllResourceUris() override { GmpiResourceManager::ClearAllResourceUris(); }
    void ResolveResource(int32_t moduleHandle, const std::string& skinName, const std::string& name,
                         const std::string& type) override;
};

// The skin named by a global.txt URI: the path component just before "global.txt" (empty when there is none).
std::string skinNameOfGlobalTxtUri(const std::string& uri);
