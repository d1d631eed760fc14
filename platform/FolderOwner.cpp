#include "platform/FolderOwner.h"

#include "platform/Descriptor.h"
#include "platform/ReplacingFile.h"
#include "platform/UtfConversion.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
// Deeper than any tree an export builds: a tree past it is handed over no further down.
constexpr int deepestHandOver = 128;

// The owner and group what is made in the folder takes; false when nothing is handed over there.
bool receiverOf(int holder, struct stat& folder)
{
    return ::fstat(holder, &folder) == 0 && folder.st_uid != ::geteuid();
}

// `made` (any descriptor, O_PATH too) given the folder's owner and group, when it is this user's.
int giveTo(int made, const struct stat& folder)
{
    struct stat status = {};
    if (::fstat(made, &status) != 0)
        return errno;
    if (status.st_uid != ::geteuid())
        return 0;
    if (::fchownat(made, "", folder.st_uid, folder.st_gid, AT_EMPTY_PATH) == 0 || errno == EPERM)
        return 0;
    return errno;
}

int handOverBelow(int tree, const struct stat& folder, int depth)
{
    if (depth > deepestHandOver)
        return 0;
    const Folder listed = Folder::adopt(::fcntl(tree, F_DUPFD_CLOEXEC, 0), {});
    std::vector<std::string> names;
    int error = 0;
    if (!listed.valid())
        return errno != 0 ? errno : ENOTDIR;
    if (!listed.list(names, error))
        return error;
    for (const std::string& name : names)
    {
        struct stat entry = {};
        if (::fstatat(tree, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno == ENOENT)
                continue;
            return errno;
        }
        if (entry.st_uid != ::geteuid())
            continue;
        const bool folderEntry = S_ISDIR(entry.st_mode);
        // A link is handed over itself (O_PATH), never what it leads to.
        const int flags = folderEntry              ? O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC
                          : S_ISLNK(entry.st_mode) ? O_PATH | O_NOFOLLOW | O_CLOEXEC
                          : S_ISREG(entry.st_mode) ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC
                                                   : -1;
        if (flags == -1)
            continue;
        Descriptor opened(::openat(tree, name.c_str(), flags));
        if (!opened.valid())
        {
            if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR)
                continue; // gone or swapped meanwhile: not what this run built
            return errno;
        }
        if (folderEntry)
            if (const int failure = handOverBelow(opened.get(), folder, depth + 1); failure != 0)
                return failure;
        if (const int failure = giveTo(opened.get(), folder); failure != 0)
            return failure;
    }
    return 0;
}

// The user's name; empty when the user has none.
std::string nameOfUser(uid_t user)
{
    passwd entry = {};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return {};
}

// A path as one word of a shell command.
std::string shellWord(const std::string& text)
{
    std::string word = "'";
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}
} // namespace

std::string shownUserName(uid_t user)
{
    const std::string name = nameOfUser(user);
    return name.empty() ? "user " + std::to_string(user) : name;
}

int handOverMade(int holder, int made)
{
    struct stat folder = {};
    if (!receiverOf(holder, folder))
        return 0;
    return giveTo(made, folder);
}

int handOverNewFile(const ReplacingFile& file)
{
    if (!file.stream() || file.writesDirectly() || file.replacesFile() || !file.folder().valid())
        return 0;
    return handOverMade(file.folder().descriptor(), ::fileno(file.stream()));
}

Folder makeFolderHandedOver(const Folder& folder, const std::string& name, PathProblem& problem, bool* made)
{
    FoldersMade report;
    Folder opened = makeFoldersHandedOver(folder, name, problem, &report);
    if (made)
        *made = report.last;
    return opened;
}

Folder makeFoldersHandedOver(const Folder& folder, const fs::path& relative, PathProblem& problem, FoldersMade* made)
{
    WalkOptions options;
    options.handOverMade = true;
    return folder.makeFolders(relative, problem, options, made);
}

int handOverTree(int tree, int holder)
{
    struct stat folder = {};
    if (!receiverOf(holder, folder))
        return 0;
    if (const int error = handOverBelow(tree, folder, 0); error != 0)
        return error;
    return giveTo(tree, folder);
}

std::string notYoursToWrite(const Folder& folder)
{
    struct stat status = {};
    if (!folder.valid() || !folder.status(status) || status.st_uid == ::geteuid() ||
        ::faccessat(folder.descriptor(), ".", W_OK | X_OK, AT_EACCESS) == 0)
        return {};
    const std::string path = escapeForLine(folder.path().string());
    const std::string user = nameOfUser(::geteuid());
    const std::string shownUser = shownUserName(::geteuid());
    if (status.st_uid == 0)
        return path + " belongs to root (left by a run as root, as under sudo), and " + shownUser +
               " may not write it: give it back with sudo chown -R " +
               (user.empty() ? std::to_string(::geteuid()) + ":" + std::to_string(::getegid()) : user + ":") + " " +
               shellWord(path);
    const std::string shownOwner = shownUserName(status.st_uid);
    return path + " belongs to " + shownOwner + ", and " + shownUser + " may not write it: ask " + shownOwner +
           " or root to give it to " + shownUser + " or to let " + shownUser + " write it";
}

std::string withOwnerOf(const Folder& folder, int error, std::string reason)
{
    if (error != EACCES)
        return reason;
    const std::string owner = notYoursToWrite(folder);
    return owner.empty() ? reason : reason + "; " + owner;
}
} // namespace wb::platform
