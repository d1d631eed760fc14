/*
 * Finds the module files and the document's embedded files a plug-in export needs, opens them, and
 * places them in the VST3 bundle and the component, writing one log line per module. The embedded
 * list is first checked by resolveEmbeddedFiles, which stops at the first refusal. The two collect
 * functions then fill one list of RequiredFile with files held open, and placeRequiredFiles copies
 * from those open files. The collect and place steps report failures to the ExportSession and
 * carry on with the next file. The log ends with the session's list of names carried from the
 * document's folder, so collecting has to come before placing.
 */
#include "export/ModuleFiles.h"

#include "core/EnumListIterator.h"
#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "core/WrittenPath.h"
#include "document/ApplicationBase.h"
#include "document/CWirebenchDocBase.h"
#include "export/DocumentFolder.h"
#include "export/ExportSession.h"
#include "export/FileCopy.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/ProgramFolders.h"
#include "platform/ReadBounds.h"
#include "platform/TreeCopy.h"
#include "platform/TreeRemoval.h"
#include "platform/UtfConversion.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <iostream>
#include <iterator>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace
{
// Each byte is widened to uint32_t before its shift: as a plain int, a first byte of 0x80 or more
// shifted by 24 would run into the sign bit. The bytes CA FE BA BE give 0xCAFEBABE on a machine of
// either byte order.
uint32_t bigEndianWord(const unsigned char* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// The same word read from its last byte down: CF FA ED FE gives 0xFEEDFACF.
uint32_t littleEndianWord(const unsigned char* bytes)
{
    return (uint32_t{bytes[3]} << 24) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[0];
}

// Takes the CPU type field of a Mach-O header; the subtype is not looked at. placeRequiredFiles
// searches for the texts "X86_64" and "ARM64", so a change of spelling here has to be made there
// too.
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

// A folder that does not open is passed on as an invalid one, for which the other overload returns
// an empty string.
std::string readMachOArchitectures(const std::filesystem::path& bundle)
{
    wb::platform::PathProblem problem;
    return readMachOArchitectures(wb::platform::Folder::open(bundle, problem));
}

// Judges the whole bundle by one file, the first regular one listed in Contents/MacOS, and returns
// its architectures as "X86_64, ARM64". The result is empty when the folder can't be listed, holds
// no regular file, or the file can't be opened or is shorter than the header read here.
std::string readMachOArchitectures(const wb::platform::Folder& bundle)
{
    wb::platform::PathProblem problem;
    const wb::platform::Folder binaries =
        bundle.valid() ? bundle.openFolder("Contents/MacOS", problem) : wb::platform::Folder();
    std::vector<std::string> entries;
    int listError = 0;
    if (!binaries.valid() || !binaries.list(entries, listError))
        return {};
    wb::platform::Descriptor file;
    std::filesystem::path binary;
    // Folders, links and other non-regular entries are passed over. The loop ends at the first
    // regular file even if it does not open, so that failure is reported below and no other file
    // is judged in its place.
    for (const std::string& name : entries)
    {
        struct stat status = {};
        if (!binaries.entryStatus(name, status) || !S_ISREG(status.st_mode))
            continue;
        binary = binaries.pathOf(name);
        file = binaries.openRegularFile(name, problem);
        break;
    }
    // No regular file was found: an empty result without a message. A file that was found but did
    // not open is named on the error stream instead.
    if (binary.empty())
        return {};
    if (!file.valid())
    {
        std::cerr << "Failed to open file: " << binary.string() << '\n';
        return {};
    }
    // Room for the 8-byte universal header and the start of its entries: with 20-byte entries the
    // fourth type field ends at 8 + 3 * 20 + 4 = 72, with 32-byte entries the third ends at 8 + 2
    // * 32 + 4 = 76.
    constexpr std::size_t headerBytes = 80;
    std::array<unsigned char, headerBytes> header{};
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so reading goes on from `got` until the
    // header is full. End of file (0) or an error (-1) ends the loop early, and the count check
    // below catches both.
    for (ssize_t read = 0;
         got < headerBytes && (read = ::read(file.get(), header.data() + got, headerBytes - got)) > 0;)
        got += static_cast<std::size_t>(read);
    if (got < headerBytes)
    {
        std::cerr << "Failed to read file: " << binary.string() << '\n';
        return {};
    }

    // The header of a universal file is stored big-endian whatever processors it holds, unlike the
    // thin header read in the else branch.
    const uint32_t magic = bigEndianWord(header.data());
    const uint32_t count = bigEndianWord(header.data() + 4);
    std::vector<uint32_t> types;
    if ((magic == 0xCAFEBABEu || magic == 0xCAFEBABFu) && count >= 2)
    {
        // The two magic numbers differ in the size of an entry, 20 bytes or 32 with 64-bit
        // offsets. The CPU type is the first field of both, so only the step from entry to entry
        // changes.
        const std::size_t entryBytes = magic == 0xCAFEBABEu ? 20 : 32;
        for (std::size_t i = 0; i < count && i < 4; ++i)
        {
            const std::size_t offset = 8 + i * entryBytes;
            // Keeps the four-byte read inside the header array. With 32-byte entries the fourth
            // would start at 8 + 3 * 32 = 104, past the 80 bytes read, so three are looked at.
            if (offset + 4 > headerBytes)
                break;
            types.push_back(bigEndianWord(header.data() + offset));
        }
    }
    else
    {
        // A file for one processor: the little-endian 64-bit magic is followed by the CPU type at
        // byte 4. With another magic the type becomes 0, which architectureName turns into
        // "OTHER".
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

// Pads the name to 30 columns so that the status texts line up. The padding is counted on the wide
// text, not on the UTF-8 bytes, where an accented letter would count twice. A name of 12
// characters gets 18 spaces; one of 30 or more gets none.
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

// Uses the same 30 columns as exportLogLine, so both kinds of line align in one log.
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

// Works character by character with towlower, so what counts as a letter beyond ASCII depends on
// the program's C locale. Used for comparing names; the name that is written keeps its case.
std::wstring lowerCase(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

// `why` has to bring its own full stop, as nothing is added after it; callers with a refusal text
// lacking one append it.
std::wstring embedRefusal(const std::wstring& item, const wchar_t* why)
{
    return L"Can't embed \"" + item + L"\" in the plugin: " + why;
}

// Why the opened file is too large to embed: past the bound the program reads an embedded file
// to (platform/ReadBounds.h), by its size, as a sentence. Empty when it is not.
std::wstring pastEmbeddedBound(const OpenedFile& file)
{
    struct stat status = {};
    // A size equal to the bound still passes. A failed fstat also gives the empty answer: the size
    // is unknown here, and worthCarrying, which asks for the status again before the copy, reports
    // the error.
    if (::fstat(file.descriptor(), &status) != 0 ||
        static_cast<uint64_t>(status.st_size) <= wb::platform::embeddedFileBound.bytes)
        return {};
    return utf8ToWide(
               wb::platform::pastBoundReason(static_cast<uint64_t>(status.st_size), wb::platform::embeddedFileBound)) +
           L".";
}

// These sentences are shared by the early check and by the second one in collectEmbeddedFiles, so
// the user reads the same reason whichever of them refuses the file.
constexpr const wchar_t* outsideFolder = L"only files inside the document's folder can be embedded.";
constexpr const wchar_t* hiddenFile =
    L"hidden files and folders (names beginning with \".\") of the document's folder are never exported.";
constexpr const wchar_t* noSuchFile = L"no such file in the document's folder.";
} // namespace

// Returns false at the first item that is refused, with `error` set; `files` then holds the items
// accepted before it and is not a complete list. On true it pairs each non-empty item, as written
// in the document, with its path.
bool resolveEmbeddedFiles(const CWirebenchDocBase& document,
                          std::vector<std::pair<std::wstring, std::filesystem::path>>& files, std::wstring& error)
{
    files.clear();
    const wb::platform::Folder& folder = document.GetFolder();
    EnumListIterator it(document.vst_embedded_file_list);
    for (it.First(); !it.IsDone(); it.Next())
    {
        const std::wstring& item = it.ItemText();
        if (item.empty())
            continue;
        const auto refuse = [&](const std::wstring& why)
        {
            error = embedRefusal(item, why.c_str());
            return false;
        };
        // Asked inside the loop, so a document never saved passes as long as its list names no
        // file.
        if (document.GetPath().empty())
            return refuse(L"save the document first; embedded files are taken from its folder.");
        const std::filesystem::path relative = toFileSystemPath(item);
        // Refused on the text of the item alone, before anything is opened. openInsideFolder can
        // still answer `outside` for a path that passes here.
        if (relative.is_absolute() || climbsOut(item) || (!item.empty() && isPathSeparator(item.front())))
            return refuse(outsideFolder);
        // Looked at now, before anything is written; opened again for the copy, from the same
        // folder, and checked again then.
        const FolderFile opened = openInsideFolder(folder, relative);
        switch (opened.problem)
        {
        case FolderFileProblem::none:
            if (const std::wstring tooLarge = opened.file ? pastEmbeddedBound(*opened.file) : std::wstring();
                !tooLarge.empty())
                return refuse(tooLarge);
            break;
        case FolderFileProblem::unreadable: // said when it is copied
            break;
        case FolderFileProblem::outside:
            return refuse(outsideFolder);
        case FolderFileProblem::hidden:
            return refuse(hiddenFile);
        case FolderFileProblem::refused:
        case FolderFileProblem::strangers:
            return refuse(opened.refusal + L".");
        case FolderFileProblem::missing:
        case FolderFileProblem::notRegular:
            return refuse(noSuchFile);
        }
        // Embedded files share the resources folder with the export's own files; names are
        // compared without case, as a macOS disk does.
        const std::wstring name = lowerCase(fileNameFromPath(item));
        if (std::any_of(std::begin(ownResourceNames), std::end(ownResourceNames),
                        [&](const char* own) { return name == lowerCase(utf8ToWide(own)); }))
            return refuse(L"the export writes its own file of that name.");
        if (std::any_of(files.begin(), files.end(),
                        [&](const auto& file) { return lowerCase(fileNameFromPath(file.first)) == name; }))
            return refuse(L"another embedded file has the same name.");
        // The item is kept next to the path because collectEmbeddedFiles opens the file again by
        // the item, relative to the document's folder.
        files.emplace_back(item, folder.pathOf(relative));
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
    // With a file open, `errorNumber` is replaced by the reason fstat failed; with none, it stays
    // the caller's reason for the failed open. One message below serves both.
    if (file && ::fstat(file->descriptor(), &status) != 0)
        errorNumber = errno;
    if (!file || errorNumber != 0)
    {
        session.error(L"Can't read " + what + L" " + displayPath(path) + L" : " +
                      utf8ToWide(std::strerror(errorNumber)));
        return false;
    }
    // An empty file is left out quietly: false without an error, so the caller just does not add
    // it.
    return status.st_size > 0;
}
} // namespace

// Appends one entry per module file in use. A file that can't be read is reported and left out,
// and the remaining modules are still collected.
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
        // Several module types can come from one file, which is to be copied once. The comparison
        // is by file name without its folder, so the first type met decides which path and bundle
        // are used.
        if (std::any_of(files.begin(), files.end(), [&](const RequiredFile& file) { return file.name == name; }))
            continue;
        // A module file is code the scan found in a folder the user chose: opened from there as the
        // load opens it, and only while it is still the library this run loaded.
        std::string why;
        wb::platform::Descriptor opened = pluginType->library().openLoadedFile(why);
        if (!opened.valid())
        {
            session.error(L"Can't read the module file " + displayPath(toFileSystemPath(path)) + L" : " +
                          utf8ToWide(why));
            continue;
        }
        // Shared ownership keeps the descriptor open for as long as an entry of the list holds it,
        // so placeRequiredFiles reads the file that was checked here even if its name leads to
        // another by then.
        const auto file = std::make_shared<const OpenedFile>(std::move(opened));
        if (worthCarrying(session, file.get(), 0, toFileSystemPath(path), L"the module file"))
            files.push_back(
                RequiredFile{toFileSystemPath(pluginType->getBundlePath()), name, toFileSystemPath(path), file});
    }
}

// Repeats the folder checks of resolveEmbeddedFiles, but a refusal here is an error on the session
// and the loop goes on to the next item. The comparisons of names are not repeated, so `embedded`
// has to be a list that function accepted.
void collectEmbeddedFiles(ExportSession& session,
                          const std::vector<std::pair<std::wstring, std::filesystem::path>>& embedded,
                          std::vector<RequiredFile>& files)
{
    const wb::platform::Folder& folder = session.document.GetFolder();
    for (const auto& [item, path] : embedded)
    {
        // Another user who can write the folder may have changed its entries since the check:
        // what is opened here is checked again and is what is copied.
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
        case FolderFileProblem::refused:
        case FolderFileProblem::strangers:
            session.error(embedRefusal(item, (opened.refusal + L".").c_str()));
            continue;
        case FolderFileProblem::missing:
        case FolderFileProblem::notRegular:
            session.error(embedRefusal(item, noSuchFile));
            continue;
        // Not refused with a sentence of its own: worthCarrying below reports it with the system's
        // reason from `opened.error`.
        case FolderFileProblem::unreadable:
            break;
        }
        // Checked again on the file opened for the copy: it may have grown since it was looked at.
        if (const std::wstring tooLarge = opened.file ? pastEmbeddedBound(*opened.file) : std::wstring();
            !tooLarge.empty())
        {
            session.error(embedRefusal(item, tooLarge.c_str()));
            continue;
        }
        if (worthCarrying(session, opened.file.get(), opened.error, path, L"the embedded file"))
        {
            // The location, the first field, stays empty, as an embedded file belongs to no
            // bundle. The name is the whole item, subfolders included; placeRequiredFiles cuts it
            // to its last part.
            files.push_back(RequiredFile{{}, item, path, opened.file});
            // A JUCE project takes no embedded files. Named as written: a ".." after a link of the
            // folder climbs from where the link leads, so it is no text to take away.
            if (!session.isJuce())
                session.carryFromDocumentFolder(fromFileSystemPath(withoutDotComponents(toFileSystemPath(item))));
        }
    }
}

// Returns an empty string on success, otherwise the system's reason with the failing path in
// brackets, cut to 1024 characters. Entries that are passed over do not make it fail; they go to
// `passedOver`, which must hold a function, since calling an empty one throws.
std::wstring copyFolderTree(const wb::platform::Folder& source, const wb::platform::Folder& destination,
                            const std::function<void(const std::filesystem::path&, const char* why)>& passedOver)
{
    wb::platform::TreeCopyOptions options;
    options.passedOver = [&](const std::filesystem::path& path, wb::platform::PassedOver why)
    { passedOver(path, wb::platform::describe(why)); };
    const wb::platform::TreeCopyResult copied = wb::platform::copyTree(source, destination, options);
    if (copied.ok())
        return {};
    return (utf8ToWide(std::strerror(copied.error)) + L" (" +
            utf8ToWide(wb::platform::escapeForLine(copied.failed.string())) + L")")
        .substr(0, 1024);
}

namespace
{
// The bundle copied into the folder `name` of `plugIns`; empty, or why it failed.
std::wstring copyBundle(ExportSession& session, const wb::platform::Folder& bundle, const wb::platform::Folder& plugIns,
                        const std::filesystem::path& name,
                        const std::function<void(const std::filesystem::path&, const char* why)>& passedOver)
{
    const wb::platform::Folder copy = session.makeFolder(plugIns, name);
    if (!copy.valid())
        return L"the folder for its copy could not be made";
    return copyFolderTree(bundle, copy, passedOver);
}

// The component takes no Windows binaries: its copy's "x86_64-win" folder goes, only the folder
// the copy made there.
void removeWindowsFolder(ExportSession& session, const wb::platform::Folder& plugIns, const std::filesystem::path& name)
{
    wb::platform::PathProblem problem;
    const wb::platform::Folder contents = plugIns.openFolder(name / "Contents", problem);
    struct stat checked = {};
    // A bundle without a Windows folder is a normal case and no error. It also covers a copy that
    // failed before it got that far, since the caller runs this step whether or not the copy
    // succeeded.
    if (!contents.valid() || !contents.entryStatus("x86_64-win", checked))
        return;
    if (!wb::platform::removeTreeAt(contents.descriptor(), "x86_64-win", checked))
        session.error(L"Can't remove " + session.shown(contents, "x86_64-win") +
                      L" from the component's copy of "
                      L"the module bundle.");
}
} // namespace

// Puts plain files into both resources folders and each module as a bundle into both plug-in
// folders, then adds the module's own file to the Windows folder of the VST3 copy. If one of the
// four target folders can't be had, nothing is copied and the log is just its header.
std::string placeRequiredFiles(ExportSession& session, const std::vector<RequiredFile>& files)
{
    namespace fs = std::filesystem;
    const wb::platform::Folder vst3PlugIns = session.makeFolder(session.vst3Contents, "PlugIns");
    const wb::platform::Folder vst3Resources = session.makeFolder(session.vst3Contents, "Resources");
    const wb::platform::Folder auPlugIns = session.makeFolder(session.component, "Contents/Plugins");
    const wb::platform::Folder auResources = session.makeFolder(session.component, "Contents/Resources");
    const fs::path programPlugins = toFileSystemPath(session.application.GetApplicationFolder()) / "Plugins";
    if (!vst3PlugIns.valid() || !vst3Resources.valid() || !auPlugIns.valid() || !auResources.valid())
        return exportLogHeader;

    std::string log = exportLogHeader;
    bool moduleMissing = false;
    for (const RequiredFile& file : files)
    {
        const std::wstring fileName = fileNameFromPath(file.name);
        const fs::path name = toFileSystemPath(fileName);
        // The kind is decided by the name alone: ".wbm" or ".gmpi" anywhere in it means a module,
        // whichever collect function added the entry.
        const bool isModule =
            fileName.find(L".wbm") != std::wstring::npos || fileName.find(L".gmpi") != std::wstring::npos;
        if (!isModule)
        {
            session.copyFile(*file.file, file.source, auResources, name);
            session.copyFile(*file.file, file.source, vst3Resources, name);
            continue;
        }

        // A module without a bundle path of its own is looked for in the program's Plugins folder,
        // under the name of its file.
        const fs::path bundlePath = file.location.empty() ? programPlugins / name : file.location;
        ModuleCopyResult result;
        std::wstring copyError;
        // A module bundle is code the scan found in a folder the user chose: walked to as the user's
        // folders are, once, and copied from there.
        wb::platform::PathProblem problem;
        const wb::platform::Folder bundle = wb::platform::Folder::open(bundlePath, problem);
        if (bundle.valid())
        {
            result.architectures = readMachOArchitectures(bundle);
            // Both names have to be found, in either order: "X86_64, ARM64" counts as complete,
            // while "ARM64" alone makes the log say "(ARM64 only)".
            result.allArchitectures = result.architectures.find("X86_64") != std::string::npos &&
                                      result.architectures.find("ARM64") != std::string::npos;
            // The bundle goes to another machine: a link in it (to wherever it leads here) is left
            // out rather than read through or made again, and so is what is no file or folder.
            std::vector<std::pair<fs::path, std::string>> passed;
            // The same bundle is copied twice, so a link inside it is met twice. Remembering path
            // and reason together keeps it to one message per module.
            const auto passOver = [&](const fs::path& path, const char* why)
            {
                if (std::find(passed.begin(), passed.end(), std::make_pair(path, std::string(why))) != passed.end())
                    return;
                passed.emplace_back(path, why);
                session.say(L"Not copied from the module bundle (" + utf8ToWide(why) + L"): " +
                            utf8ToWide(wb::platform::escapeForLine(path.string())));
            };
            copyError = copyBundle(session, bundle, auPlugIns, name, passOver);
            // Touches only the component's copy. The VST3 copy made next comes from the source
            // bundle again and so keeps any "x86_64-win" folder found there.
            removeWindowsFolder(session, auPlugIns, name);
            // Skipped after a failed first copy, so `copyError` keeps the first reason instead of
            // being overwritten by a later success.
            if (copyError.empty())
                copyError = copyBundle(session, bundle, vst3PlugIns, name, passOver);
        }
        else if (problem.error != ENOENT && problem.error != ENOTDIR)
            copyError = utf8ToWide(problem.describe());

        // The bundle folder and the file inside it share a name: Gain.wbm goes to
        // Gain.wbm/Contents/x86_64-win/Gain.wbm.
        const fs::path windowsFolder = name / "Contents" / "x86_64-win";
        const wb::platform::Folder windows = session.makeFolder(vst3PlugIns, windowsFolder);
        struct stat existing = {};
        // A file of that name which came with the bundle is kept; the loaded module file is added
        // just when the copy has none.
        if (windows.valid() && !windows.entryStatus(name.string(), existing))
        {
            // A set `readError` puts the blame on the source, and the message names that path;
            // otherwise writing failed and the target is named. Neither changes `copyError`, so
            // the log line speaks of the bundle copy alone.
            const CopyResult copied = copyOpenedFile(*file.file, windows, name);
            if (!copied.ok())
                session.error(L"Error, can't copy WBM to VST3: " + session.shown(windows, name) + L"\n" +
                              (copied.readError != 0 ? L"Can't read " + displayPath(file.source) + L" : " +
                                                           utf8ToWide(std::strerror(copied.readError))
                                                     : L"Can't write " + session.shown(windows, name) + L" : " +
                                                           utf8ToWide(copied.reason)));
        }

        result.copied = copyError.empty();
        if (!result.copied)
        {
            moduleMissing = true;
            session.error(L"Can't copy the module bundle " + displayPath(bundlePath) + L" : " + copyError);
        }
        log += exportLogLine(fileName, result);
    }
    // Said once after the loop, however many modules failed; each has already had its own error on
    // the session.
    if (moduleMissing)
        std::cerr << "ERROR: Not all required WBMS were available!" << std::flush;
    // collectEmbeddedFiles adds to this list while it opens the files, so it has to have run for
    // its names to appear here.
    for (const std::wstring& carried : session.fromDocumentFolder)
        log += exportLogDocumentFileLine(carried);
    return log;
}
