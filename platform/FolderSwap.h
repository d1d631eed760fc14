#pragma once
// Folders that are put in place whole: a new folder is built beside the one it replaces, in a
// hidden staging folder, and exchanged with it in one rename once it is complete (in three where
// the file system cannot exchange: platform/EntryPlacement.h). Until then the earlier folder
// stays as it was; a build that fails removes its staging folder, and so does a signal that ends
// the run (platform/OpenTemporaries.h). Runs that build into one place take turns through a
// FileLock (platform/FileLock.h) beside the folders.
//
// A run killed outright (SIGKILL, a power cut) leaves what it had in staging: the next run's sweep
// of that place removes it, and only it. A staging folder holds a marker file while it is built,
// so a folder of the user's that happens to have such a name is never taken for a leftover. Just
// before the placement a record beside it (its name followed by the marker's) names the folders
// that may be under the staging name until the run is done, the new one and the earlier one
// (device and inode); then the marker goes, the folders are exchanged, the earlier one is removed
// from under the staging name, and the record goes last. So a run killed at any step leaves only
// what the next sweep takes (a record whose folder went already among it), an earlier folder moved
// aside under a `keptPrefix` name by the renames, or an empty staging folder: one made and not yet
// marked, or one whose marker went the instant before the folder itself.

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "platform/EntryPlacement.h"

namespace wb::platform
{
class Folder;

// The names staging folders get: the prefix, then six random characters.
inline constexpr const char* stagingPrefix = ".wbstage-";
// An earlier folder moved aside (where the file system cannot exchange), or kept after a failed
// placement could not put it back, has this prefix, which no sweep removes.
inline constexpr const char* keptPrefix = ".wbkept-";
// The marker file a staging folder holds while it is built; the record beside one while it is
// placed has the staging folder's name followed by this.
inline constexpr const char* stagingMarker = ".wirebench-staging";

// A target that was not as it had been after a failed placement, and where its earlier folder is.
struct KeptFolder
{
    std::filesystem::path target;
    // Where the earlier folder is kept; empty when the target had none: the new folder could not be
    // taken away again and stays at the target.
    std::filesystem::path keptAs;
    int error = 0; // of the put-back
};

// A hidden folder beside its target, in which the target's new contents are built.
class StagingFolder
{
public:
    StagingFolder() = default;
    ~StagingFolder(); // removes what was not put in place
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    // [main thread] Makes the staging folder for the entry `name` of the folder held open as
    // `parent`, private (mode 0700) while it is built, with its marker: built and placed from that
    // folder, whatever is renamed around it. The earlier folder at `name` is swapped out whoever made
    // it, but a stranger's there (platform/LinkRule.h strangersEntry: another user's, neither root's
    // nor the parent's owner's, in a parent every user may reach and write) is refused (EPERM, with
    // reason()), except to root, whose folder put in its place is root's own. False with error() set.
    bool create(const Folder& parent, const std::string& name);
    // The staging folder made, open from its making until it is placed or abandoned (-1 then): to
    // build in from, as its path could lead elsewhere meanwhile.
    int descriptor() const { return folder_; }
    // Where it is, for messages.
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& target() const { return target_; }
    int error() const { return error_; }
    // Why it could not be made or placed, as a sentence, where the errno value's text would not
    // say it (a stranger's folder at the target); else empty.
    const std::string& reason() const { return reason_; }
    // After a placement: the earlier folder, where it could not be removed (under the staging name,
    // named in the record beside it, which a later sweep of this user's takes), and its owner; an
    // empty path when it went.
    const std::filesystem::path& earlierLeft() const { return earlierLeft_; }
    uid_t earlierLeftOwner() const { return earlierLeftOwner_; }
    // With earlierLeft(): the entry inside it that stopped the removal (another user's folder that
    // holds what this user may not remove, an entry this user may not remove from a sticky
    // folder...), and its status; an empty path when none was found.
    const std::filesystem::path& earlierStopper() const { return earlierStopper_; }
    const struct stat& earlierStopperStatus() const { return earlierStopperStatus_; }
    // After a placement: the earlier folder was a stranger's (root's runs alone replace one), whose
    // owner is `owner`; the caller, who knows whose the new folder ends up, says so.
    bool replacedStrangers(uid_t& owner) const
    {
        owner = earlier_.st_uid;
        return madeOwn_;
    }

