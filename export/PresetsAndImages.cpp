#include "export/PresetsAndImages.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "document/ApplicationBase.h"
#include "document/AuPresetFile.h"
#include "document/CContainer.h"
#include "document/CWirebenchDocBase.h"
#include "document/IPatchManager.h"
#include "document/VstPresetUtil.h"
#include "editing/CPatchManager.h"
#include "export/DocumentFolder.h"
#include "export/ExportSession.h"
#include "interfaces/MpFiles.h"
#include "moduledb/BundleInfo.h"
#include "moduledb/ProgramFolders.h"
#include "platform/FileBytes.h"
#include "platform/Folders.h"
#include "platform/PathInside.h"
#include "platform/UtfConversion.h"
#include "skins/GmpiResourceManager_editor.h"
#include "skins/SkinManager.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

int presetTypeFromExtension(std::string_view extension)
{
    if (extension == ".vstpreset")
        return 0;
    if (extension == ".aupreset")
        return 1;
    if (extension == ".xmlpreset")
        return 2;
    return 3;
}

namespace
{
// Far above any preset the patch manager writes (every parameter of 128 programs); a larger
// file is not a preset of this program, and reading it whole would only cost memory.
constexpr std::uintmax_t largestPresetBytes = 16u << 20;

// Why the folder's regular file is not read as a preset; empty when it can be.
std::wstring presetFileProblem(const fs::directory_entry& entry)
{
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(entry.path(), ec);
    if (ec)
        return utf8ToWide(ec.message());
    if (size > largestPresetBytes)
        return L"larger than any preset (" + std::to_wstring(largestPresetBytes >> 20) + L" MB at most)";
    return {};
}
} // namespace

ExportPresets gatherPresets(ExportSession& session, const std::wstring& presetsFolder)
{
    ExportPresets presets;
    const auto add = [&](std::wstring name, std::string text, const std::wstring& source)
    {
        if (const std::wstring reason = unstorableTextReason(text, true); !reason.empty())
        {
            session.error(L"Preset not exported, " + reason + L": " + source);
            return;
        }
        presets.names.push_back(std::move(name));
        presets.texts.push_back(std::move(text));
    };
    if (!presetsFolder.empty())
    {
        session.say(L"Presets from folder on disk:");
        session.say(presetsFolder);
        const fs::path folder = toFileSystemPath(presetsFolder);
        // Presets of the folder by the name they are written under, with the files they come from:
        // two files of one name would leave one preset file for both.
        std::vector<std::pair<std::wstring, std::vector<std::wstring>>> sources;
        ExportPresets found;
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec)
            session.error(L"Can't read the presets folder " + presetsFolder + L" : " + utf8ToWide(ec.message()));
        for (const fs::directory_iterator end; !ec && it != end; it.increment(ec))
        {
            const fs::path& path = it->path();
            const int type = presetTypeFromExtension(path.extension().string());
            if (type == 3)
                continue;
            // Such a name has no wide form of its own: two of them would be written as one.
            if (!wb::platform::isValidUtf8(path.filename().string()))
            {
                session.say(L"Preset not exported, a name that is not valid UTF-8: " +
                            utf8ToWide(wb::platform::escapeInvalidUtf8(path.string())));
                continue;
            }
            const std::wstring wide = fromFileSystemPath(path);
            // A sub-folder or a FIFO named like a preset holds no preset: it is passed over, as an
            // empty file would be, and never waited on.
            std::error_code typeError;
            if (!it->is_regular_file(typeError))
            {
                session.say(L"Preset not exported, not a regular file: " + wide);
                continue;
            }
            // A link may point anywhere: only files inside the presets folder are read. A link out
            // names no preset of the folder, so it is passed over like a FIFO, not a failure.
            if (!wb::platform::liesInside(folder, path))
            {
                session.say(L"Preset not exported, a link to a file outside the presets folder: " + wide);
                continue;
            }
            if (const std::wstring problem = presetFileProblem(*it); !problem.empty())
            {
                session.error(L"Preset not exported, " + problem + L": " + wide);
                continue;
            }
            std::string text;
            switch (type)
            {
            case 0:
                text = VstPresetUtil::ReadPreset(wide);
                break;
            case 1:
                text = ReadAuPreset(wide);
                break;
            default:
            {
                int errorNumber = 0;
                if (!wb::platform::readFileBytes(path.string(), text, errorNumber, largestPresetBytes))
                    text.clear();
                break;
            }
            }
            const std::wstring name = sanitiseFileName(fromFileSystemPath(path.stem()));
            if (text.empty() || name.empty())
                continue;
            const auto same =
                std::find_if(sources.begin(), sources.end(), [&](const auto& source) { return source.first == name; });
            if (same != sources.end())
            {
                same->second.push_back(wide);
                continue;
            }
            sources.push_back({name, {wide}});
            found.names.push_back(name);
            found.texts.push_back(std::move(text));
        }
        // Which of two files is kept would hang on the order of the folder's listing: neither is.
        for (std::size_t i = 0; i < found.names.size(); ++i)
        {
            std::vector<std::wstring> files = sources[i].second;
            if (files.size() == 1)
            {
                add(found.names[i], std::move(found.texts[i]), files.front());
                continue;
            }
            std::sort(files.begin(), files.end());
            std::wstring list;
            for (const std::wstring& file : files)
                list += (list.empty() ? L"" : L", ") + file;
            session.error(L"Presets not exported, each would be written as \"" + found.names[i] + L"\": " + list);
        }
        return presets;
    }

    IPatchManager* manager = session.master.GetPatchManager() ? session.container.GetPatchManager() : nullptr;
    if (!manager)
        return presets;
    // The patch manager holds a fixed number of programs; a larger count names none of them.
    const int32_t count = std::min(session.document.vst_preset_count, CPatchManager::programCount);
    for (int32_t program = 0; program < count; ++program)
    {
        std::wstring name = sanitiseFileName(manager->GetProgramName(program));
        if (program == 0 && name.empty())
            name = L"Init";
        if (name.empty())
            continue;
        add(name, manager->GetPresetXml(session.identity.pluginCodeNumber, program),
            L"program " + std::to_wstring(program) + L" (" + name + L")");
    }
    return presets;
}

