#include "export/ModuleFiles.h"

#include "core/EnumListIterator.h"
#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "document/ApplicationBase.h"
#include "document/CWirebenchDocBase.h"
#include "export/DocumentFolder.h"
#include "export/ExportSession.h"
#include "export/FileCopy.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/ProgramFolders.h"
#include "platform/TreeCopy.h"
#include "platform/UtfConversion.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace
{
uint32_t bigEndianWord(const unsigned char* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

uint32_t littleEndianWord(const unsigned char* bytes)
{
    return (uint32_t{bytes[3]} << 24) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[0];
}

const char* architectureName(uint32_t processorType)
{
    switch (processorType)
    {
    case 0x01000007u:
        return "X86_64";
    case 0x0100000Cu:
        return "ARM64";
    default:
        return "OTHER";
    }
}
} // namespace

std::string readMachOArchitectures(const std::filesystem::path& bundle)
{
    std::error_code ec;
    std::filesystem::path binary;
    for (std::filesystem::directory_iterator it(bundle / "Contents" / "MacOS", ec), end; !ec && it != end;
         it.increment(ec))
    {
        std::error_code typeError;
        if (it->is_regular_file(typeError))
        {
            binary = it->path();
            break;
        }
    }
    if (binary.empty())
        return {};

    std::ifstream in(binary, std::ios::binary);
    if (!in)
    {
        std::cerr << "Failed to open file: " << binary.string() << '\n';
        return {};
    }
    constexpr std::size_t headerBytes = 80;
    std::array<unsigned char, headerBytes> header{};
    in.read(reinterpret_cast<char*>(header.data()), headerBytes);
    if (static_cast<std::size_t>(in.gcount()) < headerBytes)
    {
        std::cerr << "Failed to read file: " << binary.string() << '\n';
        return {};
    }

    const uint32_t magic = bigEndianWord(header.data());
    const uint32_t count = bigEndianWord(header.data() + 4);
    std::vector<uint32_t> types;
    if ((magic == 0xCAFEBABEu || magic == 0xCAFEBABFu) && count >= 2)
    {
        const std::size_t entryBytes = magic == 0xCAFEBABEu ? 20 : 32;
        for (std::size_t i = 0; i < count && i < 4; ++i)
        {
            const std::size_t offset = 8 + i * entryBytes;
            if (offset + 4 > headerBytes)
                break;
            types.push_back(bigEndianWord(header.data() + offset));
        }
    }
    else
    {
        const bool thin64 = littleEndianWord(header.data()) == 0xFEEDFACFu;
        types.push_back(thin64 ? littleEndianWord(header.data() + 4) : 0u);
    }

    std::string names;
    for (uint32_t type : types)
    {
        if (!names.empty())
            names += ", ";
        names += architectureName(type);
    }
    return names;
}

std::string exportLogLine(std::wstring_view fileName, const ModuleCopyResult& result)
{
    std::string line = wideToUtf8(fileName);
    if (fileName.size() < 30)
        line.append(30 - fileName.size(), ' ');
    if (!result.copied)
        line += "[macOS WBM NOT FOUND]\n";
    else if (result.allArchitectures)
        line += "[Copied]\n";
    else
        line += "[Copied] (" + result.architectures + " only)\n";
    return line;
}

std::string exportLogDocumentFileLine(std::wstring_view relativePath)
{
    std::string line = wideToUtf8(relativePath);
    if (relativePath.size() < 30)
        line.append(30 - relativePath.size(), ' ');
    return line + "[From the document's folder]\n";
}

namespace
{
// The files the export itself puts into a bundle's resources folder.
constexpr const char* ownResourceNames[] = {"dsp.wb.xml",        "gui.wb.json", "factory.wb.xml", "database.wb.xml",
                                            "parameters.wb.xml", "License.txt", "English.lproj"};

std::wstring lowerCase(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

bool isInside(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    auto f = folder.begin();
    auto p = path.begin();
    for (; f != folder.end(); ++f, ++p)
    {
        if (f->empty() && std::next(f) == folder.end())
            break; // a trailing separator
        if (p == path.end() || *f != *p)
            return false;
    }
    return p != path.end();
}

// The folder embedded files are taken from: the document's own; empty for a document never saved.
std::filesystem::path embeddedFilesFolder(const CWirebenchDocBase& document)
{
    std::error_code ec;
    return document.GetPath().empty()
               ? std::filesystem::path()
               : std::filesystem::absolute(toFileSystemPath(document.GetPath()), ec).parent_path();
}

std::wstring embedRefusal(const std::wstring& item, const wchar_t* why)
{
    return L"Can't embed \"" + item + L"\" in the plugin: " + why;
}

constexpr const wchar_t* outsideFolder = L"only files inside the document's folder can be embedded.";
constexpr const wchar_t* hiddenFile =
    L"hidden files and folders (names beginning with \".\") of the document's folder are never exported.";
constexpr const wchar_t* noSuchFile = L"no such file in the document's folder.";
} // namespace

bool resolveEmbeddedFiles(const CWirebenchDocBase& document,
                          std::vector<std::pair<std::wstring, std::filesystem::path>>& files, std::wstring& error)
{
    namespace fs = std::filesystem;
    files.clear();
    std::error_code ec;
    const fs::path documentFolder = embeddedFilesFolder(document);
    EnumListIterator it(document.vst_embedded_file_list);
    for (it.First(); !it.IsDone(); it.Next())
    {
        const std::wstring& item = it.ItemText();
        if (item.empty())
            continue;
        const auto refuse = [&](const wchar_t* why)
        {
            error = embedRefusal(item, why);
            return false;
        };
        if (documentFolder.empty())
            return refuse(L"save the document first; embedded files are taken from its folder.");
        const fs::path relative = toFileSystemPath(item);
        if (relative.is_absolute() || climbsOut(item) || (!item.empty() && isPathSeparator(item.front())))
            return refuse(outsideFolder);
        const fs::path folder = fs::weakly_canonical(documentFolder, ec);
        const fs::path resolved = ec ? fs::path() : fs::weakly_canonical(folder / relative, ec);
        if (ec || !isInside(folder, resolved))
            return refuse(outsideFolder);
        if (placeInDocumentFolder(folder, folder / relative).hidden)
            return refuse(hiddenFile);
        if (!fs::is_regular_file(resolved, ec))
            return refuse(noSuchFile);
        // Embedded files share the resources folder with the export's own files; names are
        // compared without case, as a macOS disk does.
        const std::wstring name = lowerCase(fileNameFromPath(item));
        if (std::any_of(std::begin(ownResourceNames), std::end(ownResourceNames),
                        [&](const char* own) { return name == lowerCase(utf8ToWide(own)); }))
            return refuse(L"the export writes its own file of that name.");
        if (std::any_of(files.begin(), files.end(),
                        [&](const auto& file) { return lowerCase(fileNameFromPath(file.first)) == name; }))
            return refuse(L"another embedded file has the same name.");
        files.emplace_back(item, resolved);
    }
    return true;
}

namespace
{
// Whether the opened file is one to carry: it is not empty. One that did not open (errorNumber)
// is an error naming it.
bool worthCarrying(ExportSession& session, const OpenedFile* file, int errorNumber, const std::filesystem::path& path,
                   const std::wstring& what)
{
    struct stat status = {};
    if (file && ::fstat(file->descriptor(), &status) != 0)
        errorNumber = errno;
    if (!file || errorNumber != 0)
    {
        session.error(L"Can't read " + what + L" " + displayPath(path) + L" : " +
                      utf8ToWide(std::strerror(errorNumber)));
        return false;
    }
    return status.st_size > 0;
}
} // namespace

void collectModuleFiles(ExportSession& session, std::vector<RequiredFile>& files)
{
    for (const auto& [id, type] : ModuleRegistry::instance().modules())
    {
        auto* pluginType = dynamic_cast<Module_Info3*>(type.get());
        if (!pluginType || !pluginType->isInUse())
            continue;
        const std::wstring path = pluginType->getFilename();
        if (path.empty())
            continue;
        const std::wstring name = fileNameFromPath(path);
        if (std::any_of(files.begin(), files.end(), [&](const RequiredFile& file) { return file.name == name; }))
            continue;
        // A module file is code the scan found in a folder the user chose: its link is followed there.
        int errorNumber = 0;
        const auto file = openFileToCopy(toFileSystemPath(path), errorNumber);
        if (worthCarrying(session, file.get(), errorNumber, toFileSystemPath(path), L"the module file"))
            files.push_back(
                RequiredFile{toFileSystemPath(pluginType->getBundlePath()), name, toFileSystemPath(path), file});
    }
}

void collectEmbeddedFiles(ExportSession& session,
                          const std::vector<std::pair<std::wstring, std::filesystem::path>>& embedded,
                          std::vector<RequiredFile>& files)
{
    const std::filesystem::path folder = embeddedFilesFolder(session.document);
    for (const auto& [item, path] : embedded)
    {
        // The check before the export looked at paths; another user who can write the folder may
        // have changed them since. What is opened here is checked again and is what is copied.
        const FolderFile opened = openInsideFolder(folder, toFileSystemPath(item));
        switch (opened.problem)
        {
        case FolderFileProblem::none:
            break;
        case FolderFileProblem::outside:
            session.error(embedRefusal(item, outsideFolder));
            continue;
        case FolderFileProblem::hidden:
            session.error(embedRefusal(item, hiddenFile));
            continue;
        case FolderFileProblem::missing:
        case FolderFileProblem::notRegular:
            session.error(embedRefusal(item, noSuchFile));
            continue;
        case FolderFileProblem::unreadable:
            break;
        }
        if (worthCarrying(session, opened.file.get(), opened.error, path, L"the embedded file"))
        {
            files.push_back(RequiredFile{{}, item, path, opened.file});
            // A JUCE project takes no embedded files.
            if (!session.isJuce())
                session.carryFromDocumentFolder(item, path);
        }
    }
}

std::wstring copyFolderTree(const std::filesystem::path& source, const std::filesystem::path& destination,
                            const std::function<void(const std::filesystem::path&, const char* why)>& passedOver)
{
    wb::platform::TreeCopyOptions options;
    options.passedOver = [&](const std::filesystem::path& path, wb::platform::PassedOver why)
    { passedOver(path, wb::platform::describe(why)); };
    const wb::platform::TreeCopyResult copied = wb::platform::copyTree(source, destination, options);
    if (copied.ok())
        return {};
    return (utf8ToWide(std::strerror(copied.error)) + L" (" +
            utf8ToWide(wb::platform::escapeInvalidUtf8(copied.failed.string())) + L")")
        .substr(0, 1024);
}

std::string placeRequiredFiles(ExportSession& session, const std::vector<RequiredFile>& files)
{
    namespace fs = std::filesystem;
    const fs::path vst3PlugIns = session.vst3Contents / "PlugIns";
    const fs::path vst3Resources = session.vst3Contents / "Resources";
    const fs::path auPlugIns = session.componentContents() / "Plugins";
    const fs::path auResources = session.componentContents() / "Resources";
    const fs::path programPlugins = toFileSystemPath(session.application.GetApplicationFolder()) / "Plugins";

    std::string log = exportLogHeader;
    bool moduleMissing = false;
    for (const RequiredFile& file : files)
    {
        const std::wstring fileName = fileNameFromPath(file.name);
        const fs::path name = toFileSystemPath(fileName);
        const bool isModule =
            fileName.find(L".wbm") != std::wstring::npos || fileName.find(L".gmpi") != std::wstring::npos;
        if (!isModule)
        {
            session.copyFile(*file.file, file.source, auResources / name);
            session.copyFile(*file.file, file.source, vst3Resources / name);
            continue;
        }

        const fs::path bundle = file.location.empty() ? programPlugins / name : file.location;
        ModuleCopyResult result;
        std::wstring copyError;
        std::error_code ec;
        if (session.throughLink(auPlugIns / name) || session.throughLink(vst3PlugIns / name))
            copyError = L"the output folder holds a link";
        else if (fs::is_directory(bundle, ec))
        {
            result.architectures = readMachOArchitectures(bundle);
            result.allArchitectures = result.architectures.find("X86_64") != std::string::npos &&
                                      result.architectures.find("ARM64") != std::string::npos;
            // The bundle goes to another machine: a link in it (to wherever it leads here) is left
            // out rather than read through or made again, and so is what is no file or folder.
            std::vector<std::pair<fs::path, std::string>> passed;
            const auto passOver = [&](const fs::path& path, const char* why)
            {
                if (std::find(passed.begin(), passed.end(), std::make_pair(path, std::string(why))) != passed.end())
                    return;
                passed.emplace_back(path, why);
                session.say(L"Not copied from the module bundle (" + utf8ToWide(why) + L"): " +
                            utf8ToWide(wb::platform::escapeInvalidUtf8(path.string())));
            };
            copyError = copyFolderTree(bundle, auPlugIns / name, passOver);
            fs::remove_all(auPlugIns / name / "Contents" / "x86_64-win", ec);
            if (copyError.empty())
                copyError = copyFolderTree(bundle, vst3PlugIns / name, passOver);
        }

        const fs::path windowsFolder = vst3PlugIns / name / "Contents" / "x86_64-win";
        const fs::path windowsFile = windowsFolder / name;
        if (!fs::exists(windowsFile, ec) && !session.throughLink(windowsFile) && session.makeFolder(windowsFolder))
        {
            const CopyResult copied = copyOpenedFile(*file.file, windowsFile);
            if (!copied.ok())
                session.error(L"Error, can't copy WBM to VST3: " + session.shown(windowsFile) + L"\n" +
                              (copied.readError != 0 ? L"Can't read " + displayPath(file.source) + L" : " +
                                                           utf8ToWide(std::strerror(copied.readError))
                                                     : L"Can't write " + displayPath(windowsFile) + L" : " +
                                                           utf8ToWide(std::strerror(copied.writeError))));
        }

        result.copied = copyError.empty();
        if (!result.copied)
        {
            moduleMissing = true;
            session.error(L"Can't copy the module bundle " + displayPath(bundle) + L" : " + copyError);
        }
        log += exportLogLine(fileName, result);
    }
    if (moduleMissing)
        std::cerr << "ERROR: Not all required WBMS were available!" << std::flush;
    for (const std::wstring& carried : session.fromDocumentFolder)
        log += exportLogDocumentFileLine(carried);
    return log;
}
