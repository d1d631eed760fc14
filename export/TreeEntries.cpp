/*
 * Turns a folder tree into a flat, sorted list of entries, each marked as a stranger's or not.
 * listTreeEntries clears the caller's results and starts Walk at the open top folder; Walk::folder
 * then calls itself for subfolders, looking names up in the open parent folder instead of by full
 * path. The first error that is not tolerated ends the whole walk and leaves its number and path
 * with the caller.
 */
#include "export/TreeEntries.h"

#include "platform/Descriptor.h"
#include "platform/LinkRule.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Deeper than any folder a build takes its files from; a tree past it is not walked to its end.
constexpr int deepestFolder = 256;

// Refers to the caller's list and error fields, so each level of the recursion appends to the same
// list.
struct Walk
{
    std::vector<TreeEntry>& entries;
    int& error;
    fs::path& failed;
    const fs::path& top;

    // The result is always false, so a caller can record the error and stop in one return
    // statement.
    bool fail(int errorNumber, const fs::path& at)
    {
        error = errorNumber;
        failed = top / at;
        return false;
    }

    bool folder(int held, const fs::path& below, int depth)
    {
        struct stat holder = {};
        if (::fstat(held, &holder) != 0)
            return fail(errno, below);
        std::vector<std::string> names;
        // A folder that may not be read counts as empty: EACCES gives true and the walk goes on
        // with its siblings.
        if (const int listed = wb::platform::listFolder(held, names); listed != 0)
            return listed == EACCES || fail(listed, below);
        for (const std::string& name : names)
        {
            TreeEntry entry;
            entry.relative = below / name;
            entry.holder = holder;
            if (::fstatat(held, name.c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) != 0)
            {
                if (errno == ENOENT) // gone meanwhile
                    continue;
                return fail(errno, entry.relative);
            }
            if (!S_ISDIR(entry.status.st_mode))
            {
                entry.strangers = wb::platform::strangersEntry(held, holder, entry.status);
                entries.push_back(std::move(entry));
                continue;
            }
            // The folder as opened is the one judged and entered: a link put in its place
            // meanwhile is not followed.
            const wb::platform::Descriptor opened(
                ::openat(held, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            const int openError = opened.valid() ? 0 : errno;
            if (openError == ENOENT)
                continue;
            if (openError == ELOOP || openError == ENOTDIR)
            {
                // No folder any more: the entry there now is judged as it is.
                if (::fstatat(held, name.c_str(), &entry.status, AT_SYMLINK_NOFOLLOW) != 0)
                {
                    if (errno == ENOENT)
                        continue;
                    return fail(errno, entry.relative);
                }
                entry.strangers = wb::platform::strangersEntry(held, holder, entry.status);
                entries.push_back(std::move(entry));
                continue;
            }
            // EACCES passes: the folder is still listed, with the status read by name, but not
            // entered.
            if (openError != 0 && openError != EACCES)
                return fail(openError, entry.relative);
            if (opened.valid() && ::fstat(opened.get(), &entry.status) != 0)
                return fail(errno, entry.relative);
            entry.strangers = wb::platform::strangersEntry(held, holder, entry.status);
            const bool enter = opened.valid() && !entry.strangers;
            // Copied rather than moved, because entry.relative is still needed for the descent.
            entries.push_back(entry);
            if (!enter)
                continue;
            // The top has depth 0, so a folder at depth 256 is still listed, but a subfolder that
            // could be entered from it ends the walk.
            if (depth >= deepestFolder)
                return fail(ELOOP, entry.relative);
            if (!folder(opened.get(), entry.relative, depth + 1))
                return false;
        }
        return true;
    }
};
} // namespace

bool listTreeEntries(const wb::platform::Folder& tree, std::vector<TreeEntry>& entries, int& error, fs::path& failed)
{
    entries.clear();
    error = 0;
    failed.clear();
    Walk walk{entries, error, failed, tree.path()};
    // After a failure the entries gathered so far stay in the list, unsorted.
    if (!walk.folder(tree.descriptor(), {}, 0))
        return false;
    std::sort(entries.begin(), entries.end(),
              [](const TreeEntry& a, const TreeEntry& b) { return a.relative.native() < b.relative.native(); });
    return true;
}
