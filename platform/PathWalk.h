#pragma once
// The one walker behind platform/Folder.h and platform/ConfinedWalk.h: every path the program walks
// for its user goes through it, one component at a time, the system following no link. Each link
// met is held (O_PATH), judged on that descriptor (the link rule and the sticky-folder rule,
// platform/LinkRule.h) and its text read from it, so a link exchanged at its name meanwhile is never
// followed for the one judged; the text is walked the same way, from where the link lies, its links
// counted with the walk's (40, as the system).
// ".." is the system's: it climbs from the folder the walk stands in. Below a floor, neither ".."
// nor a link's text leaves it; with hidden names refused, every component walked is checked (with a
// floor, every one below it), the components of every link's text at any depth of a chain
// included. Below a floor and below another user's link, a ".." must land in the folder the walk
// came down from. A walk that makes folders makes each missing one where it finds it, and steps
// into it in the same walk. At each of the path's own names that the program picks
// (WalkOptions::pickedNames) the entry met is judged on the folder the walk stands in, as it steps:
// a stranger's is refused. Internal to platform/.

#include "platform/Folder.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace wb::platform
{
// What a walk is for: another user's link at its end is treated by what is done there.
enum class WalkAim
{
    folder,
    writeTarget,
    readFile,
};

class PathWalk
{
public:
    // `made`, when given, is told what a walk that makes folders made.
    PathWalk(const WalkOptions& options, WalkAim aim, PathProblem& problem, FoldersMade* made = nullptr);

    // [any thread] The folder at `path`, walked from `from` (null: the working folder), or from "/"
    // for an absolute path. Invalid with the problem set.
    Folder walkToFolder(const Folder* from, const std::filesystem::path& path);
    // [any thread] Where the entry `path` names is, or would be made (findTarget). False with the
    // problem set. `holder`, when given, is set to the folder that holds the path's last name as the
    // walk reached it (before a link at that name is followed), with the link it was reached through
    // for reading only.
    bool walkToTarget(const Folder* from, const std::filesystem::path& path, Target& target, Folder* holder = nullptr);
    // [any thread] The same for `rest` below the folder `enclosure` leads to from `from`, in one
    // walk: the enclosure walked as a folder is (the options must set no floor), and the folder it
    // reaches is the floor for `rest` (openConfined's skin folders).
    bool walkToTargetBelow(const Folder& from, const std::filesystem::path& enclosure,
                           const std::filesystem::path& rest, Target& target);

    // The components of `path` to walk: no root, no empty ones; a trailing "/" asks for a folder and
    // reads as a last ".".
    static std::deque<std::string> components(const std::filesystem::path& path);

private:
    struct Key
    {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const Key&) const = default;
    };
    // Another user's link followed because what it reached is theirs, while the walk stands
    // anywhere in what it reached, whatever links it meets there. A ".." retraces the steps down
    // (it must land in the folder the walk came down from, told by device and inode), and one that
    // climbs above them must land in the folder that holds the link, or in a folder of that user's
    // too: else the link is refused as one that leads elsewhere. Another user's link met inside
    // starts a reach of its own, and a ".." back to the folder holding that link leaves it for the
    // one outside.
    struct Reach
    {
        uid_t owner = 0;
        std::filesystem::path link;
        std::string text;
        Key holder;
        // The highest folder known to be in the reach, then each folder down to where the walk
        // stands.
        std::vector<Key> trail;
    };
    // Where the walk stands.
    struct Place
    {
        Folder folder;
        // Below the floor: the floor's key, then each folder's down to this one. Empty without a
        // floor, or while an absolute link's text has not reached the floor yet.
        std::vector<Key> trail;
        // The reaches the walk stands in, the innermost last.
        std::vector<Reach> reaches;
        bool valid() const { return folder.valid(); }
    };

    static Key keyOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }
    // Where a walk that stopped stands (the failure given set the problem): nowhere.
    static Place nowhere(bool) { return {}; }
    static Folder root();
    static Folder workingFolder();

    Place start(const Folder* from, const std::filesystem::path& path);
    // A walk from a folder reached through another user's link followed for reading only keeps the
    // link's terms: a read is judged as one through the link, a folder walk keeps the link, and a
    // write or a walk that makes folders refuses the link as the rule does. False with the problem
    // set.
    bool keepForAllTerms(const Folder& from);
    // `ownNames`: the names are the path's own, not a link's text (only those are made, and only
    // those are judged as picked names).
    Place walkFolders(Place at, std::deque<std::string> parts, bool ownNames);
    // `picked`: `name` is one the program picks (WalkOptions::pickedNames).
    Place step(Place at, const std::string& name, bool ownName, bool picked);
    Place climb(Place at);
    // Makes the missing folder `name` where the walk stands; false with the problem set.
    bool makeMissing(const Place& at, const std::string& name, const std::filesystem::path& shown, bool& made);
    // The entry `entry` (a folder opened, or a link) at a picked name `shown`, in the folder the walk
    // stands in: refused when it is a stranger's there (platform/LinkRule.h strangersEntry). Told by
    // the folder held and the entry as the step found it, never by a ".." looked up afterwards: an
    // entry moved elsewhere meanwhile is judged where it was. False with the problem set.
    bool judgePicked(const Place& at, const struct stat& entry, const std::filesystem::path& shown);
    // The folder made as `name`, now opened at `made`: handed over and its holder synced as asked.
    bool settleMade(const Place& at, const Folder& made, const std::filesystem::path& shown);
    // The link `name`, held as `held` (status `link`), followed to the folder its text leads to.
    Place followFolderLink(const Place& at, const std::string& name, const Descriptor& held, const struct stat& link,
                           const std::filesystem::path& shown);
    // Where a link's text starts: "/" (outside the floor until it passes through it) or the folder
    // that holds the link.
    Place textStart(const Place& at, const std::string& text, const std::filesystem::path& shown);
    // Bookkeeping on each folder the walk stands in: the floor entered.
    void arrived(Place& place, const struct stat& status);

    bool walkTarget(Place at, std::deque<std::string> parts, Target& target, bool ownNames);
    // `picked`: `name` is one the program picks, its entry judged as judgePicked judges a folder's.
    bool finishTarget(Place at, const std::string& name, Target& target, bool picked);
    bool finishAtLink(Place at, const std::string& name, const Descriptor& held, const struct stat& link,
                      const std::filesystem::path& shown, Target& target);
    // A file found through another user's link, for reading: anyone may read it, and walk to it by
    // its own way up (each folder that holds it, up to "/"), whatever way the walk came.
    static bool readableByAll(const Target& reached);
    // The end of a walk to read a file through another user's folder link followed only because
    // everyone may read what it leads to: the file must be one readableByAll, else the link is
    // refused.
    bool readForAll(Target& target);
    // Every folder from `folder` up to "/", climbed by its own "..", is one anyone may walk.
    static bool searchableUpToRoot(const Folder& folder);

    // The text of the link held as `link` (named `shown`), counted with the walk's links.
    bool readLink(const Descriptor& link, const std::filesystem::path& shown, std::string& text);
    // Whether the sticky-folder rule lets the link `link` in `holder` be followed; `sticky` tells
    // whether the rule applies there at all.
    static bool stickyRuleAllows(const Folder& holder, const struct stat& link, bool& sticky);
    static void sayFollowedInStickyFolder(const std::filesystem::path& link, const std::string& text, uid_t owner);

    bool fail(int error, const std::filesystem::path& at);
    // A failure where the walk stands: outside the floor, any failure is the walk leaving it.
    bool failAt(const Place& at, int error, const std::filesystem::path& shown);
    bool failOutside(const std::filesystem::path& at);
    bool refuseHidden(const std::filesystem::path& at);
    bool refuse(const std::filesystem::path& link, const std::string& text, LinkRefusal why);
    // A ".." that did not land where the walk came down from, at `shown`.
    bool movedMeanwhile(const std::filesystem::path& shown);
    bool distrust(const std::filesystem::path& at);
    // A walk with a floor stands below it.
    bool inside(const Place& place, const std::filesystem::path& shown);
    bool trustedStart(const Folder& folder);
    bool trustedEntry(const Folder& parent, const std::string& name, const struct stat& entry,
                      const std::filesystem::path& shown);

    WalkOptions options_;
    WalkAim aim_;
    PathProblem& problem_;
    FoldersMade* made_;
    Folder* holder_ = nullptr;
    int links_ = 0;
    // The folder the walk stands in is one it made.
    bool lastMade_ = false;
    // The path's own names walked so far, and the first of them the program picks.
    std::size_t ownNamesWalked_ = 0;
    std::size_t firstPicked_ = SIZE_MAX;
    bool hasFloor_ = false;
    Key floor_;
    // The first folder link of another user's followed for reading only because everyone may read
    // what is read through it: what the walk reaches is judged at its end.
    std::filesystem::path forAllLink_;
    std::string forAllLinkText_;
};

// For tests: called with the folder (as named) each walk has just stepped down into, so that a test
// moves folders around exactly between that step and what follows. Null: none.
using WalkStepCall = void (*)(const std::filesystem::path& folder);
void setWalkStepCallForTests(WalkStepCall call);
// For tests: called with the link (as named) each walk has just looked at and judged, before its
// text is read, so that a test exchanges it for another link exactly there. Null: none.
using WalkLookCall = void (*)(const std::filesystem::path& link);
void setWalkLookCallForTests(WalkLookCall call);

// [any thread] The problem of the link `link` (text `text`) not followed for `why`, said on a line
// ("Not followed: ...") once a run for each link.
PathProblem refuseLink(const std::filesystem::path& link, const std::string& text, LinkRefusal why);
} // namespace wb::platform
