#pragma once
// Turns a module's request for a resource (an image, the skin's global text,
// an audio file ...) given by short name and type into a URI, remembers which
// module uses which URI, and opens URIs as files module code can read. A URI
// is a UTF-8 path, or "res://" and the name of one of the program's own
// resources. Lookups depend on the skin, on the open document's own skin
// folder and on a folder per resource kind; the editor (this program) and an
// exported plug-in look in different places. Main thread only.

#include "interfaces/IMpUnknown.h"
#include "platform/ConfinedWalk.h"
#include "platform/Descriptor.h"
#include "platform/Folder.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace gmpi
{
class IProtectedFile2;
} // namespace gmpi

// Folder kinds of resourceFolders.
namespace resourcefolder
{
inline constexpr int32_t skins = 0;
inline constexpr int32_t audio = 1;      // "wav"
inline constexpr int32_t instrument = 2; // "sf2"
inline constexpr int32_t midi = 3;       // "mid"
} // namespace resourcefolder

class GmpiResourceManager
{
public:
    GmpiResourceManager() = default;
    virtual ~GmpiResourceManager() = default;
    GmpiResourceManager(const GmpiResourceManager&) = delete;
    GmpiResourceManager& operator=(const GmpiResourceManager&) = delete;

    // False here; the editor's manager answers true.
    virtual bool IsEditor() { return false; }
    // "res://" and a resource name: a memory file of the program's resource;
    // a URI a lookup answered: the file the lookup opened, still held; anything
    // else: the regular file of that UTF-8 path, opened as a lookup opens it
    // (enclosureOf). 0 with the file (one reference), or -1 and null when there
    // is nothing to open.
    virtual int32_t OpenUri(const char* uri, gmpi::IProtectedFile2** returnFile);

    // The URI of the resource, handed to the string's gmpi::IString (empty
    // when nothing is found): 0 found, -1 not found, -2 when the string has no
    // gmpi::IString face. With `record` set in the editor, the module's use of
    // the URI is remembered. The file found is kept open: OpenUri reads that
    // file, not whatever the URI's path leads to by then.
    int32_t ResolveResource(int32_t moduleHandle, const std::string& skinName, const std::string& resourceName,
                            const std::string& resourceType, gmpi::IMpUnknown* returnString, bool record);
    // ResolveResource without recording.
    int32_t FindResourceUri(int32_t moduleHandle, const std::string& skinName, const std::string& resourceName,
                            const std::string& resourceType, gmpi::IMpUnknown* returnString);
    // Records (handle, URI) in the editor only. 0.
    int32_t RegisterResourceUri(int32_t moduleHandle, const std::string& uri);
    void ClearResourceUris(int32_t moduleHandle);
    void ClearAllResourceUris();

    // The open document's own skin folder: its folder, file stem + ".skin";
    // empty without a document.
    std::wstring GetDocumentSkinFolder() const;
    // The folder of the open document; empty without a document.
    std::wstring documentFolder() const;
    // The document's folder as the document holds it (walked to when it was read or saved): its
    // skin folder is looked for there, never by walking the folder's name again. Without one (no
    // document, or none held) the name is walked at each lookup. Forgets the files lookups found,
    // and the link refused in the skin folder.
    void setDocumentFolder(const wb::platform::Folder& folder);
    // The first link at or inside the document's skin folder that a lookup met and the link rule
    // did not follow (named on a line by the walk; the lookup got nothing from it), since the
    // document's folder was set or forgetRefusedSkinLink(); its `error` 0 when there was none. An
    // export that meets one fails, naming it.
    const wb::platform::PathProblem& refusedSkinLink() const { return refusedSkinLink_; }
    void forgetRefusedSkinLink() { refusedSkinLink_ = {}; }
    // The first file of a skin in the skins folder that a lookup met and refused as a stranger's
    // (another user's, in a skin folder every user may write: platform/LinkRule.h strangersEntry),
    // named on a line once a run; the lookup went on as for a missing file. Its `error` 0 when there
    // was none since forgetStrangersSkinFile(). An export that meets one fails, naming its owner.
    const wb::platform::PathProblem& strangersSkinFile() const { return strangersSkinFile_; }
    void forgetStrangersSkinFile() { strangersSkinFile_ = {}; }
    // Sets documentBasePath, and forgets the files lookups found.
    void setDocumentBasePath(const std::wstring& path);
    // An absolute name as given; else the first regular file among the
    // document's skin folder, the skin, "default" and "_fallback" (each joined
    // with the name) that opens inside its own folder (see Enclosure); else the
    // name in "default". Empty for a name that climbs out of its folder. The
    // file found is kept open for OpenUri.
    std::wstring FindSkinFile(const std::wstring& fileName, const std::wstring& skinName);
    // The form of an image path that documents store: in the editor a file of
    // the document's skin folder by its name, a file of a skin by its path
    // inside that skin; anything else unchanged.
    std::string GetRelativeResourcePath(const std::string& path);