    // [main thread] Removes the staging folder and everything in it, its marker last, only while its
    // name leads to the folder made; the target stays as it was.
    void abandon();

private:
    friend int placeTogether(const std::vector<StagingFolder*>& folders, std::filesystem::path& failed,
                             std::vector<KeptFolder>* kept);
    // Just before it is placed: the record beside it written, no marker (it must not go into the
    // target), and the mode the target is to have. 0, or the errno value.
    int readyToPlace();
    // After the placement: the entry at the target is the folder this object made.
    bool builtIsAtTarget() const;
    // After a put-back: private and marked again, and no record.
    void markAsBuilt();
    // Whether the target is a stranger's folder that this writer may not replace; EPERM with
    // reason_ set, else 0.
    int refuseStrangersFolder();
    // After the placement: the earlier folder, now under the staging folder's name, is removed if it
    // is still the one the record names; then the record.
    void removeEarlier();
    // After a put-back failed: what the placement left at the staging folder's name or aside is
    // out of this object's care (nothing removes it: the record goes first), moved to a
    // `keptPrefix` name where it can be. What goes into `kept`, if anything.
    bool keepEarlier(int error, KeptFolder& kept);
    int writeMarker() const;
    int writeRecord();
    void removeRecord();
    // Done with the staging folder, whatever is under its name now: off the list, closed.
    void release();
    std::filesystem::path inParent(const std::string& name) const;

    std::filesystem::path target_;
    std::filesystem::path path_;
    int parent_ = -1; // the folder of both, opened once
    bool parentSyncable_ = false;
    std::string name_;      // the staging folder's name in it
    int folder_ = -1;       // the staging folder
    struct stat made_ = {}; // its identity
    int slot_ = -1;         // in the list of temporaries a signal handler removes (platform/OpenTemporaries.h)
    int error_ = 0;
    std::string reason_;
    // A stranger's folder replaced by root's own (said on a line once placed).
    bool madeOwn_ = false;
    std::filesystem::path earlierLeft_;
    uid_t earlierLeftOwner_ = 0;
    std::filesystem::path earlierStopper_;
    struct stat earlierStopperStatus_ = {};
    // The target as it was when the placement was readied: what the exchange moves under the
    // staging name, and the only entry removed from there afterwards.
    bool earlierKnown_ = false;
    struct stat earlier_ = {};
    bool recorded_ = false;   // the record beside the staging folder is there
    struct stat record_ = {}; // its identity
    EntryPlacement placement_;
};

// [main thread] Puts every staging folder in place, or none, as files are put in place together
// (platform/ReplacingFile.h: replaceTogether): every file and folder built is synced first; a stop
// asked before refuses it (ECANCELED); then each folder is exchanged with its target (a target
// that is new is made), and the parent folders are synced; when a step fails, those already
// exchanged are put back. Signals that would end the program wait meanwhile. Only then are the
// earlier folders removed, each only if it is still the folder that was at its target when the
// placement began. 0, or the errno value of the failed step, with `failed` naming its target; a
// target that could not be put back as it was is listed in `kept`, and its earlier folder is
// never removed.
int placeTogether(const std::vector<StagingFolder*>& folders, std::filesystem::path& failed,
                  std::vector<KeptFolder>* kept = nullptr);

// A staging folder found in a sweep (or a record beside one that went already).
struct Leftover
{
    std::filesystem::path path;
    // Else it could not be removed (whatever is left of it stays marked), or the name no longer led
    // to the folder that was checked, which stays whole.
    bool removed = false;
    // It is another user's (`owner`): an earlier folder a placement put aside and could not remove.
    bool earlier = false;
    uid_t owner = 0;
    // Where it could not be removed: the first entry found in what is left of it that stopped the
    // removal (another user's, else one of this user's that would not go), its owner and whether it
    // is a folder; empty when none was found.
    std::filesystem::path stays;
    uid_t staysOwner = 0;
    bool staysFolder = false;
};
// [main thread] Removes the staging folders a killed run left in the folder held open as
// `folder`: each a folder (not a link) on the folder's device, of this user's holding this user's
// regular marker file on that device, or named, by device and inode, in this user's regular record
// beside it on that device (an earlier folder this user's placement could not remove, whoever's
// it is: what this user may remove of it goes). Each is removed only while its name leads to the folder checked
// (platform/TreeRemoval.h). Every other entry, whatever its name, is left alone; so is a folder
// under a `keptPrefix` name. Only with the folder's lock held: another run's staging folder is
// never taken for a leftover. The leftovers found, in no set order.
std::vector<Leftover> removeLeftoverStagingFolders(const Folder& folder);
} // namespace wb::platform
