#include "export/PresetsAndImages.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "core/WrittenPath.h"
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
#include "platform/ConfinedWalk.h"
#include "platform/Folders.h"
#include "platform/LeftCopies.h"
#include "platform/ReadBounds.h"
#include "platform/UtfConversion.h"
#include "skins/GmpiResourceManager_editor.h"
#include "skins/SkinManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <sys/stat.h>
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
// The preset text of the opened file of the given type; empty when it holds none, or when it
// cannot be read (`errorNumber`: EFBIG for a file past the preset bound, refused by its size).
std::string readPresetFile(int type, const OpenedFile& file, const fs::path& path, int& errorNumber)
{
    errorNumber = 0;
    if (type == 0)
        return VstPresetUtil::ReadPresetFrom(file.descriptor(), nullptr, &errorNumber);
    std::string bytes;
    if (!readOpenedFile(file, path.string(), bytes, errorNumber, wb::platform::presetBound))
        return {};
    return type == 1 ? ReadAuPresetText(bytes) : bytes;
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
        // The folder was opened when the export began: its presets are read from there, whatever
        // its name leads to meanwhile.
        const wb::platform::Folder& folder = session.presetsFolder;
        // Presets of the folder by the name they are written under, with the files they come from:
        // two files of one name would leave one preset file for both.
        std::vector<std::pair<std::wstring, std::vector<std::wstring>>> sources;
        ExportPresets found;
        std::vector<std::string> names;
        int listError = 0;
        if (!folder.list(names, listError))
            session.error(L"Can't read the presets folder " + presetsFolder + L" : " +
                          utf8ToWide(std::strerror(listError)));
        for (const std::string& entry : names)
        {
            const fs::path path = folder.pathOf(entry);
            const int type = presetTypeFromExtension(fs::path(entry).extension().string());
            if (type == 3)
                continue;
            // Such a name has no wide form of its own: two of them would be written as one.
            if (!wb::platform::isValidUtf8(entry))
            {
                session.say(L"Preset not exported, a name that is not valid UTF-8: " +
                            utf8ToWide(wb::platform::escapeForLine(path.string())));
                continue;
            }
            const std::wstring wide = fromFileSystemPath(path);
            // Only files inside the presets folder are read, each opened once from the folder: a
            // sub-folder or a FIFO named like a preset holds no preset and is never waited on, and
            // a link out names no preset of the folder. Both are passed over, not failures.
            wb::platform::ConfinedFile opened = wb::platform::openConfined(folder, entry);
            switch (opened.problem)
            {
            case wb::platform::ConfinedProblem::none:
                break;
            case wb::platform::ConfinedProblem::outside:
                session.say(L"Preset not exported, a link to a file outside the presets folder: " + wide);
                continue;
            case wb::platform::ConfinedProblem::refused:
                session.error(L"Preset not exported, " + utf8ToWide(opened.refusal.describe()) + L": " + wide);
                continue;
            case wb::platform::ConfinedProblem::unreadable:
                session.error(L"Preset not exported, " + utf8ToWide(std::strerror(opened.error)) + L": " + wide);
                continue;
            default:
                session.say(L"Preset not exported, not a regular file: " + wide);
                continue;
            }
            const OpenedFile file(std::move(opened.file));
            // Its earlier bytes back first, where a run that wrote it in place ended half way.
            wb::platform::putBackIfLeftInPlace(folder, entry, file.descriptor(), path);
            int readError = 0;
            std::string text = readPresetFile(type, file, path, readError);
            if (readError == EFBIG)
            {
                session.error(L"Preset not exported, larger than any preset (" +
                              std::to_wstring(wb::platform::presetBound.bytes >> 20) + L" MB at most): " + wide);
                continue;
            }
            if (readError != 0)
            {
                session.error(L"Preset not exported, " + utf8ToWide(std::strerror(readError)) + L": " + wide);
                continue;
            }
            const std::wstring name = sanitiseFileName(fromFileSystemPath(fs::path(entry).stem()));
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
    const fs::path vendorFolder = toFileSystemPath(sanitiseFileName(utf8ToWide(id.vendorName)));

    session.say(L"Writing vstpresets:");
    const wb::platform::Folder vst3Presets = session.makeFolder(
        session.documents, fs::path("VST3 Presets") / vendorFolder / toFileSystemPath(id.productName));
    if (vst3Presets.valid())
        for (std::size_t i = 0; i < presets.names.size(); ++i)
            session.writeFile(vst3Presets, toFileSystemPath(presets.names[i] + L".vstpreset"),
                              VstPresetUtil::PresetFileBytes("", id.vendorName, wideToUtf8(id.productName),
                                                             session.document.vst_processor_id, presets.texts[i]));

    session.say(L"Writing aupresets:");
    const wb::platform::Folder auPresets =
        session.makeFolder(session.macExport, fs::path("Presets") / vendorFolder / toFileSystemPath(id.fileName));
    if (!auPresets.valid())
        return;
    for (std::size_t i = 0; i < presets.names.size(); ++i)
    {
        const fs::path name = toFileSystemPath(presets.names[i] + L".aupreset");
        session.say(L"Preset:");
        session.say(displayPath(auPresets.pathOf(name)));
        session.writeFile(
            auPresets, name,
            AuPresetText(wideToUtf8(presets.names[i]), id.auType, id.vendorCode, id.pluginCodeText, presets.texts[i]));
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

namespace
{
// A folder image files may come from, held open for the whole export.
struct ImageFolder
{
    wb::platform::Folder folder;
    bool skins = false;    // the skins folder: a file of one skin stays in that skin's folder
    bool document = false; // the document's: hidden files never travel, and each file is named
};

// Whether something is at `path`, looked at without following a link there: a file passed over is
// named only when it is there.
bool entryThere(const fs::path& path)
{
    wb::platform::PathProblem problem;
    const wb::platform::Folder parent =
        wb::platform::Folder::open(path.has_parent_path() ? path.parent_path() : fs::path("."), problem);
    struct stat status = {};
    return parent.valid() && parent.entryStatus(path.filename().string(), status);
}

std::size_t componentCount(const fs::path& path)
{
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

// Reads a registered file from the first of the folders its path is written in, from that folder
// down (platform/ConfinedWalk.h). False when it is not read; a line says why when it matters. A
// file the resource manager serves as text of its own (`served`, a skin's global.txt) travels as
// that text: the walk decides only whether it may travel.
bool readImageFile(ExportSession& session, const std::vector<ImageFolder>& folders, const fs::path& documentSkin,
                   const std::wstring& shown, const fs::path& path, const std::function<bool(std::string&)>& served,
                   std::string& bytes)
{
    for (const ImageFolder& source : folders)
    {
        const fs::path relative = writtenInside(source.folder, path);
        if (relative.empty())
            continue;
        std::size_t enclosureDepth = 0;
        bool byLinkRule = false;
        if (source.skins && componentCount(relative) > 1)
            enclosureDepth = 1;
        if (source.document && !documentSkin.empty())
        {
            if (!componentsAfter(documentSkin, relative).empty())
            {
                enclosureDepth = componentCount(documentSkin);
                byLinkRule = true;
            }
        }
        wb::platform::ConfinedOptions options;
        options.enclosureDepth = enclosureDepth;
        options.enclosureByLinkRule = byLinkRule;
        options.refuseHidden = source.document;
        // The skins folder and what start-up installs in it are the program's: another user's file
        // there (in a documents tree every user may write) never travels as the plug-in's.
        options.refuseStrangers = source.skins;
        wb::platform::ConfinedFile opened = wb::platform::openConfined(source.folder, relative, options);
        switch (opened.problem)
        {
        case wb::platform::ConfinedProblem::none:
            break;
        case wb::platform::ConfinedProblem::outside:
            if (entryThere(path))
                session.say((enclosureDepth > 0 ? L"Not exported (a link out of its skin folder): "
                                                : L"Not exported (outside the skin, document and program folders): ") +
                            shown);
            return false;
        case wb::platform::ConfinedProblem::hidden:
            if (entryThere(path))
                session.say(L"Not exported (a hidden file or folder of the document's folder): " + shown);
            return false;
        case wb::platform::ConfinedProblem::refused:
        case wb::platform::ConfinedProblem::strangers:
            session.error(L"Not exported (" + utf8ToWide(opened.refusal.describe()) + L"): " + shown);
            return false;
        default:
            return false; // as a file that does not open
        }
        const OpenedFile file(std::move(opened.file));
        if (served)
        {
            if (!served(bytes))
                return false;
        }
        else
        {
            int errorNumber = 0;
            uint64_t size = 0;
            if (!readOpenedFile(file, path.string(), bytes, errorNumber, wb::platform::imageBound, &size))
            {
                if (errorNumber == EFBIG)
                    session.say(L"Not exported (" +
                                utf8ToWide(wb::platform::pastBoundReason(size, wb::platform::imageBound)) + L"): " +
                                shown);
                return false;
            }
        }
        if (source.document)
            session.carryFromDocumentFolder(fromFileSystemPath(relative));
        return true;
    }
    if (entryThere(path))
        session.say(L"Not exported (outside the skin, document and program folders): " + shown);
    return false;
}
} // namespace

std::map<std::string, std::string> collectImageResources(ExportSession& session)
{
    GmpiResourceManager_editor& resources = GmpiResourceManager_editor::Instance();
    resources.ResolveResource(session.container.GetHandle(), wideToUtf8(session.container.GetSkin()), "global",
                              "ImageMeta");
    // Only files of the skin, document and program folders travel with the plug-in: a path a
    // document names, or a link in its folders, never brings in a file from elsewhere. Each folder
    // is walked to once; the program's own come before the document's, which may hold them.
    std::vector<ImageFolder> folders;
    const auto add = [&](const std::wstring& path, bool skins)
    {
        if (path.empty())
            return;
        wb::platform::PathProblem problem;
        ImageFolder source{wb::platform::Folder::open(toFileSystemPath(path), problem), skins, false};
        if (source.folder.valid())
            folders.push_back(std::move(source));
    };
    add(SkinManager::Instance().GetSkinsFolder(), true);
    add(BundleInfo::instance().getContentsFolder(), false);
    if (session.document.GetFolder().valid())
        folders.push_back(ImageFolder{session.document.GetFolder().duplicate(), false, true});
    for (const auto& [kind, folder] : resources.resourceFolders)
        add(folder, kind == resourcefolder::skins);
    const fs::path documentSkin =
        writtenInside(session.document.GetFolder(), toFileSystemPath(resources.GetDocumentSkinFolder()));
    auto images = collectImageFiles(resources.resourceUris, wideToUtf8(SkinManager::Instance().GetSkinsFolder()),
                                    wideToUtf8(resources.GetDocumentSkinFolder()),
                                    [&](const std::string& uri, std::string& bytes)
                                    {
                                        if (uri.compare(0, 6, "res://") == 0)
                                            return readUri(resources, uri, bytes);
                                        const std::wstring path = utf8ToWide(uri);
                                        std::function<bool(std::string&)> served;
                                        if (GmpiResourceManager_editor::servesGeneratedText(uri))
                                            served = [&](std::string& text) { return readUri(resources, uri, text); };
                                        return readImageFile(session, folders, documentSkin, path,
                                                             toFileSystemPath(path), served, bytes);
                                    });
    // A lookup that met a link there the rule does not follow got nothing from it: the plug-in
    // would go without the document's own skin.
    if (const wb::platform::PathProblem& refused = resources.refusedSkinLink(); refused.error != 0)
        session.error(L"Can't export the document's skin folder: " + utf8ToWide(refused.describe()) + L".");
    // Nor without a file of its skin that another user's stands in place of.
    if (const wb::platform::PathProblem& strangers = resources.strangersSkinFile(); strangers.error != 0)
        session.error(L"Can't export the plugin's skin: " + utf8ToWide(strangers.describe()) + L".");
    return images;
}

void writeImages(ExportSession& session, const std::map<std::string, std::string>& images)
{
    std::vector<wb::platform::Folder> folders;
    if (session.isJuce())
        folders.push_back(session.juceResources.duplicate());
    else
    {
        folders.push_back(session.makeFolder(session.vst3Contents, "Resources"));
        folders.push_back(session.makeFolder(session.component, "Contents/Resources"));
    }
    for (const auto& [name, bytes] : images)
        session.binaryDataList.push_back(name);
    for (const auto& [name, bytes] : images)
        for (const wb::platform::Folder& folder : folders)
            if (folder.valid() && session.writeFile(folder, name, bytes))
                session.say(L"Exporting: " + session.shown(folder, name));
}