void writePresets(ExportSession& session, const ExportPresets& presets)
{
    if (!session.master.GetPatchManager())
        return;
    const PluginIdentity& id = session.identity;
    const std::wstring vendorFolder = sanitiseFileName(utf8ToWide(id.vendorName));

    session.say(L"Writing vstpresets:");
    const fs::path vst3Presets = wb::platform::documentsFolder() / "VST3 Presets" / toFileSystemPath(vendorFolder) /
                                 toFileSystemPath(id.productName);
    if (session.makeFolder(vst3Presets))
    {
        for (std::size_t i = 0; i < presets.names.size(); ++i)
        {
            const fs::path path = vst3Presets / toFileSystemPath(presets.names[i] + L".vstpreset");
            if (session.throughLink(path))
                continue;
            int errorNumber = 0;
            if (!VstPresetUtil::WritePreset(fromFileSystemPath(path), "", id.vendorName, wideToUtf8(id.productName),
                                            session.document.vst_processor_id, presets.texts[i], &errorNumber))
                session.error(L"File open error (" + utf8ToWide(std::strerror(errorNumber)) + L") : " +
                              displayPath(path));
        }
    }

    session.say(L"Writing aupresets:");
    const fs::path auPresets =
        session.macExport / "Presets" / toFileSystemPath(vendorFolder) / toFileSystemPath(id.fileName);
    if (!session.makeFolder(auPresets))
        return;
    for (std::size_t i = 0; i < presets.names.size(); ++i)
    {
        const fs::path path = auPresets / toFileSystemPath(presets.names[i] + L".aupreset");
        session.say(L"Preset:");
        session.say(displayPath(path));
        if (session.throughLink(path))
            continue;
        int errorNumber = 0;
        if (!WriteAuPreset(fromFileSystemPath(path), wideToUtf8(presets.names[i]), id.auType, id.vendorCode,
                           id.pluginCodeText, presets.texts[i], &errorNumber))
            session.error(L"File open error (" + utf8ToWide(std::strerror(errorNumber)) + L") : " + displayPath(path));
    }
}

