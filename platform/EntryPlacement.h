#pragma once
// An entry (a file or a folder) built under a hidden name of its own beside its target, put in the
// target's place by renames inside the one folder that holds both, and taken back again when the
// group it belongs to cannot all be placed. The file writer (platform/ReplacingFile.h) and the
// folder swap (platform/FolderSwap.h) both place through it, so exchanging, the way round a file
// system that cannot exchange and the put-back are one piece of code.
//
// The earlier entry is kept until the caller is done: after an exchange it sits under the built
// entry's name. A file system that takes no renameat2 flags (NFS, SMB, FAT) gets three renames
// instead: the earlier entry moves aside under a fresh name with the caller's prefix (one no sweep
// takes), the built one moves in, and the earlier one moves to the built one's name; a run that
// dies in between leaves the earlier entry under the aside name, whole.

#include <string>

namespace wb::platform
{
class EntryPlacement
{
public:
    // [any thread] Where and what: the folder (a descriptor the caller keeps open while this is
    // used), the built entry's name and the target's name in it, the prefix of the aside name and
    // whether the entries are folders. Forgets any earlier placement.
    void aim(int folder, std::string built, std::string target, std::string asidePrefix, bool folders);

    // [any thread] Puts the built entry in the target's place. 0, or the errno value of the step
    // that failed: then the target is as it was, or (where even that could not be undone) the
    // earlier entry is at earlier() and the target's name is free; putBack() tries again.
    int put();
    // [any thread] Undoes put(): the earlier entry back at the target (no entry there when there
    // was none), the built one under its own name again. 0, or the errno value: the earlier entry
    // is then at earlier(), or (madeTarget()) the built one is still at the target.
    int putBack();

    // The built entry is at the target.
    bool placed() const { return state_ == State::placed; }
    // There was no earlier entry: the placement made the target.
    bool madeTarget() const { return state_ == State::placed && earlier_.empty(); }
    // The name in the folder under which the earlier entry sits now; empty while it is at the
    // target, or when there is none.
    const std::string& earlier() const { return earlier_; }

    // [any thread] Done: what the placement moved is the caller's now.
    void forget();

private:
    enum class State
    {
        built,  // the built entry under its name; the earlier one at the target, or at earlier_
                // with the target free (a put or put-back stopped half-way)
        placed, // the built entry at the target; the earlier one at earlier_ (none: empty)
    };
    int rename(const std::string& from, const std::string& to, unsigned flags) const;
    bool exists(const std::string& name) const;
    // A fresh aside name, its placeholder made (a rename of the same kind takes its place). 0, or
    // the errno value.
    int makeAside(std::string& name) const;
    void removePlaceholder(const std::string& name) const;
    int putByRenames();

    int folder_ = -1;
    std::string built_;
    std::string target_;
    std::string asidePrefix_;
    bool folders_ = false;
    State state_ = State::built;
    std::string earlier_;
};
} // namespace wb::platform
