#include "platform/OpenTemporaries.h"

#include "platform/EntryIdentity.h"
#include "platform/FileSystemCalls.h"
#include "platform/ProcessSignals.h"
#include "platform/StopRequest.h"
#include "platform/TreeRemoval.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wb::platform
{
namespace
{
// The list a signal handler reads: no locks, no allocation there. It grows by chunks that the
// listing thread allocates and links with one compare-and-swap, and no chunk is ever freed, so a
// handler can walk it whenever it runs. An entry's path is written only while it is reserved,
// before it is listed, and never rewritten while listed.
enum EntryState : int
{
    entryFree,
    entryReserved,     // a thread is making its temporary
    entryListedFile,   // `path` names a temporary file to remove
    entryListedFolder, // `path` names a folder to remove with everything in it
};
struct Entry
{
    std::atomic<int> state{entryFree};
    int folder = -1;       // held open by the owner while listed
    struct stat made = {}; // what was made, to tell it from another entry of its name
    char name[NAME_MAX + 1];
};
constexpr int entriesPerChunk = 64;
struct Chunk
{
    Entry entries[entriesPerChunk];
    std::atomic<Chunk*> next{nullptr};
};
Chunk firstChunk;
// Threads between the reservation of an entry for a new temporary and its listing.
std::atomic<int> making{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<Chunk*>::is_always_lock_free);

Entry* reserveEntry(int& index)
{
    Chunk* chunk = &firstChunk;
    for (int base = 0;; base += entriesPerChunk)
    {
        for (int i = 0; i < entriesPerChunk; ++i)
        {
            int expected = entryFree;
            if (chunk->entries[i].state.compare_exchange_strong(expected, entryReserved))
            {
                index = base + i;
                return &chunk->entries[i];
            }
        }
        Chunk* next = chunk->next.load();
        if (!next)
        {
            Chunk* made = new (std::nothrow) Chunk;
            if (!made)
                return nullptr;
            if (chunk->next.compare_exchange_strong(next, made))
                next = made;
            else
                delete made; // another thread linked one first: `next` is that one
        }
        chunk = next;
    }
}

Entry* entryAt(int index)
{
    Chunk* chunk = &firstChunk;
    for (; chunk && index >= entriesPerChunk; index -= entriesPerChunk)
        chunk = chunk->next.load();
    return chunk ? &chunk->entries[index] : nullptr;
}

// Blocks the ending signals in the calling thread for its lifetime: a handler that ran here while
// this thread is making a temporary would wait for it for ever.
class EndingSignalsBlocked
{
public:
    EndingSignalsBlocked()
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        addEndingSignals(blocked);
        pthread_sigmask(SIG_BLOCK, &blocked, &saved_);
    }
    ~EndingSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
    EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

private:
    sigset_t saved_;
};

// The folder `name` just made in `folder`, opened and looked at on its own descriptor: -1 unless it
// is this user's and empty, as one just made is (another entry that took its name between the two
// calls is none of this run's). Its status in `status`.
int openMadeFolder(int folder, const char* name, struct stat& status)
{
    const int opened = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int listed = opened < 0 ? -1 : ::fcntl(opened, F_DUPFD_CLOEXEC, 0);
    DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
    bool made = listing && ::fstat(opened, &status) == 0 && status.st_uid == ::geteuid();
    if (!listing && listed >= 0)
        ::close(listed);
    while (made)
    {
        const dirent* entry = ::readdir(listing);
        if (!entry)
            break;
        made = std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0;
    }
    if (listing)
        ::closedir(listing);
    if (made)
        return opened;
    if (opened >= 0)
        ::close(opened);
    errno = EEXIST;
    return -1;
}

// Against a handler on another thread, the order of two atomic words decides (both sequentially
// consistent): this thread counts itself in `making`, then reads the ending word; the handler sets
// the ending word (takeEndingSignal), then reads `making`. Either this thread sees the program
// ending and makes nothing, or the handler sees it counted and waits until its temporary is
// listed before removing what is listed. A thread that starts later sees the ending word.
// `makeFolder`: a folder, else a file; the descriptor of what was made, or -1 with errno set.
int makeListed(int folder, std::string& name, int& slot, bool makeFolder)
{
    slot = -1;
    if (name.size() > NAME_MAX)
    {
        errno = ENAMETOOLONG;
        return -1;
    }
    // Outside the counted part: an allocation may wait for a lock that the handler's thread holds.
    int index = -1;
    Entry* entry = reserveEntry(index);
    if (!entry)
    {
        errno = ENOMEM;
        return -1;
    }
    int made = -1;
    int failure = ECANCELED;
    {
        const EndingSignalsBlocked blocked;
        making.fetch_add(1);
        if (!programEnding())
        {
            made = makeUniqueEntry(folder, name, makeFolder);
            // What is listed is what was made, told by its own descriptor, never by its name again.
            if (made >= 0 && makeFolder)
                made = openMadeFolder(folder, name.c_str(), entry->made);
            else if (made >= 0 && ::fstat(made, &entry->made) != 0)
                entry->made = {};
            failure = errno;
            if (made >= 0)
            {
                entry->folder = folder;
                std::memcpy(entry->name, name.c_str(), name.size() + 1);
                entry->state.store(makeFolder ? entryListedFolder : entryListedFile);
            }
        }
        making.fetch_sub(1);
        // It began while a handler was removing the others: it goes too, and the caller fails.
        if (made >= 0 && programEnding())
        {
            ::unlinkat(folder, name.c_str(), makeFolder ? AT_REMOVEDIR : 0);
            ::close(made);
            made = -1;
            failure = ECANCELED;
        }
    }
    if (made < 0)
    {
        entry->state.store(entryFree);
        errno = failure;
        return -1;
    }
    slot = index;
    return made;
}
} // namespace

int makeListedTemporaryIn(int folder, std::string& name, int& slot)
{
    return makeListed(folder, name, slot, false);
}

int makeListedTemporaryFolderIn(int folder, std::string& name, int& slot)
{
    return makeListed(folder, name, slot, true);
}

void unregisterTemporary(int slot)
{
    if (slot < 0)
        return;
    if (Entry* entry = entryAt(slot))
        entry->state.store(entryFree);
}

void removeOpenTemporaries() noexcept
{
    // Bounded: a thread stuck making one (a file system that no longer answers) must not keep the
    // program from ending.
    const timespec pause = {0, 1000000};
    for (int waited = 0; making.load() != 0 && waited < 2000; ++waited)
        nanosleep(&pause, nullptr);
    for (Chunk* chunk = &firstChunk; chunk; chunk = chunk->next.load())
        for (Entry& entry : chunk->entries)
        {
            const int state = entry.state.load();
            if (state == entryListedFile)
                unlinkIfSame(entry.folder, entry.name, entry.made);
            else if (state == entryListedFolder)
                removeTreeAt(entry.folder, entry.name, entry.made);
        }
}
} // namespace wb::platform
