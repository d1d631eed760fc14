#include "export/DocumentFolder.h"

#include "moduledb/ProgramFolders.h"
#include "platform/PathInside.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The path made absolute against the working folder, without resolving links.
fs::path absoluteForm(const fs::path& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return (ec ? path : absolute).lexically_normal();
}

// `relative` when it names something strictly inside its folder, else empty.
fs::path strictlyInside(const fs::path& relative)
{
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return {};
    return relative;
}

bool isHiddenName(const std::string& name)
{
    return !name.empty() && name.front() == '.' && name != "." && name != "..";
}

bool hasHiddenComponent(const fs::path& relative)
{
    for (const fs::path& part : relative)
        if (isHiddenName(part.string()))
            return true;
    return false;
}
} // namespace

DocumentFolderPlace placeInDocumentFolder(const fs::path& folder, const fs::path& path)
{
    DocumentFolderPlace place;
    if (folder.empty())
        return place;
    const fs::path written = strictlyInside(absoluteForm(path).lexically_relative(absoluteForm(folder)));
    const fs::path resolved = strictlyInside(wb::platform::canonicalRelative(folder, path));
    place.inside = !written.empty() || !resolved.empty();
    place.hidden = hasHiddenComponent(written) || hasHiddenComponent(resolved);
    if (place.inside)
        place.relative = fromFileSystemPath(written.empty() ? resolved : written);
    return place;
}

namespace
{
// As many links as the system itself follows in one path.
constexpr int mostLinks = 40;

// The folders walked so far, each held open; the walk never goes above `floor`.
class FolderWalk
{
public:
    explicit FolderWalk(const fs::path& folder)
    {
        const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor >= 0)
            folders_.push_back(descriptor);
    }
    ~FolderWalk()
    {
        for (int descriptor : folders_)
            ::close(descriptor);
    }
    FolderWalk(const FolderWalk&) = delete;
    FolderWalk& operator=(const FolderWalk&) = delete;

    bool started() const { return !folders_.empty(); }
    int here() const { return folders_.back(); }
    void enter(int descriptor) { folders_.push_back(descriptor); }
    // False at the floor: ".." there would leave the enclosure.
    bool leave()
    {
        if (folders_.size() <= floor_ + 1)
            return false;
        ::close(folders_.back());
        folders_.pop_back();
        return true;
    }
    void backToFloor()
    {
        while (leave())
        {
        }
    }
    void setFloorHere() { floor_ = folders_.size() - 1; }

private:
    std::vector<int> folders_;
    std::size_t floor_ = 0;
};

FolderFile problem(FolderFileProblem kind, int error = 0)
{
    FolderFile result;
    result.problem = kind;
    result.error = error;
    return result;
}

FolderFile failure(int error)
{
    return problem(error == ENOENT || error == ENOTDIR ? FolderFileProblem::missing : FolderFileProblem::unreadable,
                   error);
}

// The components of `path` after `prefix`, when it begins with it; false when it does not.
bool after(const fs::path& path, const fs::path& prefix, std::deque<std::string>& rest)
{
    auto it = path.begin();
    for (const fs::path& part : prefix)
    {
        if (part.empty())
            continue;
        while (it != path.end() && it->empty())
            ++it;
        if (it == path.end() || *it != part)
            return false;
        ++it;
    }
    rest.clear();
    for (; it != path.end(); ++it)
        rest.push_back(it->string());
    return true;
}
} // namespace

