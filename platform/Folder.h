#pragma once
// The one way to a user's files. A folder is walked to once, from "/" or the working folder, one
// component at a time without letting the system follow a link (each link met is judged by the
// link rule, platform/LinkRule.h, and its text walked the same way), and from then on worked from
// its descriptor only: whoever renames folders around it meanwhile cannot lead the program
// elsewhere. What is opened is checked on the descriptor it was opened with. One walker does every
// walk (platform/PathWalk.h), below a floor or not.

#include "platform/Descriptor.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace wb::platform
{
// Why a link is not followed.
enum class LinkRefusal
{
    owner,        // another user's link to what is not theirs (the link rule)
    climb,        // a ".." after another user's link leaves what it reached for what is not theirs
    stickyFolder, // another user's link in a sticky folder others may write, neither root's nor the folder owner's
    notForAll,    // for reading: another user's link to what is not theirs, which not everyone may read
};

// Why a privateOnly walk does not rely on an entry.
enum class Distrust
{
    othersMayWrite, // another user may write or swap it
    secondName,     // a file with another name elsewhere (a hard link), through which it may change
    // An entry (a folder, a link; the JUCE project's build file) at a name the program picks that is
    // a stranger's: another user's (`owner`), neither root's nor its holder's owner's, in a folder
    // every user may reach and write (platform/LinkRule.h strangersEntry).
    strangersFolder,
};

// Why a walk stopped.
struct PathProblem
{
    int error = 0;              // the errno value; EPERM for a link the rule does not follow
    std::filesystem::path at;   // where it stopped, as the path was named
    std::filesystem::path link; // a link the rule does not follow, as named, and its text
    std::string linkText;
    bool refused = false;                     // `link` is one the rule does not follow (said on a line once a run)
    LinkRefusal refusal = LinkRefusal::owner; // why, when `refused`
    // A privateOnly walk met a folder or entry another user may write or swap, or a walk met a
    // stranger's folder at a name the program picks: `at`.
    bool untrusted = false;
    Distrust distrust = Distrust::othersMayWrite; // why, when `untrusted`
    uid_t owner = 0;                              // the stranger, for strangersFolder
    // For strangersFolder: the owner of the folder it lies in, and whether that folder is sticky
    // (where it is not, its owner may remove what lies there, whoever put it there).
    uid_t holderOwner = 0;
    bool holderSticky = true;
    // A walk beneath a folder would leave it at `at` (EXDEV).
    bool outside = false;
    // A walk that refuses hidden names met one at `at` (EPERM).
    bool hidden = false;
    // A ".." below a floor or below another user's link did not land in the folder the walk came
    // down from: a folder on the way moved meanwhile (EAGAIN, said on a line).
    bool moved = false;

    explicit operator bool() const { return error != 0; }
    // "<at>: <reason>", or for a refused link a sentence that names the link and its text. UTF-8,
    // with bytes that are not UTF-8 and control characters escaped (escapeForLine).
    std::string describe() const;
};

// [any thread] The problem of a stranger's entry (status `entry`) at a name the program picks, `at`,
// in a folder of status `holder` (platform/LinkRule.h strangersEntry): EPERM, Distrust::strangersFolder.
PathProblem strangersEntryProblem(const std::filesystem::path& at, const struct stat& holder, const struct stat& entry);

// [any thread] "link <link> (to <text>) <why it is not followed>", escaped for a line: the words
// after "the" in PathProblem::describe and in the line of a link a new file replaces.
std::string refusedLinkText(const std::filesystem::path& link, const std::string& text, LinkRefusal why);

// How far a walk trusts the folders on its way.
enum class Trust
{
    // Any folder the user may walk; links judged by the link rule.
    ordinary,
    // Only folders no other user may write or swap, for files the program runs on (its settings,
    // its module cache): every folder on the way and the folder itself belongs to the user or root,
    // and one that another user may write is passed only when it is sticky and the entry in it is
    // the user's own or root's. Links met must be the user's own or root's.
    privateOnly,
};

// The order Folder::list gives names in.
enum class ListOrder
{
    byName,   // byte order
    asListed, // the order the file system lists them (readdir's), as `ls -f` shows it
};

// How a walk goes.
struct WalkOptions
{
    Trust trust = Trust::ordinary;
    // The folder walked from is a floor, as openat2's RESOLVE_BENEATH makes one: ".." never climbs
    // above it, and a link's text counts only while it stays below it (an absolute text only when
    // walking it from "/" passes through the floor itself, told by device and inode, never by its
    // path). A walk that would leave it fails with `outside` (EXDEV).
    bool beneath = false;
    // No component walked, as written or in the text of any link at any depth of a chain, may begin
    // with "." ("." and ".." aside): a home folder's keys and settings. Fails with `hidden`. With a
    // floor, the components below it count (an absolute text's way down to the floor only finds it).
    bool refuseHidden = false;
    // Missing folders are made where the walk finds them missing, and the walk steps into each in
    // the same walk, so what it knows on the way (a floor, another user's link it stands below)
    // holds for them too. Only the path's own names are made, never a name in a link's text: a
    // link that leads nowhere stays as it is. Mode `madeMode` less the umask.
    bool makeFolders = false;
    mode_t madeMode = 0777;
    // A folder made in a folder of another user's is given that user and group where the process
    // may (platform/FolderOwner.h handOverMade): what a run as root makes on its own there.
    bool handOverMade = false;
    // The folder a folder is made in is synced at once, so the new folder is on the disk before an
    // answer says it is there.
    bool syncMade = false;
    // How many of a walk's last names are names the program picks (a bundle's "Contents",
    // "Wirebench Projects", a file the export writes), below the folder the user or a setting names;
    // `allPicked`: all of them. The entry met at each, made or found, a link too (never followed for
    // it), a file at the end of a walk to a file as well, is judged on the folder the walk stands in:
    // a stranger's there (platform/LinkRule.h strangersEntry) is refused (EPERM, `untrusted`,
    // Distrust::strangersFolder, its owner named), for root too. The names the user or a setting
    // gives are walked and written as the system allows, whoever made them.
    std::size_t pickedNames = 0;
    static constexpr std::size_t allPicked = SIZE_MAX;

    WalkOptions() = default;
    // A trust alone is the common case, so it stands for the options.
    WalkOptions(Trust walkTrust) : trust(walkTrust) {} // NOLINT(google-explicit-constructor)
};

// What a walk that makes folders did, besides the folder it answers.
struct FoldersMade;

class Folder
{
public:
    Folder() = default;
    Folder(Folder&&) noexcept = default;
    Folder& operator=(Folder&&) noexcept = default;

    // [any thread] The folder at `path`, walked from "/" (an absolute path) or the working folder.
    // Invalid, with `problem` set, when a step fails or a link on the way is refused. With
    // `options.makeFolders`, `made` (when given) tells what the walk made.
    static Folder open(const std::filesystem::path& path, PathProblem& problem, const WalkOptions& options = {},
                       FoldersMade* made = nullptr);
    // [any thread] The folder at `relative`, walked from this one (".." leaves it as the system's
    // own ".." would, unless the options make this folder a floor; an absolute path starts at "/").
    Folder openFolder(const std::filesystem::path& relative, PathProblem& problem,
                      const WalkOptions& options = {}) const;
    // [any thread] The sub-folder `name` (one component), made with mode 0777 less the umask (or
    // `mode`) when missing, and walked to as openFolder does. `made` tells whether this call made it.
    Folder makeFolder(const std::string& name, PathProblem& problem, bool* made = nullptr, mode_t mode = 0777) const;
    // [any thread] The folders of `relative` below this one, each made when missing in the one walk
    // to it (`options.makeFolders` is implied); `made`, when given, tells what the walk made.
    Folder makeFolders(const std::filesystem::path& relative, PathProblem& problem, WalkOptions options = {},
                       FoldersMade* made = nullptr) const;
    // [any thread] Another handle of the same folder (named `path` in messages, when given).
    Folder duplicate() const;
    Folder duplicate(std::filesystem::path path) const;
    // [any thread] A folder opened elsewhere (a staging folder made and opened from its parent),
    // owned from now on, named `path` in messages. Invalid when `descriptor` is -1 or no folder.
    static Folder adopt(int descriptor, std::filesystem::path path);

    bool valid() const { return fd_.valid(); }
    int descriptor() const { return fd_.get(); }
    // The path as it was named, for messages.
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path pathOf(const std::filesystem::path& name) const;
    // False for a folder the user may walk but not read (mode 0300): it is held by its path alone
    // (O_PATH), and cannot be listed or synced.
    bool readable() const { return readable_; }
    // Another user's link this folder was reached through that the link rule alone does not follow,
    // followed for reading only because everyone may read what is read through it, and its text;
    // empty when none. Such a folder keeps the link's terms: a file is read from it only while
    // everyone may read it (else the link is refused as at the first read), a folder walked to from
    // it keeps the link, and nothing is written or made in it (the link is refused by the rule).
    const std::filesystem::path& forAllLink() const { return forAllLink_; }
    const std::string& forAllLinkText() const { return forAllLinkText_; }

    // [any thread] fstat of the folder. False with errno set.
    bool status(struct stat& out) const;
    // [any thread] The entry `name` as it is (a link is not followed). False with errno set.
    bool entryStatus(const std::string& name, struct stat& out) const;
    // [any thread] fsync of the folder: 0, or the errno value. A folder that cannot be synced (held
    // without the right to read it, a file system that syncs no folders) is passed over.
    int sync() const;
    // [any thread] The names in the folder but "." and "..", in byte order (or as the file system
    // lists them). False with `error` set.
    bool list(std::vector<std::string>& names, int& error, ListOrder order = ListOrder::byName) const;

    // [any thread] The regular file at `relative`, walked from here, opened for reading: never
    // waited on (a FIFO is refused, not opened for ever), checked on the descriptor. A folder gives
    // EISDIR, a name with a trailing "/" ENOTDIR, anything else that is no regular file EINVAL, a
    // link the rule refuses EPERM. Another user's link at the file that the rule alone would not
    // follow is followed when anyone may read what it reaches (the file readable by others, each
    // folder that holds it, up to "/", searchable by others, whatever folders the link's text passes
    // through): reading it through the link discloses nothing.
    Descriptor openRegularFile(const std::filesystem::path& relative, PathProblem& problem,
                               const WalkOptions& options = {}) const;

private:
    friend class PathWalk;
    Descriptor fd_;
    bool readable_ = false;
    std::filesystem::path path_;
    std::filesystem::path forAllLink_;
    std::string forAllLinkText_;
};

struct FoldersMade
{
    // The folder the walk answers is one it made.
    bool last = false;
    // The first folder the walk made, and the folder it made it in; invalid when it made none.
    Folder first;
    Folder firstIn;
    // Where a folder could not be made: the folder it was to go in, for a line about its owner.
    Folder stoppedIn;
};

// Where a file written at a path goes.
struct Target
{
    Folder folder;    // holds the entry
    std::string name; // the entry's name in it
    bool exists = false;
    struct stat entry = {}; // the entry as it is (a link the rule does not follow is the entry)
    // The path leads to one of the process's own descriptors (/dev/stdout, /dev/fd/N,
    // /proc/self/fd/N): it is written through that descriptor, never replaced. -1 when not.
    int ownDescriptor = -1;
    // A link at the target that the rule does not follow, as named, and its text: the new file
    // replaces the link itself, and nothing is written where it points.
    std::filesystem::path refusedLink;
    std::string refusedLinkText;
    LinkRefusal refusedLinkWhy = LinkRefusal::owner;
    // Another user's link the entry was reached through for reading, which the rule alone would not
    // follow: the file is read only while anyone may read it (else the link is named as refused).
    std::filesystem::path othersLink;
    std::string othersLinkText;

    std::filesystem::path path() const { return folder.pathOf(name); }
};

// [any thread] Where a file written at `path` (walked from `from`, or from "/" or the working
// folder when null) goes: the folders on the way walked as Folder::open walks them (and made when
// missing with `options.makeFolders`), then each link at the name that the rule follows followed,
// to a name not made yet when the folder it names exists (as the shell makes a file through a
// link). False with `problem` set: a step failed, a link on the way was refused, the path names a
// folder (EISDIR) or a link leads to a folder that is not there (ENOENT, the link named).
bool findTarget(const Folder* from, const std::filesystem::path& path, Target& target, PathProblem& problem,
                const WalkOptions& options = {});

// [any thread] The folder at `path`, walked to for reading what lies in it, as Folder::open walks
// but that another user's link on the way is judged as a link to a file read is: followed, where
// the rule alone would not, when every user may walk to the folder by its own way up, and the
// folder then keeps the link's terms (Folder::forAllLink: each file read from it must be one every
// user may read, and nothing is written in it).
Folder openFolderToRead(const std::filesystem::path& path, PathProblem& problem);

// [any thread] The names in the folder open as `folder` (a copy of its descriptor reads them), as
// Folder::list gives them; what was read before a failure stays. 0, or the errno value.
int listFolder(int folder, std::vector<std::string>& names, ListOrder order = ListOrder::byName);

// [any thread] The regular file at `path` (as Folder::openRegularFile), from "/" or the working
// folder. A path that leads to one of the process's own descriptors gives a copy of it.
Descriptor openRegularFile(const std::filesystem::path& path, PathProblem& problem, const WalkOptions& options = {});
// [any thread] The same, and in the same walk `holder`: the folder that holds the path's last name
// (before a link at that name is followed), named as the path writes it, as that walk reached it
// (with the link it was reached through for reading only, Folder::forAllLink). Invalid when the walk
// did not get that far. `found`, when given, gets the entry opened: the folder that holds the file
// itself, after links, and its name there.
Descriptor openRegularFile(const std::filesystem::path& path, PathProblem& problem, Folder& holder,
                           const WalkOptions& options = {}, Target* found = nullptr);
} // namespace wb::platform
