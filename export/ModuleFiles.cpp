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
#include "platform/FileBytes.h"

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
} // namespace

bool resolveEmbeddedFiles(const CWirebenchDocBase& document,
                          std::vector<std::pair<std::wstring, std::filesystem::path>>& files, std::wstring& error)
{
    namespace fs = std::filesystem;
    files.clear();
    std::error_code ec;
    const fs::path documentPath = toFileSystemPath(document.GetPath());
    const fs::path documentFolder =
        document.GetPath().empty() ? fs::path() : fs::absolute(documentPath, ec).parent_path();
    EnumListIterator it(document.vst_embedded_file_list);
    for (it.First(); !it.IsDone(); it.Next())
    {
        const std::wstring& item = it.ItemText();
        if (item.empty())
            continue;
        const auto refuse = [&](const wchar_t* why)
        {
            error = L"Can't embed \"" + item + L"\" in the plugin: " + why;
            return false;
        };
        if (documentFolder.empty())
            return refuse(L"save the document first; embedded files are taken from its folder.");
        const fs::path relative = toFileSystemPath(item);
        if (relative.is_absolute() || climbsOut(item) || (!item.empty() && isPathSeparator(item.front())))
            return refuse(L"only files inside the document's folder can be embedded.");
        const fs::path folder = fs::weakly_canonical(documentFolder, ec);
        const fs::path resolved = ec ? fs::path() : fs::weakly_canonical(folder / relative, ec);
        if (ec || !isInside(folder, resolved))
            return refuse(L"only files inside the document's folder can be embedded.");
        if (placeInDocumentFolder(folder, folder / relative).hidden)
            return refuse(L"hidden files and folders (names beginning with \".\") of the document's folder are "
                          L"never exported.");
        if (!fs::is_regular_file(resolved, ec))
            return refuse(L"no such file in the document's folder.");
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
// Whether the file is one to carry: a regular file that opens for reading (a FIFO is never
// waited on) and is not empty. One that does not open is an error naming it.
bool worthCarrying(ExportSession& session, const std::filesystem::path& path, const std::wstring& what)
{
    int errorNumber = 0;
    std::FILE* file = wb::platform::openRegularFile(path.string(), errorNumber);
    struct stat status = {};
    if (file && ::fstat(::fileno(file), &status) != 0)
        errorNumber = errno;
    if (file)
        std::fclose(file);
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
        if (worthCarrying(session, toFileSystemPath(path), L"the module file"))
            files.push_back(RequiredFile{toFileSystemPath(pluginType->getBundlePath()), name, toFileSystemPath(path)});
    }
}

void collectEmbeddedFiles(ExportSession& session,
                          const std::vector<std::pair<std::wstring, std::filesystem::path>>& embedded,
                          std::vector<RequiredFile>& files)
{
    for (const auto& [item, path] : embedded)
        if (worthCarrying(session, path, L"the embedded file"))
        {
            files.push_back(RequiredFile{{}, item, path});
            // A JUCE project takes no embedded files.
            if (!session.isJuce())
                session.carryFromDocumentFolder(item, path);
        }
}

std::wstring copyFolderTree(const std::filesystem::path& source, const std::filesystem::path& destination)
{
    std::error_code ec;
    if (std::filesystem::is_directory(source, ec))
        std::filesystem::copy(source, destination, std::filesystem::copy_options::recursive, ec);
    else
        std::filesystem::copy_file(source, destination, std::filesystem::copy_options::overwrite_existing, ec);
    return ec ? utf8ToWide(ec.message()).substr(0, 1024) : std::wstring();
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
            session.copyFile(file.source, auResources / name);
            session.copyFile(file.source, vst3Resources / name);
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
            copyError = copyFolderTree(bundle, auPlugIns / name);
            fs::remove_all(auPlugIns / name / "Contents" / "x86_64-win", ec);
            if (copyError.empty())
                copyError = copyFolderTree(bundle, vst3PlugIns / name);
        }

        const fs::path windowsFolder = vst3PlugIns / name / "Contents" / "x86_64-win";
        const fs::path windowsFile = windowsFolder / name;
        if (!fs::exists(windowsFile, ec) && !session.throughLink(windowsFile) && session.makeFolder(windowsFolder))
        {
            if (const std::wstring problem = copyFileInPieces(file.source, windowsFile); !problem.empty())
                session.error(L"Error, can't copy WBM to VST3: " + session.shown(windowsFile) + L"\n" + problem);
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
