#include "skins/ProjectFolder.h"

#include "core/TextEncoding.h"
#include "moduledb/MessageSink.h"
#include "platform/Folder.h"
#include "platform/FolderOwner.h"
#include "platform/OpenFileBytes.h"
#include "platform/ReadBounds.h"
#include "platform/ReplacingFile.h"
#include "platform/UtfConversion.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
std::wstring errorText(int error)
{
    return utf8ToWide(std::error_code(error, std::generic_category()).message());
}

// One decimal integer after blanks, as a stream reads it; 0 when there is none or it is out of range.
int32_t leadingInteger(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    (void)end;
    return error == std::errc() ? value : 0;
}

// The version file's name is the program's pick: a stranger's entry there is neither read nor
// written, nor a link of theirs followed.
wb::platform::WalkOptions pickedName()
{
    wb::platform::WalkOptions options;
    options.pickedNames = 1;
    return options;
}

// A folder that could not be walked to or made, for a message; one that could not be made in the
// folder `in` names that folder's owner when it is another user's.
std::wstring folderProblem(const wb::platform::PathProblem& walk, const wb::platform::Folder& in = {})
{
    if (walk.error == ENOTDIR && walk.link.empty())
        return pathForMessage(walk.at) + L": not a folder";
    return utf8ToWide(wb::platform::withOwnerOf(in, walk.error, walk.describe()));
}
} // namespace

std::wstring readErrorText(int error)
{
    // The regular-file opener's answer for a FIFO, a socket or a device.
    return error == EINVAL ? L"not a regular file" : errorText(error);
}

std::wstring pathForMessage(const fs::path& path)
{
    return utf8ToWide(wb::platform::escapeForLine(path.string()));
}

int32_t readResourceVersion(const wb::platform::Folder& project)
{
    static std::set<fs::path> told; // the skins and the prefabs both read it at start
    const fs::path versionFile = project.pathOf(resourceVersionFileName);
    wb::platform::PathProblem problem;
    const wb::platform::Descriptor file = project.openRegularFile(resourceVersionFileName, problem, pickedName());
    int error = problem.error;
    if (file.valid())
    {
        std::string bytes;
        if (wb::platform::readOpenFile(file.get(), versionFile.string(), bytes, error,
                                       wb::platform::versionFileBound.bytes))
            return leadingInteger(bytes);
    }
    // A link the rule does not follow is named by the walk; it reads as missing.
    if (error != ENOENT && error != ENOTDIR && error != EPERM && told.insert(versionFile).second)
        MessageSink::show(L"The resource version file " + pathForMessage(versionFile) + L" cannot be read (" +
                              readErrorText(error) + L"): it counts as missing",
                          messagetype::warning);
    return 0;
}

bool writeResourceVersion(const wb::platform::Folder& project, int32_t version, std::wstring& problem)
{
    // A FIFO, folder or device there (through a link the rule follows, too) is left as it is: the
    // reader has named it.
    wb::platform::Target there;
    wb::platform::PathProblem walk;
    const bool found = wb::platform::findTarget(&project, resourceVersionFileName, there, walk, pickedName());
    if (found &&
        (there.ownDescriptor >= 0 || (there.exists && there.refusedLink.empty() && !S_ISREG(there.entry.st_mode))))
        return true;
    if (!found && walk.error == EISDIR)
        return true;
    const std::string text = std::to_string(version);
    wb::platform::ReplacingFile file;
    wb::platform::NewFileHandOver handOver;
    int failure = 0;
    std::string reason;
    if (!found)
    {
        failure = walk.error;
        if (!walk.link.empty() || walk.untrusted)
            reason = walk.describe();
    }
    else if (!file.openTarget(std::move(there)))
        failure = file.error();
    else if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size())
        failure = errno != 0 ? errno : EIO;
    else if ((failure = handOver.before(file)) == 0 && !file.commit())
        failure = file.error();
    else if (failure == 0 && (failure = handOver.after()) != 0)
    {
        // In place and whole: only the entry for the folder's owner is missing.
        problem = L"wrote " + pathForMessage(project.pathOf(resourceVersionFileName)) +
                  L", but could not give its folder's owner their entry on it: " + errorText(failure);
        return false;
    }
    if (reason.empty())
        reason = file.reason();
    if (failure != 0)
        problem =
            L"cannot write " + pathForMessage(project.pathOf(resourceVersionFileName)) + L": " +
            utf8ToWide(wb::platform::withOwnerOf(project, failure, reason.empty() ? std::strerror(failure) : reason));
    return failure == 0;
}

wb::platform::Folder folderToInstallInto(const fs::path& folder, std::size_t picked, std::wstring& problem)
{
    // The documents folder is made as the user named it, and the levels below it the same way, each
    // missing folder in the one walk; one made in another user's folder (a run as root with the
    // user's HOME) is that user's. The levels the program names are judged as it steps.
    wb::platform::PathProblem walk;
    const wb::platform::Folder start =
        wb::platform::Folder::open(folder.is_absolute() ? fs::path("/") : fs::path("."), walk);
    if (!start.valid())
    {
        problem = folderProblem(walk);
        return {};
    }
    wb::platform::FoldersMade made;
    wb::platform::Folder at = wb::platform::makeFoldersHandedOver(start, folder.relative_path(), walk, &made, picked);
    if (!at.valid())
        problem = folderProblem(walk, made.stoppedIn);
    return at;
}

wb::platform::Folder subFolderToInstallInto(const wb::platform::Folder& folder, const std::string& name,
                                            std::wstring& problem)
{
    wb::platform::PathProblem walk;
    wb::platform::Folder made = wb::platform::makeFolderHandedOver(folder, name, walk);
    if (!made.valid())
        problem = folderProblem(walk, folder);
    return made;
}
