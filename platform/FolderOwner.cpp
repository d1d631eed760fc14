#include "platform/FolderOwner.h"

#include "platform/AccessLists.h"
#include "platform/Descriptor.h"
#include "platform/FileSystemCalls.h"
#include "platform/FolderClimb.h"
#include "platform/Folders.h"
#include "platform/ReplacingFile.h"
#include "platform/UtfConversion.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
// Deeper than any tree an export builds: a tree past it is handed over no further down.
constexpr int deepestHandOver = 128;

// The owner and group what is made in the folder takes; false when nothing is handed over there:
// the user's own folder. Wherever it lies: its owner is no stranger to it.
bool receiverOf(int holder, struct stat& folder)
{
    return ::fstat(holder, &folder) == 0 && folder.st_uid != ::geteuid();
}

// What the default list of the folder open as `holder` gives the owner of what is made there, for
// `owner`, who cannot be given it; false where it has no default list, or `owner` is root, who may
// do anything already.
bool ownersDefaultEntry(int holder, uid_t owner, unsigned& perms)
{
    AccessList defaults;
    if (owner == 0 || readDefaultList(holder, defaults) != 0 || defaults.empty())
        return false;
    const AclEntry* entry = entryTagged(defaults, AclTag::owner);
    perms = entry ? entry->perms : 0;
    return true;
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

// Calls `give`(descriptor) with every entry below the open folder `tree` that belongs to this
// process's user, a folder after what it holds, and last with `tree` itself: a link opened itself
// (O_PATH), never what it leads to; a file with a second name (a hard link) passed over, as what it
// is elsewhere is none of the tree's. Folders of the `receiver`'s (given the earlier folder's owner
// when it was placed) are walked through too, for what this run made in them. 0, or the first
// error `give` answers.
template <typename Give> int handOverWith(int tree, uid_t receiver, const Give& give, int depth = 0)
{
    if (depth > deepestHandOver)
        return give(tree);
    std::vector<std::string> names;
    if (const int error = listFolder(tree, names); error != 0)
        return error;
    const auto taken = [receiver](const struct stat& entry)
    {
        const bool walkedThrough = S_ISDIR(entry.st_mode) && entry.st_uid == receiver;
        return (entry.st_uid == ::geteuid() || walkedThrough) && !(S_ISREG(entry.st_mode) && entry.st_nlink > 1);
    };
    for (const std::string& name : names)
    {
        struct stat entry = {};
        if (::fstatat(tree, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        {
            if (errno == ENOENT)
                continue;
            return errno;
        }
        if (!taken(entry))
            continue;
        const bool folderEntry = S_ISDIR(entry.st_mode);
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
        struct stat now = {};
        if (::fstat(opened.get(), &now) != 0)
            return errno;
        // Judged again as it was opened: another entry put at the name, or one linked or given
        // away meanwhile, is not what this run built.
        if (!taken(now) || (now.st_mode & S_IFMT) != (entry.st_mode & S_IFMT))
            continue;
        if (const int failure =
                folderEntry ? handOverWith(opened.get(), receiver, give, depth + 1) : give(opened.get());
            failure != 0)
            return failure;
    }
    return give(tree);
}

// `made` (this user's folder or file, not a link) given a named entry for `user` with `perms` as far
// as its owner has them, and a folder's default list one with `perms`, unless the list names that
// user already: the access the folder a tree was built in gives its owner, who cannot be given
// the tree.
int giveEntryTo(int made, uid_t user, unsigned perms)
{
    struct stat status = {};
    if (::fstat(made, &status) != 0)
        return errno;
    if (status.st_uid != ::geteuid() || S_ISLNK(status.st_mode) || (::fcntl(made, F_GETFL) & O_PATH) != 0)
        return 0;
    AccessList access;
    if (const int error = readAccessList(made, access); error != 0)
        return error;
    if (!namesUser(access, user))
        if (const int error =
                setAccessList(made, withNamedUser(access, user, perms & ((status.st_mode >> 6) & 7u)), status.st_mode);
            error != 0)
            return error;
    if (!S_ISDIR(status.st_mode))
        return 0;
    AccessList defaults;
    if (const int error = readDefaultList(made, defaults); error != 0)
        return error;
    return defaults.empty() || namesUser(defaults, user) ? 0
                                                         : setDefaultList(made, withNamedUser(defaults, user, perms));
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

// Deeper than any folder a line is about: no claim is made of a folder deeper than this.
constexpr int deepestFolderLooked = 256;

// Whether the folder lies in a tree of root's folders below a folder of the user's own: what a run
// as root that kept the user's HOME leaves behind. Told by the folders themselves, climbed to from
// the descriptor; only for a line.
bool leftInUsersFolder(const Folder& folder)
{
    int depth = -1; // the folder itself
    bool usersOwn = false;
    climbFolders(folder,
                 [&](const struct stat& here)
                 {
                     if (++depth == 0)
                         return false;
                     if (depth > deepestFolderLooked)
                         return true;
                     usersOwn = here.st_uid == ::geteuid();
                     return usersOwn || here.st_uid != 0;
                 });
    return usersOwn;
}

// `path` as a whole name: absolute and without "." or "..", for comparing names the user gave.
fs::path wholeName(const fs::path& path)
{
    std::error_code error;
    fs::path name = absoluteName(path, error).lexically_normal();
    if (!name.has_filename() && name.has_relative_path())
        name = name.parent_path(); // a trailing "/"
    return name;
}

// Whether `inner` is `outer` or names a folder in it.
bool within(const fs::path& inner, const fs::path& outer)
{
    auto a = inner.begin();
    for (auto b = outer.begin(); b != outer.end(); ++b, ++a)
        if (a == inner.end() || *a != *b)
            return false;
    return true;
}

// `text` as one word of a shell command, for a line that gives one to run.
std::string shellWord(const std::string& text)
{
    std::string word = "'";
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}
} // namespace

const char* settingNaming(const fs::path& folder, bool* vst3Itself)
{
    // By the names the user gave: the line is about what they named.
    const fs::path name = wholeName(folder);
    const fs::path vst3 = wholeName(vst3Folder());
    if (vst3Itself)
        *vst3Itself = name == vst3;
    if (within(name, vst3))
        return "WIREBENCH_VST3_DIR";
    const fs::path documents = wholeName(documentsFolder());
    if (within(name, documents) || within(documents, name))
        return "WIREBENCH_DOCUMENTS_DIR";
    return nullptr;
}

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
    if (mayGiveAnyOwner())
        return giveTo(made, folder);
    // A teammate's folder made there gives the folder's owner their entry at once: what is made in it
    // later takes that from its default list.
    struct stat status = {};
    unsigned perms = 0;
    if (::fstat(made, &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode) || !ownersDefaultEntry(holder, folder.st_uid, perms))
        return 0;
    return giveEntryTo(made, folder.st_uid, perms);
}

int NewFileHandOver::before(const ReplacingFile& file)
{
    holder_ = {};
    if (!file.stream() || file.writesDirectly() || file.replacesFile() || !file.folder().valid())
        return 0;
    struct stat folder = {};
    if (!receiverOf(file.folder().descriptor(), folder))
        return 0;
    if (mayGiveAnyOwner())
        return giveTo(::fileno(file.stream()), folder);
    struct stat made = {};
    if (!ownersDefaultEntry(file.folder().descriptor(), folder.st_uid, perms_))
        return 0;
    if (::fstat(::fileno(file.stream()), &made) != 0)
        return errno;
    holder_ = file.folder().duplicate();
    name_ = file.target().filename().string();
    device_ = made.st_dev;
    inode_ = made.st_ino;
    owner_ = folder.st_uid;
    return 0;
}

int NewFileHandOver::after() const
{
    if (!holder_.valid())
        return 0;
    Descriptor placed(
        ::openat(holder_.descriptor(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status = {};
    if (!placed.valid() || ::fstat(placed.get(), &status) != 0 || status.st_dev != device_ || status.st_ino != inode_ ||
        status.st_nlink != 1)
        return 0; // another took its place meanwhile: not what this run wrote
    return giveEntryTo(placed.get(), owner_, perms_);
}

Folder makeFolderHandedOver(const Folder& folder, const std::string& name, PathProblem& problem, bool* made)
{
    FoldersMade report;
    Folder opened = makeFoldersHandedOver(folder, name, problem, &report, 1);
    if (made)
        *made = report.last;
    return opened;
}

Folder makeFoldersHandedOver(const Folder& folder, const fs::path& relative, PathProblem& problem, FoldersMade* made,
                             std::size_t pickedNames)
{
    WalkOptions options;
    options.handOverMade = true;
    options.pickedNames = pickedNames;
    return folder.makeFolders(relative, problem, options, made);
}

int handOverTree(int tree, int holder)
{
    struct stat folder = {};
    if (!receiverOf(holder, folder))
        return 0;
    if (mayGiveAnyOwner())
        return handOverWith(tree, folder.st_uid, [&folder](int made) { return giveTo(made, folder); });
    // The tree stays this user's: the folder's owner gets the access its default list gives the
    // owner of what is made there, as they would have had it had they made the tree. Without a
    // default list (or for root, who may do anything) there is nothing to give.
    unsigned owner = 0;
    if (!ownersDefaultEntry(holder, folder.st_uid, owner))
        return 0;
    return handOverWith(tree, folder.st_uid,
                        [&folder, owner](int made) { return giveEntryTo(made, folder.st_uid, owner); });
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
    // One the user may not even enter (a teammate's made without an entry for them) says so.
    const char* step = ::faccessat(folder.descriptor(), ".", X_OK, AT_EACCESS) == 0 ? "write" : "enter";
    bool vst3Itself = false;
    const char* setting = settingNaming(folder.path(), &vst3Itself);
    // Given back only where it was the user's to begin with: a folder the program makes, in a tree
    // a run as root left below a folder of the user's own. "/", "/home" or an administrator's VST3
    // folder never was. The owner alone: "user:" would also set the user's own group, and take a
    // team folder's group off the tree.
    if (status.st_uid == 0 && !vst3Itself && leftInUsersFolder(folder))
        return path + " belongs to root (left by a run as root, as under sudo), and " + shownUser + " may not " + step +
               " it: give it back with sudo chown -R " + (user.empty() ? std::to_string(::geteuid()) : user) + " " +
               shellWord(path);
    const std::string shownOwner = shownUserName(status.st_uid);
    const std::string elsewhere =
        setting ? "name a folder " + shownUser + " may write in " + std::string(setting) : std::string();
    std::string wayRound;
    if (status.st_uid != 0)
        wayRound = "ask " + shownOwner + " or root to give it to " + shownUser + " or to let " + shownUser + " " +
                   step + " it" + (setting ? ", or " + elsewhere : std::string());
    else
        wayRound = setting ? elsewhere : "ask root to let " + shownUser + " " + step + " it";
    return path + " belongs to " + shownOwner + ", and " + shownUser + " may not " + step + " it: " + wayRound;
}

std::string fileNotYoursToWrite(const Folder& folder, const struct stat& entry)
{
    if (entry.st_uid == ::geteuid())
        return {};
    // Removing it takes writing its folder, and in a sticky folder owning that folder (the file is
    // another's).
    struct stat holder = {};
    const bool removable = folder.valid() && folder.status(holder) &&
                           ::faccessat(folder.descriptor(), ".", W_OK | X_OK, AT_EACCESS) == 0 &&
                           ((holder.st_mode & S_ISVTX) == 0 || holder.st_uid == ::geteuid());
    // Else the way round: its owner (root, where a run as root left it) gives it back, or the user
    // writes another name.
    const std::string owner = shownUserName(entry.st_uid);
    const std::string user = shownUserName(::geteuid());
    return "it belongs to " + owner + ", and " + user + " may not write it" +
           (removable ? ", but may remove it"
            : entry.st_uid == 0
                ? ": ask root to give it back (chown) or to remove it, or save it under another name"
                : ": ask " + owner + " to let " + user + " write it or to remove it, or save it under another name");
}

std::string withOwnerOf(const Folder& folder, int error, std::string reason)
{
    if (error != EACCES)
        return reason;
    const std::string owner = notYoursToWrite(folder);
    return owner.empty() ? reason : reason + "; " + owner;
}
} // namespace wb::platform
