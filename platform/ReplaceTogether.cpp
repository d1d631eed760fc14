// Files that replace theirs together: all finished and checked before the first is put in place,
// and put back together when one fails (platform/ReplacingFile.h).

#include "platform/EntryIdentity.h"
#include "platform/ReplacingFile.h"
#include "platform/StopRequest.h"

#include <algorithm>
#include <cstddef>
#include <sys/stat.h>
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
    for (ReplacingFile* file : files)
        if (!file->finish() || !file->readyToPlace())
        {
            failure.file = file->target();
            failure.error = file->error();
            failure.reason = file->reason_;
            throwAway();
            return ReplaceOutcome::failed;
        }
    if (!beginReplacing())
    {
        throwAway();
        return ReplaceOutcome::stopped;
    }
    size_t placed = 0;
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
                error = files[placed]->syncFolder();
        // Files written in place go last: only their earlier bytes written over them again put them
        // back.
        for (size_t i = 0; i < files.size() && error == 0; ++i)
            if (files[i]->writesInPlace() && (error = files[i]->writeInPlace()) != 0)
                placed = i + 1;
        if (error == 0)
        {
            for (ReplacingFile* file : files)
            {
                file->sayReplacedLink();
                file->sayMadeOwn();
                file->settle();
            }
            endReplacing(true);
            return ReplaceOutcome::replaced;
        }
        --placed;
        failure.file = files[placed]->target();
        failure.reason = files[placed]->reason_;
        placed = files.size() - 1;
    }
    else
    {
        failure.file = files[placed]->target();
        failure.reason = files[placed]->reason_;
    }
    failure.error = error;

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
    // The put-backs outlast a power cut as well, as far as the folders let them.
    for (size_t i = 0; i <= placed; ++i)
        if (!files[i]->direct_ && !files[i]->writesInPlace() && !renamedIntoEarlierFolder(files, i))
            files[i]->syncFolder();
    throwAway();
    endReplacing(false);
    return ReplaceOutcome::failed;
}
} // namespace wb::platform
