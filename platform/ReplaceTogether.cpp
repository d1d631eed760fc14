// Files that replace theirs together: all finished and checked before the first is put in place,
// and put back together when one fails (platform/ReplacingFile.h).

#include "platform/EntryIdentity.h"
#include "platform/InPlaceWrite.h"
#include "platform/ReplacingFile.h"
#include "platform/StopRequest.h"
#include "platform/UtfConversion.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace wb::platform
{
namespace
{
// Whether a file before `index` in the group went into the same folder, which is then synced once.
// Told by device and inode: two folders may be named alike (a ".." after a link reads the same
// wherever the link leads).
bool renamedIntoEarlierFolder(const std::vector<ReplacingFile*>& files, size_t index)
{
    struct stat folder = {};
    if (!files[index]->folder().status(folder))
        return false;
    for (size_t i = 0; i < index; ++i)
    {
        struct stat earlier = {};
        if (!files[i]->writesDirectly() && !files[i]->writesInPlace() && files[i]->folder().status(earlier) &&
            sameEntry(earlier, folder))
            return true;
    }
    return false;
}

// Where a file of a group goes: the entry of its folder, and the earlier file there (none for a
// new one). Told by device and inode, however each was named.
struct Destination
{
    dev_t folderDevice = 0;
    ino_t folderInode = 0;
    std::string name;
    bool earlierFile = false;
    dev_t device = 0;
    ino_t inode = 0;

    bool sameFileAs(const Destination& other) const
    {
        return (folderDevice == other.folderDevice && folderInode == other.folderInode && name == other.name) ||
               (earlierFile && other.earlierFile && device == other.device && inode == other.inode);
    }
};
} // namespace

ReplaceOutcome replaceTogether(const std::vector<ReplacingFile*>& files, ReplaceFailure& failure)
{
    failure = {};
    auto throwAway = [&files]
    {
        for (ReplacingFile* file : files)
            file->abandon();
    };
    if (stopRequested())
    {
        throwAway(); // nothing to sync
        return ReplaceOutcome::stopped;
    }
    // Two files of the group that are one file could not both be there, and one written in place
    // would wait on the other's lock: refused before any lock is taken or byte placed.
    std::vector<Destination> destinations(files.size());
    for (size_t i = 0; i < files.size(); ++i)
    {
        const ReplacingFile& file = *files[i];
        struct stat folder = {};
        if (file.direct_ || !file.folder_.status(folder))
            continue; // a FIFO or device takes its bytes as they come; nothing is placed there
        destinations[i] = {.folderDevice = folder.st_dev,
                           .folderInode = folder.st_ino,
                           .name = file.name_,
                           .earlierFile = file.hadEarlier_ && S_ISREG(file.earlier_.st_mode),
                           .device = file.earlier_.st_dev,
                           .inode = file.earlier_.st_ino};
        for (size_t j = 0; j < i; ++j)
            if (!destinations[j].name.empty() && destinations[j].sameFileAs(destinations[i]))
            {
                failure.file = file.target();
                failure.error = EINVAL;
                const std::string first = escapeForLine(files[j]->target().string());
                const std::string second = escapeForLine(file.target().string());
                failure.reason =
                    (first == second ? std::string("two of the files put in place together name it")
                                     : "'" + first + "' and '" + second + "', put in place together, name one file") +
                    ", which cannot hold both; none of them was put in place";
                throwAway();
                return ReplaceOutcome::failed;
            }
    }
    // The files written in place take their locks last, in the order of their device and inode:
    // two runs whose groups share files never each wait for the other.
    std::vector<ReplacingFile*> readying;
    for (ReplacingFile* file : files)
        if (!file->writesInPlace())
            readying.push_back(file);
    const size_t replaced = readying.size();
    for (ReplacingFile* file : files)
        if (file->writesInPlace())
            readying.push_back(file);
    std::sort(readying.begin() + static_cast<std::ptrdiff_t>(replaced), readying.end(),
              [](const ReplacingFile* one, const ReplacingFile* other)
              {
                  return std::tie(one->earlier_.st_dev, one->earlier_.st_ino) <
                         std::tie(other->earlier_.st_dev, other->earlier_.st_ino);
              });
    for (ReplacingFile* file : readying)
        if (!file->finish() || !file->readyToPlace())
        {
            failure.file = file->target();
            failure.error = file->error();
            failure.reason = file->reason_;
            throwAway();
            return ReplaceOutcome::failed;
        }
    // Files a run ending between them would leave out of step: their list beside each copy of
    // earlier bytes before the first is changed, so the next run puts back all or none.
    std::vector<GroupMember> members;
    for (const ReplacingFile* file : files)
        if (file->writesInPlace())
            members.push_back(file->inPlace_->groupMember());
        else if (!file->direct_ && file->hadEarlier_ && S_ISREG(file->earlier_.st_mode))
        {
            GroupMember renamed;
            renamed.folder = file->folder_.path().string();
            renamed.name = file->name_;
            renamed.device = static_cast<uint64_t>(file->earlier_.st_dev);
            renamed.inode = static_cast<uint64_t>(file->earlier_.st_ino);
            // An exchange leaves the earlier file at the temporary's name.
            renamed.asideName = file->temporary_;
            renamed.newDevice = static_cast<uint64_t>(file->made_.st_dev);
            renamed.newInode = static_cast<uint64_t>(file->made_.st_ino);
            members.push_back(std::move(renamed));
        }
    ReplacingFile* lead = nullptr; // the first written in place: its finished mark is the group's
    if (members.size() > 1)
        for (ReplacingFile* file : files)
            if (file->writesInPlace())
            {
                lead = lead ? lead : file;
                if (const int listed = file->inPlace_->listGroup(members); listed != 0)
                {
                    failure.file = file->target();
                    failure.error = listed;
                    failure.reason = std::string("the list of the files put in place together could not be kept "
                                                 "beside its copy of earlier bytes (") +
                                     std::strerror(listed) + "); none of them was put in place";
                    throwAway();
                    return ReplaceOutcome::failed;
                }
            }
    if (!beginReplacing())
    {
        throwAway();
        return ReplaceOutcome::stopped;
    }
    size_t placed = 0;
    size_t failing = files.size(); // a file written in place whose own write failed
    int error = 0;
    for (; placed < files.size(); ++placed)
        if ((error = files[placed]->putInPlace()) != 0)
            break;
    if (error == 0)
    {
        // Each folder once, after its last rename, before anything kept aside is removed: a folder
        // that cannot be synced puts every file back.
        for (placed = 0; placed < files.size() && error == 0; ++placed)
            if (!files[placed]->direct_ && !files[placed]->writesInPlace() && !renamedIntoEarlierFolder(files, placed))
                error = files[placed]->folder_.sync();
        // Files written in place go last: only their earlier bytes written over them again put them
        // back.
        for (size_t i = 0; i < files.size() && error == 0; ++i)
            if (files[i]->writesInPlace() && (error = files[i]->writeInPlace()) != 0)
                placed = i + 1;
        // The group's finished mark, one step: from it on a run that ends keeps every new file.
        for (size_t i = 0; i < files.size() && error == 0 && lead; ++i)
            if (files[i] == lead && (error = lead->inPlace_->markFinished()) != 0)
            {
                lead->reason_ = lead->inPlace_->reason();
                placed = i + 1;
            }
        if (error == 0)
        {
            // The leading file last: its copy is the group's mark while any other's is there.
            for (ReplacingFile* file : files)
                if (file != lead)
                {
                    file->sayReplacedLink();
                    file->sayMadeOwn();
                    file->settle();
                }
            if (lead)
            {
                lead->sayReplacedLink();
                lead->sayMadeOwn();
                lead->settle();
            }
            endReplacing(true);
            return ReplaceOutcome::replaced;
        }
        failing = --placed;
    }
    failure.file = files[placed]->target();
    failure.reason = files[placed]->reason_;
    failure.error = error;
    if (failing < files.size())
        placed = files.size() - 1; // every file was put in place: every one goes back

    // The failing file may have moved its earlier file aside already.
    for (size_t i = placed + 1; i-- > 0;)
    {
        ReplacingFile& file = *files[i];
        const int putBackError = file.putBack();
        if (putBackError == 0)
            continue;
        failure.notRestored.push_back(
            {file.target(), file.keptAside(), putBackError, file.writesInPlace(), file.notPutBackWhy()});
        file.leaveWhereItIs();
    }
    std::reverse(failure.notRestored.begin(), failure.notRestored.end());
    // A file written in place whose own put-back failed may have gone back on the second try: the
    // reason says what became of it in the end.
    if (failing < files.size() && files[failing]->inPlace_)
        failure.reason = files[failing]->inPlace_->reason();
    // The put-backs outlast a power cut as well, as far as the folders let them.
    for (size_t i = 0; i <= placed; ++i)
        if (!files[i]->direct_ && !files[i]->writesInPlace() && !renamedIntoEarlierFolder(files, i))
            files[i]->folder_.sync();
    throwAway();
    endReplacing(false);
    return ReplaceOutcome::failed;
}
} // namespace wb::platform