std::string imageResourceName(std::string uri, const std::string& skinsFolder, const std::string& documentSkinFolder)
{
    if (!skinsFolder.empty() && uri.compare(0, skinsFolder.size(), skinsFolder) == 0)
        uri.erase(0, skinsFolder.size());
    if (!documentSkinFolder.empty() && uri.compare(0, documentSkinFolder.size(), documentSkinFolder) == 0)
    {
        const bool separated = isPathSeparator(static_cast<wchar_t>(documentSkinFolder.back())) ||
                               (uri.size() > documentSkinFolder.size() &&
                                isPathSeparator(static_cast<wchar_t>(uri[documentSkinFolder.size()])));
        if (separated)
            uri = "PSS" + uri.substr(documentSkinFolder.size());
    }
    std::string name;
    for (char c : uri)
    {
        if (c == '/' || c == '\\')
            name += "__";
        else if (c == ':')
            name += '_';
        else
            name += c;
    }
    return name;
}

namespace
{
// The text before the extension of the last component; the whole text when it has none.
std::string withoutExtension(const std::string& text)
{
    for (std::size_t i = text.size(); i-- > 0;)
    {
        if (text[i] == '.')
            return text.substr(0, i);
        if (text[i] == '/' || text[i] == '\\')
            break;
    }
    return text;
}

std::string extensionOf(const std::string& text)
{
    const std::string stem = withoutExtension(text);
    return stem.size() < text.size() ? text.substr(stem.size() + 1) : std::string();
}

// The path made absolute against the working folder, without resolving links.
fs::path absoluteAsWritten(const fs::path& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

// True when the path, links followed, lies inside one of the folders.
bool insideOneOf(const std::vector<fs::path>& folders, const std::string& uri)
{
    const fs::path path = toFileSystemPath(utf8ToWide(uri));
    for (const fs::path& folder : folders)
        if (wb::platform::liesInside(folder, path))
            return true;
    return false;
}

// A file of the document's folder, opened from the folder down and read from that opening: the
// checks above looked at its path, which another user who can write the folder may change. A
// file of the document's skin folder stays in that folder.
bool readFromDocumentFolder(ExportSession& session, const fs::path& documentFolder, const DocumentFolderPlace& place,
                            const std::wstring& documentSkinFolder, const std::wstring& path, std::string& bytes)
{
    const fs::path relative = toFileSystemPath(place.relative);
    std::size_t enclosureDepth = 0;
    if (!documentSkinFolder.empty())
    {
        const fs::path skin = absoluteAsWritten(toFileSystemPath(documentSkinFolder))
                                  .lexically_relative(absoluteAsWritten(documentFolder));
        const fs::path inSkin = relative.lexically_relative(skin);
        if (!skin.empty() && *skin.begin() != ".." && !inSkin.empty() && *inSkin.begin() != "..")
            enclosureDepth = static_cast<std::size_t>(std::distance(skin.begin(), skin.end()));
    }
    const FolderFile opened = openInsideFolder(documentFolder, relative, enclosureDepth);
    switch (opened.problem)
    {
    case FolderFileProblem::none:
        break;
    case FolderFileProblem::outside:
        session.say((enclosureDepth > 0 ? L"Not exported (a link out of its skin folder): "
                                        : L"Not exported (outside the skin, document and program folders): ") +
                    path);
        return false;
    case FolderFileProblem::hidden:
        session.say(L"Not exported (a hidden file or folder of the document's folder): " + path);
        return false;
    default:
        return false; // as a file that does not open
    }
    int errorNumber = 0;
    return readOpenedFile(*opened.file, bytes, errorNumber);
}

bool readUri(GmpiResourceManager& resources, const std::string& uri, std::string& bytes)
{
    gmpi::IProtectedFile2* file = nullptr;
    if (resources.OpenUri(uri.c_str(), &file) != 0 || !file)
        return false;
    int64_t size = 0;
    bool ok = file->getSize(&size) == 0 && size >= 0;
    if (ok)
    {
        bytes.assign(static_cast<std::size_t>(size), '\0');
        int64_t read = 0;
        ok = size == 0 || (file->read(bytes.data(), size, &read) == 0 && read == size);
    }
    file->release();
    return ok;
}
} // namespace

std::map<std::string, std::string> collectImageFiles(const std::multimap<int32_t, std::string>& uris,
                                                     const std::string& skinsFolder,
                                                     const std::string& documentSkinFolder, const ResourceReader& read)
{
    std::map<std::string, std::string> images;
    for (const auto& [handle, uri] : uris)
    {
        const std::string name = imageResourceName(uri, skinsFolder, documentSkinFolder);
        if (name.empty() || name == "." || name == ".." || images.count(name))
            continue;
        std::string bytes;
        if (read(uri, bytes))
            images.emplace(name, std::move(bytes));
        if (extensionOf(uri) == "bmp")
        {
            std::string mask;
            if (read(withoutExtension(uri) + "_mask.bmp", mask))
                images.emplace(withoutExtension(name) + "_mask.bmp", std::move(mask));
        }
    }
    return images;
}

std::map<std::string, std::string> collectImageResources(ExportSession& session)
{
    GmpiResourceManager_editor& resources = GmpiResourceManager_editor::Instance();
    resources.ResolveResource(session.container.GetHandle(), wideToUtf8(session.container.GetSkin()), "global",
                              "ImageMeta");
    // Only files of the skin, document and program folders travel with the plug-in: a path a
    // document names, or a link in its folders, never brings in a file from elsewhere.
    const std::vector<fs::path> programFolders{toFileSystemPath(SkinManager::Instance().GetSkinsFolder()),
                                               toFileSystemPath(BundleInfo::instance().getContentsFolder())};
    std::vector<fs::path> folders = programFolders;
    const fs::path documentFolder = toFileSystemPath(resources.documentFolder());
    if (!documentFolder.empty())
        folders.push_back(documentFolder);
    for (const auto& [kind, folder] : resources.resourceFolders)
        if (!folder.empty())
            folders.push_back(toFileSystemPath(folder));
    return collectImageFiles(
        resources.resourceUris, wideToUtf8(SkinManager::Instance().GetSkinsFolder()),
        wideToUtf8(resources.GetDocumentSkinFolder()),
        [&](const std::string& uri, std::string& bytes)
        {
            if (uri.compare(0, 6, "res://") == 0)
                return readUri(resources, uri, bytes);
            const std::wstring path = utf8ToWide(uri);
            std::error_code ec;
            const bool exists = fs::exists(toFileSystemPath(path), ec);
            if (!insideOneOf(folders, uri))
            {
                if (exists)
                    session.say(L"Not exported (outside the skin, document and program "
                                L"folders): " +
                                path);
                return false;
            }
            // A file of a skin, or of the document's skin folder, comes from that
            // folder alone: a link there never reaches the rest of the document's
            // folder.
            if (!GmpiResourceManager::encloses(resources.enclosureOf(path), path))
            {
                if (exists)
                    session.say(L"Not exported (a link out of its skin folder): " + path);
                return false;
            }
            // The document's folder may be the user's home: only its visible
            // files travel, and each is named.
            const DocumentFolderPlace place = insideOneOf(programFolders, uri)
                                                  ? DocumentFolderPlace{}
                                                  : placeInDocumentFolder(documentFolder, toFileSystemPath(path));
            if (place.hidden)
            {
                if (exists)
                    session.say(L"Not exported (a hidden file or folder of the document's "
                                L"folder): " +
                                path);
                return false;
            }
            if (!place.inside)
                return readUri(resources, uri, bytes);
            if (!readFromDocumentFolder(session, documentFolder, place, resources.GetDocumentSkinFolder(), path, bytes))
                return false;
            session.carryFromDocumentFolder(place.relative, toFileSystemPath(path));
            return true;
        });
}

void writeImages(ExportSession& session, const std::map<std::string, std::string>& images)
{
    std::vector<fs::path> folders;
    if (session.isJuce())
        folders = {session.juceResources};
    else
        folders = {session.vst3Contents / "Resources", session.componentContents() / "Resources"};
    for (const auto& [name, bytes] : images)
        session.binaryDataList.push_back(name);
    for (const auto& [name, bytes] : images)
    {
        for (const fs::path& folder : folders)
        {
            const fs::path path = folder / name;
            if (session.writeFile(path, bytes))
                session.say(L"Exporting: " + session.shown(path));
        }
    }
}
