#include "skins/SkinManager.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "editing/ShellFolder.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/MessageSink.h"
#include "moduledb/ProgramFolders.h"
#include "platform/EntryIdentity.h"
#include "platform/FolderOwner.h"
#include "platform/Folders.h"
#include "platform/OpenFileBytes.h"
#include "platform/ReadBounds.h"
#include "platform/TreeCopy.h"
#include "platform/UtfConversion.h"
#include "skins/GlobalTxt.h"
#include "skins/GmpiResourceManager_editor.h"
#include "skins/ProjectFolder.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <sys/stat.h>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
constexpr const char* skinsFolderName = "skins";

SkinManager::AfterSkinsFolderChecked afterSkinsFolderChecked = nullptr;
SkinManager::AfterSkinsFolderChecked afterSkinFolderHeld = nullptr;

void reportError(const std::wstring& text)
{
    MessageSink::show(text, messagetype::warning);
}

std::wstring withSlashes(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'\\')
            c = L'/';
    return path;
}
} // namespace

void Skin::setGlobalTxt(std::string utf8Text)
{
    globalTxt_ = std::move(utf8Text);
    resolved_ = false;
    measured_ = false;
    fontCategories_.clear();
}

const std::vector<FontCategory>& Skin::fontFaces()
{
    if (!resolved_)
    {
        resolved_ = true;
        if (!globalTxt_.empty())
        {
            const std::vector<std::wstring> families = listInstalledFamilies();
            for (const ParsedFontCategory& parsed : parseGlobalTxt(globalTxt_, families))
                fontCategories_.push_back(resolveFontFace(parsed));
        }
        globalTxt_ = std::string();
    }
    return fontCategories_;
}

const std::vector<FontCategory>& Skin::fontCategories()
{
    fontFaces();
    // Laying text out is most of what a category costs, so only a caller of the metrics pays it.
    if (!measured_)
    {
        measured_ = true;
        for (FontCategory& category : fontCategories_)
            measureFontCategory(category);
    }
    return fontCategories_;
}

SkinManager::Folders SkinManager::defaultFolders()
{
    Folders folders;
    folders.projectFolder = toFileSystemPath(BundleInfo::instance().getUserDocumentsFolder()) / "Wirebench Projects";
    folders.factorySkins = toFileSystemPath(getExecutableFolder()) / "Resources" / "skins";
    folders.pickedNames = 1 + wb::platform::documentsFolderPickedNames();
    return folders;
}

void SkinManager::setAfterSkinsFolderCheckedForTests(AfterSkinsFolderChecked call)
{
    afterSkinsFolderChecked = call;
}

void SkinManager::setAfterSkinFolderHeldForTests(AfterSkinsFolderChecked call)
{
    afterSkinFolderHeld = call;
}

SkinManager& SkinManager::Instance()
{
    static SkinManager manager(defaultFolders());
    return manager;
}

SkinManager::SkinManager(const Folders& folders, GmpiResourceManager* resources)
    : skinsFolder_(appendPath(fromFileSystemPath(folders.projectFolder / skinsFolderName), L"")),
      resources_(resources ? resources : &GmpiResourceManager_editor::Instance())
{
    scanSkins(installSkins(folders));
}

SkinManager::~SkinManager() = default;

wb::platform::Folder SkinManager::installSkins(const Folders& folders)
{
    // The project folder, "skins" and each skin are names the program picks: a stranger's there is
    // refused as the walk steps, when the version is checked as when the skins are installed.
    wb::platform::PathProblem walk;
    wb::platform::WalkOptions picked;
    picked.pickedNames = folders.pickedNames;
    wb::platform::Folder project = wb::platform::Folder::open(folders.projectFolder, walk, picked);
    const int32_t version = project.valid() ? readResourceVersion(project) : 0;
    picked.pickedNames = wb::platform::WalkOptions::allPicked;
    if (version == skinResourceVersion)
    {
        wb::platform::Folder skins = project.openFolder(skinsFolderName, walk, picked);
        if (skins.valid() && skins.openFolder("default", walk, picked).valid())
            return skins;
    }
    // The skins folder and the project folder holding it lie below the documents folder.
    std::wstring problem;
    // Walked again to be written.
    project = folderToInstallInto(folders.projectFolder, folders.pickedNames, problem);
    wb::platform::Folder into =
        project.valid() ? subFolderToInstallInto(project, skinsFolderName, problem) : wb::platform::Folder();
    if (!into.valid())
    {
        // A home that cannot hold them (a container run with HOME=/) is a place to run in, not a
        // failure of the run: said as it is, without "Error:".
        reportError(L"The skins could not be installed: " + problem);
        installFailed_ = true;
        return {};
    }
    if (afterSkinsFolderChecked)
        afterSkinsFolderChecked(into.path());
    const wb::platform::Folder factory = wb::platform::Folder::open(folders.factorySkins, walk);
    // The version recorded says the install was whole: one that failed part way (a read-only skin
    // folder, a full disk, a file another user's folder refused) is tried again by the next start.
    const bool whole = factory.valid() && installEachSkin(factory, into);
    if (whole && version != skinResourceVersion && !writeResourceVersion(project, skinResourceVersion, problem))
        reportError(L"Error: " + problem);
    return into;
}