FolderFile openInsideFolder(const fs::path& folder, const fs::path& relative, std::size_t enclosureDepth)
{
    FolderWalk walk(folder);
    if (!walk.started())
        return failure(errno);

    std::deque<std::string> rest;
    for (const fs::path& part : relative)
        if (!part.empty() && part != ".")
            rest.push_back(part.string());

    // The enclosure, as written: no link, nothing hidden, no way up.
    fs::path enclosure = folder;
    for (std::size_t i = 0; i < enclosureDepth; ++i)
    {
        if (rest.empty() || rest.front() == "..")
            return problem(FolderFileProblem::outside);
        const std::string name = rest.front();
        rest.pop_front();
        if (isHiddenName(name))
            return problem(FolderFileProblem::hidden);
        const int descriptor = ::openat(walk.here(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0)
        {
            const int error = errno;
            struct stat status = {};
            if (::fstatat(walk.here(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
                return problem(FolderFileProblem::outside); // a link in its place holds nothing
            return failure(error);
        }
        walk.enter(descriptor);
        enclosure /= name;
    }
    walk.setFloorHere();

    int linksLeft = mostLinks;
    while (!rest.empty())
    {
        const std::string name = rest.front();
        rest.pop_front();
        if (name.empty() || name == ".")
            continue;
        if (name == "..")
        {
            if (!walk.leave())
                return problem(FolderFileProblem::outside);
            continue;
        }
        if (isHiddenName(name))
            return problem(FolderFileProblem::hidden);
        const bool last = rest.empty();
        struct stat status = {};
        if (::fstatat(walk.here(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return failure(errno);
        if (S_ISLNK(status.st_mode))
        {
            if (--linksLeft < 0)
                return problem(FolderFileProblem::unreadable, ELOOP);
            std::string text(4096, '\0');
            const ssize_t length = ::readlinkat(walk.here(), name.c_str(), text.data(), text.size());
            if (length < 0)
            {
                if (errno == EINVAL) // no longer a link: looked at again
                {
                    rest.push_front(name);
                    continue;
                }
                return failure(errno);
            }
            if (length == 0 || static_cast<std::size_t>(length) >= text.size())
                return problem(FolderFileProblem::unreadable, length == 0 ? ENOENT : ENAMETOOLONG);
            text.resize(static_cast<std::size_t>(length));
            const fs::path target = text;
            std::deque<std::string> parts;
            if (target.is_absolute())
            {
                // Only a link to the enclosure by its own path stays inside; the rest is walked
                // from the enclosure's descriptor, never by that path.
                std::error_code ec;
                const fs::path canonical = fs::weakly_canonical(enclosure, ec);
                if (!after(target, absoluteForm(enclosure), parts) && (ec || !after(target, canonical, parts)))
                    return problem(FolderFileProblem::outside);
                walk.backToFloor();
            }
            else
                for (const fs::path& part : target)
                    parts.push_back(part.string());
            rest.insert(rest.begin(), parts.begin(), parts.end());
            continue;
        }
        if (!last)
        {
            if (!S_ISDIR(status.st_mode))
                return problem(FolderFileProblem::missing, ENOTDIR);
            const int descriptor = ::openat(walk.here(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (descriptor < 0)
            {
                if ((errno == ELOOP || errno == ENOTDIR) && --linksLeft >= 0) // swapped meanwhile
                {
                    rest.push_front(name);
                    continue;
                }
                return failure(errno);
            }
            walk.enter(descriptor);
            continue;
        }
        if (!S_ISREG(status.st_mode))
            return problem(FolderFileProblem::notRegular);
        // Without waiting: a FIFO swapped in meanwhile is seen below, not waited on.
        const int descriptor =
            ::openat(walk.here(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (descriptor < 0)
        {
            if (errno == ELOOP && --linksLeft >= 0) // swapped for a link meanwhile
            {
                rest.push_front(name);
                continue;
            }
            return failure(errno);
        }
        auto file = std::make_shared<const OpenedFile>(descriptor);
        if (::fstat(descriptor, &status) != 0)
            return failure(errno);
        if (!S_ISREG(status.st_mode))
            return problem(FolderFileProblem::notRegular);
        FolderFile opened;
        opened.file = std::move(file);
        return opened;
    }
    return problem(FolderFileProblem::notRegular); // the path names the folder itself
}
