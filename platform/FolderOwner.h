#pragma once
// What the program makes on its own initiative (the documents folder, what start-up installs in
// it, what an export makes, lock files) in a folder that belongs to another user is that user's:
// a run as root that keeps a user's HOME (sudo -E) must not leave the user a folder of their own
// they may no longer write. Each entry is given the folder's owner and group on the descriptor it
// was made and opened with, never by its path. Files the user names are not handed over: they
// stay as any program run that way makes them. And, for a line, who owns a folder this run may not
// write, and what to do about it.

#include "platform/Folder.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace wb::platform
{
class ReplacingFile;

// [any thread] What this process just made in the folder open as `holder`, open as `made` (a
// file, a folder, or a link opened with O_PATH), given that folder's owner and group when the
// folder belongs to another user and the process may give them (root); what another user owns
// already is left as it is. A process that may not (a teammate) gives a folder it made there the
// named entry handOverTree gives, access and default list, so what it makes in it later takes that
// entry as well. 0, or the errno value of a failure other than not being allowed.
int handOverMade(int holder, int made);

// A new file (one that replaces none, and goes into no FIFO or device) that the run makes in another
// user's folder on its own initiative, handed over as handOverMade says: before it is put in place
// the folder's owner and group, where the process may give them (root); where it may not (a
// teammate), once it is in place (its access is the folder's default list's until then), the named
// entry handOverTree gives, and only while its name still leads to the file written.
class NewFileHandOver
{
public:
    // [any thread] Once `file` is written, before it is committed. 0, or the errno value.
    int before(const ReplacingFile& file);
    // [any thread] Once it is committed. 0, or the errno value.
    int after() const;

private:
    Folder holder_; // a teammate's new file: the folder it went in, its name and identity
    std::string name_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    uid_t owner_ = 0;
    unsigned perms_ = 0;
};

// [any thread] The sub-folder `name` of `folder`, a name the program picks, as Folder::makeFolder
// makes it and judged as such (WalkOptions::pickedNames); one this call made is handed over as
// handOverMade says. `made` tells whether this call made it.
Folder makeFolderHandedOver(const Folder& folder, const std::string& name, PathProblem& problem, bool* made = nullptr);

// [any thread] The folders of `relative` below `folder`, each made when missing in the one walk to
// it (Folder::makeFolders) and handed over; the last `pickedNames` of them are names the program
// picks, judged as such. `made`, when given, tells what the walk made.
Folder makeFoldersHandedOver(const Folder& folder, const std::filesystem::path& relative, PathProblem& problem,
                             FoldersMade* made = nullptr, std::size_t pickedNames = 0);

// [any thread] Every entry of the folder tree open as `tree` that belongs to this process's user,
// and the folder itself, given the owner and group of the folder open as `holder`, which holds
// it, when that folder belongs to another user and the process may give them: a tree this run
// built and put in place there. Where the process may not (a teammate's export into a shared
// folder), the tree stays this user's, and the folder's owner gets a named ACL entry on every
// entry that names them in none, as the folder's default ACL gives the owner of what is made there
// (nothing without a default ACL): they keep the access they would have had to a tree of their
// own. Entries below before the folder above, never through a link; a file with a second name (a
// hard link) is passed over. 0, or the errno value of the first failure other than not being
// allowed.
int handOverTree(int tree, int holder);

// [any thread] The setting that names another folder for `folder` (a path as the user gave it): the
// VST3 folder and the folders in it ("WIREBENCH_VST3_DIR"), or the documents folder, the folders
// on the way to it and in it ("WIREBENCH_DOCUMENTS_DIR"); null for any other folder. `vst3Itself`,
// when given, tells the VST3 folder itself, which the program never makes.
const char* settingNaming(const std::filesystem::path& folder, bool* vst3Itself = nullptr);

// [any thread] The user's name, for a line; "user <number>" when the user has none.
std::string shownUserName(uid_t user);

// [any thread] For a line about a folder this run may not write: that it belongs to another user
// (named), that this user may not write it or, where that is the case, not even enter it, and what
// to do; empty when the folder is this user's or may be written. Only a folder
// of root's in a tree of root's folders below one of the user's own (what a run as root with the
// user's HOME leaves), other than the VST3 folder, which the program never makes, is said to be
// left by a run as root, with how to give it back; for any other the way round is to ask its
// owner, or to name another folder in the setting that named it (WIREBENCH_DOCUMENTS_DIR for the
// documents folder, the folders on the way to it and in it; WIREBENCH_VST3_DIR for the VST3
// folder and the folders in it).
std::string notYoursToWrite(const Folder& folder);
// [any thread] For a line about the file `entry` (its status) in the folder, which this run may not
// write: whose it is, and whether this user may remove it (a file a run as root left in the
// user's own folder), else the way round (its owner, root too, gives it back or removes it, or the
// user saves it under another name); empty when the file is this user's.
std::string fileNotYoursToWrite(const Folder& folder, const struct stat& entry);
// [any thread] `reason` for a step in the folder that failed with `error`, followed by that sentence
// when the failure was not being allowed (EACCES) and the folder is another user's.
std::string withOwnerOf(const Folder& folder, int error, std::string reason);
} // namespace wb::platform