bool SkinManager::installEachSkin(const wb::platform::Folder& factory, const wb::platform::Folder& into)
{
    wb::platform::TreeCopyOptions options;
    // Files the user already has, edited or not, stay as they are.
    options.keepExisting = true;
    options.handOver = true;
    // As the run's umask makes what it makes, so whoever may remove what is made there may remove them.
    options.asMadeThere = true;
    options.passedOver = [&](const fs::path& named, wb::platform::PassedOver why)
    {
        reportError(L"The skins install passed over " + pathForMessage(named) + L": " +
                    utf8ToWide(wb::platform::describe(why)));
    };
    std::vector<std::string> names;
    int error = 0;
    if (!factory.list(names, error))
    {
        reportError(L"Error: the skins could not be installed: " + pathForMessage(factory.path()) + L": " +
                    utf8ToWide(std::error_code(error, std::generic_category()).message()));
        installFailed_ = true;
        return false;
    }
    // Each skin copied into its folder as judged and held: the copy never enters a stranger's.
    for (const std::string& name : names)
    {
        struct stat status = {};
        if (factory.entryStatus(name, status) && S_ISLNK(status.st_mode))
        {
            options.passedOver(factory.pathOf(name), wb::platform::PassedOver::link);
            continue;
        }
        wb::platform::PathProblem walk;
        const wb::platform::Folder from = factory.openFolder(name, walk);
        if (!from.valid() && walk.error == ENOTDIR)
        {
            reportError(L"The skins install passed over " + pathForMessage(factory.pathOf(name)) +
                        L": not a skin folder");
            continue;
        }
        if (!from.valid())
        {
            reportError(L"Error: the skins could not be installed: " + utf8ToWide(walk.describe()));
            installFailed_ = true;
            return false;
        }
        // A link or a file at a skin's name is left as it is: the copy goes into no folder but the
        // one the walk entered, and made or judged there.
        struct stat there = {};
        if (into.entryStatus(name, there) && !S_ISDIR(there.st_mode))
        {
            options.passedOver(into.pathOf(name), S_ISLNK(there.st_mode) ? wb::platform::PassedOver::linkInTheWay
                                                                         : wb::platform::PassedOver::kindInTheWay);
            continue;
        }
        std::wstring problem;
        const wb::platform::Folder skin = subFolderToInstallInto(into, name, problem);
        if (!skin.valid())
        {
            reportError(L"Error: the skins could not be installed: " + problem);
            installFailed_ = true;
            return false;
        }
        struct stat held = {};
        if (!skin.status(held) || !into.entryStatus(name, there) || !wb::platform::sameEntry(held, there))
        {
            options.passedOver(into.pathOf(name), wb::platform::PassedOver::linkInTheWay);
            continue;
        }
        const wb::platform::TreeCopyResult copied = wb::platform::copyTree(from, skin, options);
        if (!copied.ok())
        {
            // A folder left there by a run as root is named with its owner.
            const fs::path inside = copied.failed.lexically_relative(skin.path());
            const wb::platform::Folder holder = inside.empty() || *inside.begin() == ".."
                                                    ? wb::platform::Folder()
                                                    : skin.openFolder(inside.parent_path(), walk);
            reportError(L"Error: the skins could not be installed: " + pathForMessage(copied.failed) + L": " +
                        utf8ToWide(wb::platform::withOwnerOf(
                            holder, copied.error, std::error_code(copied.error, std::generic_category()).message())));
            installFailed_ = true;
            return false;
        }
    }
    return true;
}

