#include "platform/TreeCopy.h"

#include "platform/AccessLists.h"
#include "platform/Descriptor.h"
#include "platform/EntryIdentity.h"
#include "platform/FileSystemCalls.h"
#include "platform/Folder.h"
#include "platform/FolderOwner.h"
#include "platform/LinkRule.h"
#include "platform/UtfConversion.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace wb::platform
{
namespace
{
constexpr int readFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;

// A copy made in `folder` gets what `cp` gives it: the folder's default ACL under the source's
// permission bits, else those bits less the umask. False with errno set.
bool giveCopyAccess(int made, int folder, mode_t sourceMode)
{
    const int error = giveMadeEntryAccess(made, folder, sourceMode & 0777);
    errno = error;
    return error == 0;
}

class TreeCopier
{
public:
    TreeCopier(const fs::path& source, const fs::path& destination, const TreeCopyOptions& options)
        : source_(source), destination_(destination), options_(options)
    {
    }

    // Into a folder held open, from a folder held open.
    TreeCopyResult run(int from, int to)
    {
        copyFolder(from, to, {}, 0);
        return result_;
    }

    // The file `name` of `fromFolder` as the new file `name` of `toFolder`. False with result_ set;
    // `exists` is set instead when the destination was there already (nothing written).
    bool copyFile(int fromFolder, int toFolder, const std::string& name, const fs::path& relative, bool& exists)
    {
        exists = false;
        Descriptor from(::openat(fromFolder, name.c_str(), readFlags | O_NONBLOCK));
        if (from.get() < 0)
            return failAt(source_ / relative);
        struct stat status = {};
        if (::fstat(from.get(), &status) != 0)
            return failAt(source_ / relative);
        if (!S_ISREG(status.st_mode))
            return failAt(source_ / relative, EINVAL);
        if (passedAsStrangers(fromFolder, status, relative))
            return true;
        Descriptor to(
            ::openat(toFolder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
        if (to.get() < 0)
        {
            if (errno == EEXIST)
            {
                exists = true;
                return false;
            }
            return failAt(destination_ / relative);
        }
        struct stat made = {};
        if (::fstat(to.get(), &made) != 0)
        {
            const int failure = errno;
            ::unlinkat(toFolder, name.c_str(), 0); // made a moment ago, and nothing else to tell it by
            return failAt(destination_ / relative, failure);
        }
        if (options_.handOver)
            if (const int error = handOverMade(toFolder, to.get()); error != 0)
            {
                unlinkIfSame(toFolder, name.c_str(), made);
                return failAt(destination_ / relative, error);
            }
        const int readError = pour(from.get(), to.get());
        const int writeError = readError == 0 ? errno : 0;
        const bool written = readError == 0 && writeError == 0 && giveCopyAccess(to.get(), toFolder, modeOf(status)) &&
                             ::close(to.release()) == 0;
        if (written)
            return true;
        const int failure = readError != 0 ? readError : (errno != 0 ? errno : EIO);
        unlinkIfSame(toFolder, name.c_str(), made); // no half copy stays
        return failAt(readError != 0 ? source_ / relative : destination_ / relative, failure);
    }

private:
    // The bits a copy of `source` asks for.
    mode_t modeOf(const struct stat& source) const
    {
        if (options_.asMadeThere)
            return S_ISDIR(source.st_mode) ? 0777 : 0666;
        return source.st_mode;
    }

    bool failAt(const fs::path& where, int error = errno)
    {
        result_.error = error != 0 ? error : EIO;
        result_.failed = where;
        return false;
    }

    // Whether the entry opened (status `entry`) in the source folder open as `folder` is a
    // stranger's there, told when it is: the caller neither copies it nor goes into it.
    bool passedAsStrangers(int folder, const struct stat& entry, const fs::path& relative) const
    {
        if (!options_.strangers || entry.st_uid == ::geteuid() || entry.st_uid == 0)
            return false;
        struct stat holder = {};
        if (::fstat(folder, &holder) != 0 || !strangersEntry(folder, holder, entry))
            return false;
        options_.strangers(source_ / relative, holder, entry);
        return true;
    }

    void passOver(const fs::path& relative, PassedOver why) const
    {
        if (options_.passedOver)
            options_.passedOver(why == PassedOver::linkInTheWay || why == PassedOver::kindInTheWay
                                    ? destination_ / relative
                                    : source_ / relative,
                                why);
    }

    // Copies what can be read of `from` into `to`: 0, or the errno value of a failed read. A failed
    // write leaves errno set and answers 0.
    static int pour(int from, int to)
    {
        const std::unique_ptr<char[]> buffer(new char[1 << 16]);
        for (;;)
        {
            const ssize_t got = ::read(from, buffer.get(), 1 << 16);
            if (got == 0)
            {
                errno = 0;
                return 0;
            }
            if (got < 0)
            {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            for (ssize_t done = 0; done < got;)
            {
                const ssize_t wrote = ::write(to, buffer.get() + done, static_cast<size_t>(got - done));
                if (wrote < 0 && errno == EINTR)
                    continue;
                if (wrote <= 0)
                {
                    if (wrote == 0)
                        errno = EIO;
                    return 0;
                }
                done += wrote;
            }
        }
    }

    // What is at `name` in the destination folder, when something is in the way.
    void inTheWay(int toFolder, const std::string& name, const fs::path& relative, bool wantFolder)
    {
        struct stat there = {};
        if (::fstatat(toFolder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(there.st_mode))
            passOver(relative, PassedOver::linkInTheWay);
        else if (S_ISDIR(there.st_mode) != wantFolder)
            passOver(relative, PassedOver::kindInTheWay);
    }

    bool copyEntry(int fromFolder, int toFolder, const std::string& name, const fs::path& relative, int depth)
    {
        if (!isValidUtf8(name))
        {
            passOver(relative, PassedOver::nameNotUtf8);
            return true;
        }
        struct stat status = {};
        if (::fstatat(fromFolder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? true : failAt(source_ / relative); // gone meanwhile
        if (S_ISDIR(status.st_mode))
            return copySubfolder(fromFolder, toFolder, name, relative, depth);
        if (S_ISLNK(status.st_mode))
            return copyLink(fromFolder, toFolder, name, relative);
        if (!S_ISREG(status.st_mode))
        {
            passOver(relative, PassedOver::specialFile);
            return true;
        }
        bool exists = false;
        if (copyFile(fromFolder, toFolder, name, relative, exists))
            return true;
        if (!exists)
        {
            // Swapped for a link or a FIFO since it was looked at: passed over like one.
            if (const int error = result_.error; error == ELOOP || error == EINVAL)
            {
                result_ = {};
                passOver(relative, error == ELOOP ? PassedOver::link : PassedOver::specialFile);
                return true;
            }
            return false;
        }
        struct stat there = {};
        const bool keptFile =
            ::fstatat(toFolder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(there.st_mode);
        if (keptFile && options_.keepExisting)
            return true;
        if (!keptFile)
        {
            inTheWay(toFolder, name, relative, false);
            if (options_.keepExisting)
                return true;
        }
        return failAt(destination_ / relative, EEXIST);
    }

    bool copyLink(int fromFolder, int toFolder, const std::string& name, const fs::path& relative)
    {
        if (!options_.copyLinks)
        {
            passOver(relative, PassedOver::link);
            return true;
        }
        // The link itself, held: the text copied is the text of the entry looked at.
        const Descriptor link(::openat(fromFolder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat looked = {};
        if (!link.valid() || ::fstat(link.get(), &looked) != 0)
            return errno == ENOENT ? true : failAt(source_ / relative); // gone meanwhile
        if (!S_ISLNK(looked.st_mode))
            return failAt(source_ / relative, EINVAL); // swapped meanwhile for what is no link
        if (passedAsStrangers(fromFolder, looked, relative))
            return true;
        std::string text;
        if (!readLinkText(link.get(), text))
            return failAt(source_ / relative);
        if (::symlinkat(text.c_str(), toFolder, name.c_str()) == 0)
        {
            if (!options_.handOver)
                return true;
            // The link itself, opened without following it.
            const Descriptor made(::openat(toFolder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
            struct stat status = {};
            if (!made.valid() || ::fstat(made.get(), &status) != 0)
                return failAt(destination_ / relative);
            // Swapped meanwhile for what this run did not make: left as it is.
            const int error = S_ISLNK(status.st_mode) ? handOverMade(toFolder, made.get()) : 0;
            return error == 0 || failAt(destination_ / relative, error);
        }
        if (errno == EEXIST && options_.keepExisting)
            return true;
        return failAt(destination_ / relative);
    }

    bool copySubfolder(int fromFolder, int toFolder, const std::string& name, const fs::path& relative, int depth)
    {
        if (depth >= deepestCopy)
        {
            passOver(relative, PassedOver::tooDeep);
            return true;
        }
        Descriptor from(::openat(fromFolder, name.c_str(), readFlags | O_DIRECTORY));
        if (from.get() < 0)
        {
            if (errno == ELOOP || errno == ENOTDIR) // swapped meanwhile
            {
                passOver(relative, errno == ELOOP ? PassedOver::link : PassedOver::specialFile);
                return true;
            }
            return failAt(source_ / relative);
        }
        // The copy takes the mode of the folder opened, whatever was looked at by its name.
        struct stat status = {};
        if (::fstat(from.get(), &status) != 0)
            return failAt(source_ / relative);
        if (passedAsStrangers(fromFolder, status, relative))
            return true;
        const bool made = ::mkdirat(toFolder, name.c_str(), 0700) == 0;
        if (!made && errno != EEXIST)
            return failAt(destination_ / relative);
        Descriptor to(::openat(toFolder, name.c_str(), readFlags | O_DIRECTORY));
        if (to.get() < 0)
        {
            if (!made && (errno == ELOOP || errno == ENOTDIR))
            {
                inTheWay(toFolder, name, relative, true);
                if (options_.keepExisting)
                    return true;
                errno = EEXIST;
            }
            return failAt(destination_ / relative);
        }
        if (!made && !options_.keepExisting)
            return failAt(destination_ / relative, EEXIST);
        if (made && options_.handOver)
            if (const int error = handOverMade(toFolder, to.get()); error != 0)
                return failAt(destination_ / relative, error);
        if (!copyFolder(from.get(), to.get(), relative, depth + 1))
            return false;
        if (made && !giveCopyAccess(to.get(), toFolder, modeOf(status)))
            return failAt(destination_ / relative);
        return true;
    }

    bool copyFolder(int from, int to, const fs::path& relative, int depth)
    {
        // Sorted, so a copy always goes in the same order.
        std::vector<std::string> names;
        if (const int error = listFolder(from, names); error != 0)
            return failAt(source_ / relative, error);
        for (const std::string& name : names)
            if (!copyEntry(from, to, name, relative / name, depth))
                return false;
        return true;
    }

    fs::path source_;
    fs::path destination_;
    const TreeCopyOptions& options_;
    TreeCopyResult result_;
};
} // namespace

TreeCopyResult copyTree(const Folder& source, const Folder& destination, const TreeCopyOptions& options)
{
    if (!source.valid() || !destination.valid())
        return {EBADF, source.valid() ? destination.path() : source.path()};
    return TreeCopier(source.path(), destination.path(), options).run(source.descriptor(), destination.descriptor());
}

const char* describe(PassedOver why)
{
    switch (why)
    {
    case PassedOver::link:
        return "a symbolic link";
    case PassedOver::specialFile:
        return "not a regular file or folder";
    case PassedOver::nameNotUtf8:
        return "a name that is not valid UTF-8";
    case PassedOver::linkInTheWay:
        return "a symbolic link is in the way";
    case PassedOver::kindInTheWay:
        return "a file or folder of another kind is in the way";
    case PassedOver::tooDeep:
        return "folders nested too deep";
    }
    return "";
}
} // namespace wb::platform