    // Where a candidate is opened to see whether it counts: from a folder walked to and held, by
    // the confined walk (platform/ConfinedWalk.h), so a link counts only while it stays inside the
    // folder its options enclose (the document's skin folder, which is reached as the link rule
    // reaches a folder, or one skin); or, for a name taken as given, by its own path.
    struct Enclosure
    {
        std::wstring folder;            // walked to and held; empty: `relative` is the path itself
        std::filesystem::path relative; // the candidate below `folder`
        wb::platform::ConfinedOptions options;
        // `folder` as already held (the document's): used in place of a walk of its name.
        std::shared_ptr<const wb::platform::Folder> held;
        // Where a link the link rule refuses on the way is kept, when it is kept (the document's
        // skin folder's, refusedSkinLink); the first kept stays.
        wb::platform::PathProblem* refusedLink = nullptr;
        // Where a stranger's file refused in a skin is kept (strangersSkinFile); the first kept stays.
        wb::platform::PathProblem* strangersFile = nullptr;
    };
    // The candidate's regular file opened for reading, or why it does not count (a refused link is
    // named on a line by the walk).
    static wb::platform::ConfinedFile openEnclosed(const Enclosure& enclosure);
    // Where a path is opened from: a path written below the document's skin folder, or below one
    // skin of the skins folder (compared as written, core/WrittenPath.h), from that folder; any
    // other path by itself.
    Enclosure enclosureOf(const std::wstring& path);

    // Every path the lookup would test, in order (each candidate followed by
    // its forms with the type's extensions); or, when the answer needs no
    // file, that answer alone in `immediate`. A candidate is taken only when
    // its entry of `enclosures` opens it.
    struct LookupPlan
    {
        std::wstring immediate;
        std::vector<std::wstring> candidates;
        std::vector<Enclosure> enclosures;
    };
    LookupPlan planLookup(const std::string& skinName, const std::string& resourceName,
                          const std::string& resourceType);

    // The folder of a kind; a kind asked for and absent is added empty.
    std::wstring& resourceFolder(int32_t kind) { return resourceFolders[kind]; }

    // The open document's folder and file name without extension; set by the document.
    std::wstring documentBasePath;
    // Which module uses which URI, in handle order; read by the plug-in exporter.
    std::multimap<int32_t, std::string> resourceUris;
    // Folder per kind (see resourcefolder).
    std::unordered_map<int32_t, std::wstring> resourceFolders;

    // How many files lookups keep open for OpenUri; the oldest is let go first (OpenUri then opens
    // its URI as a lookup would).
    static constexpr std::size_t keptFiles = 64;

    // The manager module GUIs resolve their resources through (the editor's installs itself when it
    // is made); null while there is none.
    static void setGuiResources(GmpiResourceManager* manager);
    // The file a lookup of that manager judged and kept for `uri`, for the drawing factories, which
    // load an image a GUI names by URI: what was judged is what is drawn. Null when no lookup of
    // it answered the URI (or its file was let go).
    static std::shared_ptr<const wb::platform::Descriptor> keptForGui(const std::string& uri);

private:
    // Keeps the file a lookup opened for the URI it answered.
    void keepFound(const std::string& uri, wb::platform::Descriptor file);
    // The file kept for the URI; null when none is.
    std::shared_ptr<const wb::platform::Descriptor> foundFile(const std::string& uri) const;

    // `relative` inside the document's skin folder, opened from the document's folder.
    Enclosure documentSkinEnclosure(const std::filesystem::path& relative) const;
    // `inSkin` inside one skin of the skins folder (no skin: inside the skins folder).
    Enclosure skinEnclosure(const std::wstring& skinsFolder, const std::filesystem::path& skin,
                            const std::filesystem::path& inSkin) const;

    std::shared_ptr<const wb::platform::Folder> documentFolder_;
    // Kept by const lookups through their enclosures.
    mutable wb::platform::PathProblem refusedSkinLink_;
    mutable wb::platform::PathProblem strangersSkinFile_;
    // The files lookups found, by the URI answered, the latest last.
    std::vector<std::pair<std::string, std::shared_ptr<const wb::platform::Descriptor>>> found_;
};
