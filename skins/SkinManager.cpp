#include "skins/SkinManager.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "editing/ShellFolder.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/MessageSink.h"
#include "moduledb/ProgramFolders.h"
#include "platform/FileBytes.h"
#include "platform/PathInside.h"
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
void reportError(const std::wstring& text)
{
    MessageSink::show(text, messagetype::warning);
}

std::wstring describe(const fs::filesystem_error& error)
{
    return utf8ToWide(error.what());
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
    fontCategories_.clear();
}

const std::vector<FontCategory>& Skin::fontCategories()
{
    if (!resolved_)
    {
        resolved_ = true;
        if (!globalTxt_.empty())
        {
            const std::vector<std::wstring> families = listInstalledFamilies();
            for (const ParsedFontCategory& parsed : parseGlobalTxt(globalTxt_, families))
                fontCategories_.push_back(resolveFontCategory(parsed));
        }
        globalTxt_ = std::string();
    }
    return fontCategories_;
}

SkinManager::Folders SkinManager::defaultFolders()
{
    const fs::path project = toFileSystemPath(BundleInfo::instance().getUserDocumentsFolder()) / "Wirebench Projects";
    Folders folders;
    folders.skinsFolder = appendPath(fromFileSystemPath(project / "skins"), L"");
    folders.versionFile = project / ".resource_version";
    folders.factorySkins = toFileSystemPath(getExecutableFolder()) / "Resources" / "skins";
    return folders;
}

SkinManager& SkinManager::Instance()
{
    static SkinManager manager(defaultFolders());
    return manager;
}

SkinManager::SkinManager(const Folders& folders, GmpiResourceManager* resources)
    : resources_(resources ? resources : &GmpiResourceManager_editor::Instance())
{
    installSkins(folders);
    scanSkins();
}

SkinManager::~SkinManager() = default;

void SkinManager::installSkins(const Folders& folders)
{
    skinsFolder_ = folders.skinsFolder;
    const fs::path skins = toFileSystemPath(skinsFolder_);
    const int32_t version = readResourceVersion(folders.versionFile);
    std::error_code ec;
    if (version == skinResourceVersion && fs::is_directory(skins / "default", ec))
        return;
    // The skins folder and the project folder holding it lie below the documents folder.
    std::wstring problem;
    const fs::path into = folderToInstallInto(skins, 2, problem);
    if (into.empty())
    {
        reportError(L"Error: the skins could not be installed: " + problem);
        return;
    }
    if (fs::is_directory(folders.factorySkins, ec))
    {
        wb::platform::TreeCopyOptions options;
        // Files the user already has, edited or not, stay as they are.
        options.keepExisting = true;
        options.passedOver = [&](const fs::path& named, wb::platform::PassedOver why)
        {
            reportError(L"The skins install passed over " + pathForMessage(named) + L": " +
                        utf8ToWide(wb::platform::describe(why)));
        };
        const wb::platform::TreeCopyResult copied = wb::platform::copyTree(folders.factorySkins, into, options);
        if (!copied.ok())
            reportError(L"Error: the skins could not be installed: " + pathForMessage(copied.failed) + L": " +
                        utf8ToWide(std::error_code(copied.error, std::generic_category()).message()));
    }
    if (version != skinResourceVersion)
    {
        const fs::path project = folderToInstallInto(folders.versionFile.parent_path(), 1, problem);
        if (project.empty() ||
            !writeResourceVersion(project / folders.versionFile.filename(), skinResourceVersion, problem))
            reportError(L"Error: " + problem);
    }
}

void SkinManager::scanSkins()
{
    skins_.clear();
    const fs::path folder = toFileSystemPath(skinsFolder_);
    std::string defaultText;
    const bool haveDefaultText = readGlobalTxt(folder / "default", L"The skin default", defaultText);
    // A skin's own global.txt, else the default skin's.
    const auto give = [&](Skin& skin, const std::wstring& name)
    {
        std::string text;
        if (name != L"default" && readGlobalTxt(folder / toFileSystemPath(name), L"The skin " + name, text))
            skin.setGlobalTxt(std::move(text));
        else if (haveDefaultText)
            skin.setGlobalTxt(defaultText);
    };
    auto global = std::make_unique<Skin>(L"global", 0, this);
    give(*global, L"global");
    skins_.push_back(std::move(global));

    std::vector<fs::path> found;
    std::error_code ec;
    if (fs::is_directory(folder, ec))
    {
        try
        {
            for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            {
                // One entry that cannot be looked at (a link to itself) takes no other skin with it.
                std::error_code entryError;
                if (entry.is_directory(entryError))
                    found.push_back(entry.path());
                else if (entryError)
                    reportError(L"The skins folder entry " + pathForMessage(entry.path()) +
                                L" is passed over: its status cannot be read (" + utf8ToWide(entryError.message()) +
                                L")");
            }
        }
        catch (const fs::filesystem_error& error)
        {
            reportError(L"Error: the skins folder could not be read: " + describe(error));
        }
    }
    // In the order of their names, so the first of two that share a name is always the one kept.
    std::sort(found.begin(), found.end());
    std::map<std::wstring, fs::path> taken; // by name as skins are looked up
    int32_t index = 1;
    for (const fs::path& path : found)
    {
        const std::string name = path.filename().string();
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
        give(*skin, wide);
        skins_.push_back(std::move(skin));
    }

    bool haveDefault = false;
    for (const auto& skin : skins_)
        haveDefault = haveDefault || toLower(skin->name) == L"default";
    if (!haveDefault)
        MessageSink::show(L"Error: Can't find the default skin directory.  You may need to re-install Wirebench.  " +
                              withSlashes(skinsFolder_),
                          messagetype::warning);
}

bool SkinManager::readGlobalTxt(const fs::path& folder, const std::wstring& whose, std::string& text)
{
    text.clear();
    const fs::path file = folder / "global.txt";
    struct stat status = {};
    if (::lstat(file.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return false;
    std::wstring reason;
    const fs::path inside = wb::platform::canonicalRelative(folder, file);
    if (inside.empty() || inside == ".")
        reason = L"a link out of its folder";
    else
    {
        int error = 0;
        if (wb::platform::readFileBytes((folder / inside).string(), text, error, largestGlobalTxt))
            return true;
        if (error == ENOENT)
            return false;
        reason = readErrorText(error);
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
        std::string text;
        if (readGlobalTxt(toFileSystemPath(documentSkin), L"The document's skin folder " + documentSkin, text))
        {
            Skin documentSkinFile(documentSkin, -1, this);
            documentSkinFile.setGlobalTxt(std::move(text));
            gather(documentSkinFile.fontCategories());
        }
    }
    if (Skin* skin = GetSkin(skinName))
        gather(skin->fontCategories());
    if (Skin* skin = GetSkin(L"default"))
        gather(skin->fontCategories());
    return writeGlobalTxt(gathered);
}