void SkinManager::scanSkins(const wb::platform::Folder& skins)
{
    skins_.clear();
    const fs::path folder = toFileSystemPath(skinsFolder_);
    // Each skin's global.txt is read from the skin's folder opened once from the held skins
    // folder, and a link in it counts only while it stays inside that skin.
    const auto readFrom = [&](const wb::platform::Folder& skin, const std::string& name, std::string& text)
    {
        if (!skin.valid())
            return false;
        if (afterSkinFolderHeld)
            afterSkinFolderHeld(skin.path());
        // The skin folder is the program's: another user's file at its text's name is never read.
        wb::platform::ConfinedOptions options;
        options.refuseStrangers = true;
        return readGlobalTxt(wb::platform::openConfined(skin, "global.txt", options), folder / name / "global.txt",
                             L"The skin " + utf8ToWide(name), text);
    };
    // The names are the listing's, not the user's: a stranger's skin folder is never read.
    wb::platform::WalkOptions picked;
    picked.pickedNames = wb::platform::WalkOptions::allPicked;
    const auto openSkin = [&](const std::string& name)
    {
        wb::platform::PathProblem walk;
        return skins.valid() ? skins.openFolder(name, walk, picked) : wb::platform::Folder();
    };
    std::string defaultText;
    const bool haveDefaultText = readFrom(openSkin("default"), "default", defaultText);
    // A skin's own global.txt, else the default skin's.
    const auto give = [&](Skin& skin, const wb::platform::Folder& from, const std::string& name)
    {
        std::string text;
        if (name != "default" && readFrom(from, name, text))
            skin.setGlobalTxt(std::move(text));
        else if (haveDefaultText)
            skin.setGlobalTxt(defaultText);
    };
    auto global = std::make_unique<Skin>(L"global", 0, this);
    give(*global, openSkin("global"), "global");
    skins_.push_back(std::move(global));

    // In the order of their names (the listing's own), so the first of two that share a name is
    // always the one kept.
    std::vector<std::string> names;
    int error = 0;
    if (skins.valid() && !skins.list(names, error))
        reportError(L"Error: the skins folder could not be read: " + pathForMessage(skins.path()) + L": " +
                    utf8ToWide(std::error_code(error, std::generic_category()).message()));
    std::map<std::wstring, fs::path> taken; // by name as skins are looked up
    int32_t index = 1;
    for (const std::string& name : names)
    {
        const fs::path path = folder / name;
        // A skin is a folder; one entry that cannot be looked at (a link to itself) takes no
        // other skin with it.
        wb::platform::PathProblem walk;
        const wb::platform::Folder skinFolder = skins.openFolder(name, walk, picked);
        if (!skinFolder.valid())
        {
            if (walk.untrusted)
                reportError(L"The skin folder " + pathForMessage(path) + L" is passed over: " +
                            utf8ToWide(walk.describe()));
            else if (walk.error != ENOTDIR && !walk.refused)
                reportError(L"The skins folder entry " + pathForMessage(path) +
                            L" is passed over: its status cannot be read (" +
                            utf8ToWide(std::error_code(walk.error, std::generic_category()).message()) + L")");
            continue;
        }
        if (!wb::platform::isValidUtf8(name))
        {
            reportError(L"The skin folder " + pathForMessage(path) + L" is passed over: its name is not valid UTF-8");
            continue;
        }
        const std::wstring wide = utf8ToWide(name);
        const auto [earlier, fresh] = taken.emplace(toLower(wide), path);
        if (!fresh)
        {
            reportError(L"The skin folder " + pathForMessage(path) + L" is passed over: the skin folder " +
                        pathForMessage(earlier->second) + L" has the same name but for letter case");
            continue;
        }
        auto skin = std::make_unique<Skin>(wide, index++, this);
        give(*skin, skinFolder, name);
        skins_.push_back(std::move(skin));
    }

    bool haveDefault = false;
    for (const auto& skin : skins_)
        haveDefault = haveDefault || toLower(skin->name) == L"default";
    // When the install failed its line says why: re-installing the program would not help.
    if (!haveDefault && installFailed_)
        MessageSink::show(L"The skins are missing from " + withSlashes(skinsFolder_) +
                              L", since they could not be installed there.",
                          messagetype::warning);
    else if (!haveDefault)
        MessageSink::show(L"Error: Can't find the default skin directory.  You may need to re-install Wirebench.  " +
                              withSlashes(skinsFolder_),
                          messagetype::warning);
}

