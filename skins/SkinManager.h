#pragma once
// Skins: folders of images and a global.txt that give front panels their
// look. They live in one skins folder in the user's documents, filled from
// the program's own "Resources/skins" on first use and whenever the
// resource version changes (the user's own files are never overwritten).
// The manager installs that folder (each folder walked to once and copied
// into from its descriptor), scans it once into a list of skins,
// answers a skin by name or index, and writes the combined global.txt that
// module GUIs read. File-system trouble is reported as one message line and
// never ends the run. Main thread only.

#include "platform/ConfinedWalk.h"
#include "platform/Folder.h"
#include "skins/FontCategory.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

class GmpiResourceManager;
class SkinManager;

class Skin
{
public:
    Skin(std::wstring skinName, int32_t skinIndex, SkinManager* owner)
        : name(std::move(skinName)), index(skinIndex), manager(owner)
    {
    }

    std::wstring name; // the folder's name, or "global"
    int32_t index;     // position at scan time: 0 for "global", then 1, 2 ...
    SkinManager* manager;

    // [main thread] The categories of the global.txt read for the skin, in
    // file order, resolved against the drawing back end's fonts on first use:
    // a run that never asks draws nothing and measures no font.
    const std::vector<FontCategory>& fontCategories();
    // [main thread] The same categories with their chosen faces, their character metrics measured
    // only once fontCategories() was asked for (else 0): global.txt needs the faces alone.
    const std::vector<FontCategory>& fontFaces();
    // The text of the skin's global.txt (UTF-8), kept until the categories are asked for.
    void setGlobalTxt(std::string utf8Text);

private:
    std::string globalTxt_;
    bool resolved_ = false;
    bool measured_ = false;
    std::vector<FontCategory> fontCategories_;
};

// The version of the factory material this build installs.
inline constexpr int32_t skinResourceVersion = 109;

class SkinManager
{
public:
    struct Folders
    {
        // Holds the skins folder "skins" and the resource version file (ProjectFolder.h).
        std::filesystem::path projectFolder;
        std::filesystem::path factorySkins; // the program's "Resources/skins"
        // How many of projectFolder's last names the program picks ("Wirebench Projects", and a
        // "Documents" no setting names): judged as they are walked, as "skins" and each skin are.
        std::size_t pickedNames = 1;
    };
    // <documents>/Wirebench Projects, <program folder>/Resources/skins.
    static Folders defaultFolders();

    // For tests: called with the skins folder once it is checked and held, before anything is
    // copied into it. Null for none.
    using AfterSkinsFolderChecked = void (*)(const std::filesystem::path& skinsFolder);
    static void setAfterSkinsFolderCheckedForTests(AfterSkinsFolderChecked call);
    // For tests: called with a skin's folder once it is held, before its global.txt is read.
    static void setAfterSkinFolderHeldForTests(AfterSkinsFolderChecked call);

    // [main thread] The process-wide manager, made (installed and scanned) on first use.
    static SkinManager& Instance();

    // Installs and scans those folders. `resources` gives the open document's
    // own skin folder; null means the editor's resource manager.
    explicit SkinManager(const Folders& folders, GmpiResourceManager* resources = nullptr);
    ~SkinManager();
    SkinManager(const SkinManager&) = delete;
    SkinManager& operator=(const SkinManager&) = delete;

    // <project folder>/skins/, ending in a separator.
    std::wstring GetSkinsFolder() const { return skinsFolder_; }
    // The skin of that name (ASCII case ignored); else, with a warning once
    // per missing name, "default" (or the first skin); null with no skins.
    Skin* GetSkin(const std::wstring& name);
    // The skin at that list position; past the end, GetSkin("default").
    Skin* GetSkinByIndex(int32_t index);
    // Shows the skin's folder (this program logs its path).
    void ShowSkinFolder(const std::wstring& name);
    void ClearSkins();
    // The global text module GUIs get for the skin: categories from the
    // document's own skin folder, then the skin, then "default"; the first
    // of each name wins.
    std::string BuildGlobalTxt(const std::wstring& skinName);

    const std::vector<std::unique_ptr<Skin>>& skins() const { return skins_; }

private:
    // The skins folder held open: installed when the version file names another build or the
    // default skin is missing; invalid when it is not there and could not be made.
    wb::platform::Folder installSkins(const Folders& folders);
    // Copies each skin of the factory folder into its folder in the skins folder held as `into`,
    // made or judged as a name the program picks. False, said on a line, at the first that fails.
    bool installEachSkin(const wb::platform::Folder& factory, const wb::platform::Folder& into);
    // Lists the skins folder from its descriptor.
    void scanSkins(const wb::platform::Folder& skins);
    // The text of the global.txt `file`, as the confined walk opened it from its folder. False
    // when there is none, or when it cannot be read (larger than globalTxtBound, a link out of
    // the folder, no regular file, a failed read), which is said once on a line beginning with
    // `whose`.
    bool readGlobalTxt(wb::platform::ConfinedFile opened, const std::filesystem::path& file, const std::wstring& whose,
                       std::string& text);

    std::vector<std::unique_ptr<Skin>> skins_;
    std::wstring lastMissingSkin_;
    std::wstring skinsFolder_;
    GmpiResourceManager* resources_;
    std::set<std::string> toldGlobalTxt_;
    bool installFailed_ = false; // said on a line: a missing default skin is its consequence
};
