#pragma once
// A file written beside the file it replaces and renamed over it once it is complete. Until then
// the old file stays as it was; a write that fails (a full disk) or never ends (a killed run)
// leaves the old file, never a half-written one. Once renamed, the folder is synced, so the new
// file outlasts a power cut. A target that is no regular file (a FIFO, a character device such as
// /dev/null) is never renamed over: it is written into as the bytes come.
//
// Another user may share the folder: every step works on the folder walked to once (its
// descriptor), never on a path walked again later, and links are judged by the one link rule
// (platform/LinkRule.h). A replaced file keeps its owner, group, permission bits and ACL as far as
// the writer may set them; a new file gets what the folder's default ACL gives, else the umask's
// mode. A file whose owner and group the writer cannot give a new file (a teammate's, in a team
// folder) is written in place instead, as `cp` and editors that keep owners write it: it stays
// theirs (platform/InPlaceWrite.h says what that write promises). A file is judged where it lies,
// as the system's protected_regular judges it: in a sticky folder every user may write, another
// user's file that is neither root's nor the folder owner's is never written, by root either.

#include "platform/AccessLists.h"
#include "platform/EntryPlacement.h"
#include "platform/Folder.h"
#include "platform/OpenTemporaries.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace wb::platform
{
class InPlaceWrite;
class ReplacingFile;

// An earlier file that could not be put back, and where it is kept instead.
struct NotRestored
{
    std::filesystem::path file;
    // Empty when the file had no earlier one (the new file could not be taken away again and
    // stays). For a file written in place: the copy that holds its earlier bytes.
    std::filesystem::path keptAs;
    int error = 0; // the errno value of the put-back
    // The file was written in place, and its earlier bytes were not written back: it is left
    // part-written.
    bool inPlace = false;
    // Why it was not put back where that was no failure of the put-back (another program wrote a
    // file written in place meanwhile); empty otherwise.
    std::string reason;
};

// Why files that were to replace theirs together did not.
struct ReplaceFailure
{
    std::filesystem::path file; // the target that could not be put in place
    int error = 0;              // and the errno value of the step that failed
    // Every earlier file that could not be put back, in the order of the group; empty when every
    // earlier file is where it was.
    std::vector<NotRestored> notRestored;
    // Why, as a sentence, where the errno value's own text would mislead (another run put its file
    // at the target meanwhile; a file to be written in place, and what became of it); empty
    // otherwise.
    std::string reason;
};

enum class ReplaceOutcome
{
    replaced, // every file is in place
    stopped,  // a stop was asked first (platform/StopRequest.h): nothing replaced, all thrown away
    failed,   // nothing replaced (see ReplaceFailure), all thrown away
};

// [any thread] Puts every file in place, or none. Each is finished and checked (its temporary is
// still there, its folder still takes a rename, its target may be written) before the first is
// renamed; an earlier file is kept aside until all are in place and their folders are synced, so
// one that still fails puts back those already replaced. Files written in place are checked, their
// earlier bytes copied and their room given, with the others, and written over last; their earlier
// bytes are written back from their copies when one of them fails. A signal that would stop the
// render or end the program is held while the files are placed. A file written directly
// (writesDirectly()) has nothing to put in place or back: its bytes went to the FIFO or device as
// they came.
ReplaceOutcome replaceTogether(const std::vector<ReplacingFile*>& files, ReplaceFailure& failure);

class ReplacingFile
{
public:
    ReplacingFile();
    ~ReplacingFile(); // abandons what was not committed
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // [any thread] Makes the temporary file beside `relative` below a folder held open, its stream
    // buffered by `bufferBytes` (0: the C library's own size). The target is found as
    // platform/Folder.h's findTarget finds it from the folder: the folders on the way walked once,
    // links judged by the link rule; a link the rule does not follow is replaced by the new file
    // (said on a line naming the link and its text when the file is put in place). An existing
    // target must be writable by the caller (EACCES), and is never a folder (EISDIR). A target that
    // leads to one of the process's own descriptors (/dev/stdout, /dev/fd/N) is written through
    // that descriptor, at its offset. An existing file whose owner and group a new file could not
    // be given is written in place (writesInPlace()); one with a second name (a hard link) is then
    // refused (EMLINK), as writing it would change the file under that name too. In a sticky folder
    // every user may write, another user's file that is neither root's nor the folder owner's is
    // refused whatever its mode, root's runs too (EPERM, naming its owner). A FIFO or character
    // device of the user's own or root's is written into directly (a FIFO that no process reads is
    // refused, ENXIO, rather than waited on; a write into it ends with ECANCELED once a stop is
    // asked); one of another user is refused (EPERM), and so are a block device and a socket
    // (ENOTSUP). The last `pickedNames` names of `relative` are names the program picks
    // (WalkOptions::pickedNames), the file's own too: a stranger's entry there, a file or a link, is
    // refused (EPERM, naming its owner), root's runs included, and never written nor followed. False
    // with error() and reason() set.
    bool openIn(const Folder& folder, const std::filesystem::path& relative, std::size_t bufferBytes = 0,
                std::size_t pickedNames = 0);
    // [any thread] The entry `name` of a folder held open, as an entry of that folder: a link there
    // is replaced itself, whoever's it is, and nothing is written where it points. For a writer that
    // places files into a folder whose own entries alone count (a module folder, whose scan reads
    // no link that leads out of it). Such a file is always replaced, never written in place for its
    // owner: a library the running program maps keeps its old file.
    bool openEntry(const Folder& folder, const std::string& name, std::size_t bufferBytes = 0);
    // [any thread] The target findTarget found, opened as openIn() opens what it finds, without
    // walking again: what the caller judged is what is written. Its folder is taken over. With
    // `fileOnly`, for a writer whose bytes belong in a file only (a recording), a target that is no
    // regular file is refused (EINVAL) without being opened.
    bool openTarget(Target found, std::size_t bufferBytes = 0, bool fileOnly = false);
    // The stream to write; null while nothing is open.
    std::FILE* stream() const { return file_; }
    // [any thread] Once opened: the earlier regular file at the target, opened read-only from the
    // folder found (invalid when there is none, or the target is no regular file). From then on
    // only that file is replaced: a file swapped in for it meanwhile fails the placing (ESTALE).
    Descriptor openEarlier();
    // Once opened: the folder the file goes in, walked to once.
    const Folder& folder() const { return folder_; }
    // Once opened, before anything is written: the file is put in place as the user's alone (0600,
    // no ACL entries), whatever the earlier file's mode, the folder's default ACL and the umask: for
    // files the program runs on. One that was to be written in place for its owner is replaced
    // instead, where its folder takes a new file.
    void keepPrivate();
    // Once opened: a file is at the target, which the new one is to replace.
    bool replacesFile() const { return hadEarlier_ && replacedLink_.empty(); }
    // [any thread] Flushes and syncs the bytes, gives the file the earlier file's owner, group,
    // permission bits and ACL where the writer may set them (never a set-user-ID, set-group-ID or
    // sticky bit; another user's file in a folder every user may reach and write, not the folder
    // owner's, is replaced by the writer's own, as a new file is: what the folder's default ACL
    // gives, else the umask's mode, said on a line), renames it over the target and syncs the
    // folder. False with error() set, and the temporary removed, when any step fails; when only the
    // folder's sync fails the new file is in place, but may not outlast a power cut. A file written
    // in place is written over as platform/InPlaceWrite.h promises, a signal that would end the
    // program held meanwhile.
    bool commit();
    // [any thread] commit() up to the rename: the bytes are on the disk (those of a file written in
    // place wait in a file of their own, and are synced once they are over it), the target is still
    // as it was. Files that replace theirs together are all finished before the first is renamed,
    // so a failure leaves every target as it was.
    bool finish();
    // [any thread] After finish(): whether the rename can still be made (the temporary is still
    // there, its folder takes a rename, the target is no folder and may be written); for a file
    // written in place, its lock taken, the file checked, its earlier bytes copied and synced and
    // its room given. False with error() set.
    bool readyToPlace();
    // [any thread] Closes and removes the temporary; the target is left as it was.
    void abandon();
    // [any thread] Bytes an unprivileged writer may still add to the file system of the open
    // temporary, or, for a file written in place, once the bytes waiting are written over it and
    // its earlier bytes copied (platform/InPlaceWrite.h); -1 when that cannot be told.
    int64_t freeSpace() const;

    // The errno value of the step that failed.
    int error() const { return error_; }
    // Why, as a sentence for a message: the system's reason, or what a walk or a special target
    // refused.
    std::string reason() const;
    // Where the file goes (a link's destination when the target was a link that is followed; the
    // link itself when it is replaced).
    const std::filesystem::path& target() const { return target_; }
    // The file goes into a FIFO, a character device or a descriptor of the process's own: the
    // stream writes into it, nothing is renamed.
    bool writesDirectly() const { return direct_; }
    // The target is a regular file the caller may write, in a folder that takes no new file (no
    // temporary can be made beside it), or whose owner and group a new file could not be given:
    // the bytes wait in a file of their own, and putting the file in place writes them over it, so
    // it stays the same file (owner, group, mode and ACL as they were), as platform/InPlaceWrite.h
    // promises.
    bool writesInPlace() const { return inPlace_ != nullptr; }

private:
    friend ReplaceOutcome replaceTogether(const std::vector<ReplacingFile*>& files, ReplaceFailure& failure);
    // `keepOwnerInPlace`: a file whose owner and group a new file could not be given is written in
    // place.
    bool openFound(Target& found, std::size_t bufferBytes, bool fileOnly, bool keepOwnerInPlace);
    // The temporary beside the target, its stream buffered. False with errno set, nothing open.
    bool openTemporary(std::size_t bufferBytes);
    bool failWith(int error, std::string reason = {});
    // A stranger's file in a sticky folder every user may write (`found`), which is never written:
    // EPERM, naming its owner and the way round.
    bool refuseStrangersFile(const Target& found);
    // After readyToPlace(): the temporary takes the target's place, the earlier file kept aside.
    // 0, or the errno value.
    int putInPlace();
    // Puts the earlier file back; 0, or the errno value (the earlier file then stays in keptAside()).
    int putBack();
    // Why the earlier file was not put back, where putBack() failed for no failure of its own.
    std::string notPutBackWhy() const;
    // Removes what was kept aside once every file of the group is in place.
    void settle();
    // Where the earlier file is kept while the new one is in place (the copy of the earlier bytes of
    // a file written in place that were not put back); empty when there is none.
    std::filesystem::path keptAside() const;
    // Gives up what a failed put-back left: nothing removes it now.
    void leaveWhereItIs();
    // A target that is no regular file, written into as it is: a FIFO or device (`kind`) opened
    // from the folder, or the process's own descriptor.
    bool openDirectly(const Target& found, std::size_t bufferBytes);
    // The earlier file itself, held open, to be written in place: where no temporary can be made
    // because the folder may not be written, or (`forOwner`) where a new file could not keep its
    // owner and group. False with error() set.
    bool openInPlace(std::size_t bufferBytes, bool forOwner);
    // After readyToPlace(): the bytes written over the file held in place. 0, or the errno value.
    int writeInPlace();
    void useBuffer(std::size_t bufferBytes);
    // The earlier file's owner, group, mode and ACL given to the temporary, as far as the writer
    // may; a new file's access as the folder gives it.
    int takeOwnership(int descriptor) const;
    void sayReplacedLink() const;
    // Root replaced another user's file in a folder every user may reach and write with a file of
    // its own.
    void sayMadeOwn() const;

    std::filesystem::path target_;
    Folder folder_;         // the folder the file goes in, walked to once when opened
    std::string name_;      // the target's name in it
    std::string temporary_; // the temporary's name in it
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> buffer_;
    int slot_ = -1; // in the list of temporaries a signal handler may remove
    // The earlier file whose owner, group and mode the new one takes; none for a new file.
    bool keepsEarlier_ = false;
    struct stat earlier_ = {};
    AccessList earlierAccess_; // its ACL (its mode's entries where it has no other)
    bool keptPrivate_ = false;
    bool earlierChecked_ = false; // only that earlier file (or none, when there was none) is replaced
    bool hadEarlier_ = false;
    int error_ = 0;
    std::string reason_;
    bool finished_ = false;              // closed and synced, waiting for the rename
    bool direct_ = false;                // written into the target itself
    struct stat made_ = {};              // the temporary as it was made, to tell it from another of its name
    std::filesystem::path replacedLink_; // a link the rule does not follow, and its text
    std::string replacedLinkText_;
    LinkRefusal replacedLinkWhy_ = LinkRefusal::owner;
    EntryPlacement placement_;
    std::unique_ptr<InPlaceWrite> inPlace_; // the target itself, when it is written in place
    bool madeOwn_ = false;                  // another user's file replaced by one of the writer's own (the /tmp rule)
    std::size_t bufferBytes_ = 0;
};
} // namespace wb::platform