bool SkinManager::readGlobalTxt(wb::platform::ConfinedFile opened, const fs::path& file, const std::wstring& whose,
                                std::string& text)
{
    using wb::platform::ConfinedProblem;
    text.clear();
    std::wstring reason;
    switch (opened.problem)
    {
    case ConfinedProblem::none:
    {
        int error = 0;
        if (wb::platform::readOpenFile(opened.file.get(), file.string(), text, error,
                                       wb::platform::globalTxtBound.bytes))
            return true;
        text.clear();
        reason = readErrorText(error);
        break;
    }
    case ConfinedProblem::missing:
        return false;
    case ConfinedProblem::outside:
        reason = L"a link out of its folder";
        break;
    case ConfinedProblem::hidden:
        reason = L"a hidden file or folder of the document's folder";
        break;
    case ConfinedProblem::notRegular:
        reason = L"not a regular file";
        break;
    case ConfinedProblem::refused: // the link is named on a line of its own
        reason = L"a link that is not followed";
        break;
    case ConfinedProblem::unreadable:
        reason = readErrorText(opened.error);
        break;
    case ConfinedProblem::strangers:
        reason = utf8ToWide(opened.refusal.describe());
        break;
    }
    if (toldGlobalTxt_.insert(file.string()).second)
        reportError(whose + L" goes on without its global.txt " + pathForMessage(file) + L" (" + reason + L")");
    return false;
}

Skin* SkinManager::GetSkin(const std::wstring& name)
{
    const std::wstring wanted = toLower(name);
    Skin* fallback = skins_.empty() ? nullptr : skins_.front().get();
    for (const auto& skin : skins_)
    {
        const std::wstring skinName = toLower(skin->name);
        if (skinName == wanted)
            return skin.get();
        if (skinName == L"default")
            fallback = skin.get();
    }
    if (wanted != toLower(lastMissingSkin_))
    {
        MessageSink::show(L"Can't find skin '" + name + L"'. Using " + (fallback ? fallback->name : std::wstring()),
                          messagetype::warning);
        lastMissingSkin_ = name;
    }
    return fallback;
}

Skin* SkinManager::GetSkinByIndex(int32_t index)
{
    if (index >= 0 && static_cast<std::size_t>(index) < skins_.size())
        return skins_[static_cast<std::size_t>(index)].get();
    return GetSkin(L"default");
}

void SkinManager::ShowSkinFolder(const std::wstring& name)
{
    OpenFolderAndSelectFile(appendPath(skinsFolder_, name));
}

void SkinManager::ClearSkins()
{
    skins_.clear();
}

std::string SkinManager::BuildGlobalTxt(const std::wstring& skinName)
{
    std::map<std::wstring, FontCategory> gathered;
    const auto gather = [&gathered](const std::vector<FontCategory>& categories)
    {
        for (const FontCategory& category : categories)
            gathered.emplace(category.name, category); // the first source of a name wins
    };

    const std::wstring documentSkin = resources_->GetDocumentSkinFolder();
    if (!documentSkin.empty())
    {
        // Opened as the lookup opens the document's skin files: from the document's folder, and
        // inside where its skin folder leads.
        const fs::path file = toFileSystemPath(documentSkin) / "global.txt";
        std::string text;
        if (readGlobalTxt(GmpiResourceManager::openEnclosed(resources_->enclosureOf(fromFileSystemPath(file))), file,
                          L"The document's skin folder " + documentSkin, text))
        {
            Skin documentSkinFile(documentSkin, -1, this);
            documentSkinFile.setGlobalTxt(std::move(text));
            gather(documentSkinFile.fontFaces());
        }
    }
    if (Skin* skin = GetSkin(skinName))
        gather(skin->fontFaces());
    if (Skin* skin = GetSkin(L"default"))
        gather(skin->fontFaces());
    return writeGlobalTxt(gathered);
}
