#include "skins/SkinManager.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "editing/ShellFolder.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/MessageSink.h"
#include "moduledb/ProgramFolders.h"
#include "skins/GlobalTxt.h"
#include "skins/GmpiResourceManager_editor.h"

#include <fstream>
#include <iterator>
#include <map>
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

// A regular file at the path; errors other than "not there" are reported and count as no file.
bool regularFileAt(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::file_type::none)
    {
        reportError(L"Error: cannot read " + fromFileSystemPath(path) + L": " + utf8ToWide(ec.message()));
        return false;
    }
    return fs::is_regular_file(status);
}

std::string readWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int32_t readVersion(const fs::path& versionFile)
{
    int32_t version = 0;
    std::ifstream in(versionFile);
    if (!(in >> version))
        return 0;
    return version;
}

std::wstring withSlashes(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'\\')
            c = L'/';
    return path;
}
} // namespace

void readGlobalTxt(Skin& skin, const std::wstring& path)
{
    skin.setGlobalTxt(readWholeFile(toFileSystemPath(path)));
}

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
    const int32_t version = readVersion(folders.versionFile);
    std::error_code ec;
    if (version == skinResourceVersion && fs::is_directory(skins / "default", ec))
        return;
    try
    {
        fs::create_directories(skins);
        if (fs::is_directory(folders.factorySkins))
        {
            // Files the user already has, edited or not, stay as they are.
            fs::copy(folders.factorySkins, skins, fs::copy_options::recursive | fs::copy_options::skip_existing);
        }
        if (version != skinResourceVersion)
        {
            fs::create_directories(folders.versionFile.parent_path());
            std::ofstream out(folders.versionFile, std::ios::binary | std::ios::trunc);
            out << skinResourceVersion;
            if (!out.flush())
                reportError(L"Error: cannot write " + fromFileSystemPath(folders.versionFile));
        }
    }
    catch (const fs::filesystem_error& error)
    {
        reportError(L"Error: the skins could not be installed: " + describe(error));
    }
}

void SkinManager::scanSkins()
{
    skins_.clear();
    auto global = std::make_unique<Skin>(L"global", 0, this);
    readSkinGlobalTxt(*global);
    skins_.push_back(std::move(global));

    const fs::path folder = toFileSystemPath(skinsFolder_);
    std::error_code ec;
    if (fs::is_directory(folder, ec))
    {
        try
        {
            int32_t index = 1;
            for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            {
                if (!entry.is_directory())
                    continue;
                auto skin = std::make_unique<Skin>(fromFileSystemPath(entry.path().filename()), index++, this);
                readSkinGlobalTxt(*skin);
                skins_.push_back(std::move(skin));
            }
        }
        catch (const fs::filesystem_error& error)
        {
            reportError(L"Error: the skins folder could not be read: " + describe(error));
        }
    }

    bool haveDefault = false;
    for (const auto& skin : skins_)
        haveDefault = haveDefault || toLower(skin->name) == L"default";
    if (!haveDefault)
        MessageSink::show(L"Error: Can't find the default skin directory.  You may need to re-install Wirebench.  " +
                              withSlashes(skinsFolder_),
                          messagetype::warning);
}

void SkinManager::readSkinGlobalTxt(Skin& skin)
{
    const std::wstring folder =
        toFileSystemPath(skin.name).is_absolute() ? skin.name : appendPath(skinsFolder_, skin.name);
    const fs::path own = toFileSystemPath(appendPath(folder, L"global.txt"));
    const fs::path fallback = toFileSystemPath(appendPath(appendPath(skinsFolder_, L"default"), L"global.txt"));
    if (regularFileAt(own))
        readGlobalTxt(skin, fromFileSystemPath(own));
    else if (regularFileAt(fallback))
        readGlobalTxt(skin, fromFileSystemPath(fallback));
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
        const fs::path own = toFileSystemPath(appendPath(documentSkin, L"global.txt"));
        if (regularFileAt(own))
        {
            Skin documentSkinFile(documentSkin, -1, this);
            readGlobalTxt(documentSkinFile, fromFileSystemPath(own));
            gather(documentSkinFile.fontCategories());
        }
    }
    if (Skin* skin = GetSkin(skinName))
        gather(skin->fontCategories());
    if (Skin* skin = GetSkin(L"default"))
        gather(skin->fontCategories());
    return writeGlobalTxt(gathered);
}
