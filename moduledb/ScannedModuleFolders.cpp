#include "moduledb/ScannedModuleFolders.h"

#include "moduledb/ProgramFolders.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace
{
struct Folders
{
    std::mutex mutex;
    std::vector<std::filesystem::path> list;
};

Folders& folders()
{
    static Folders instance;
    return instance;
}

// Absolute, with "." and ".." and every symbolic link of the part that exists resolved, no
// trailing separator; empty on failure. Comparing resolved paths keeps a link inside a module
// folder from loading a library that lies elsewhere.
std::filesystem::path normalised(const std::wstring& text)
{
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(toFileSystemPath(text), ec);
    if (ec)
        return {};
    auto path = std::filesystem::weakly_canonical(absolute, ec);
    if (ec)
        return {};
    if (!path.has_filename() && path.has_relative_path())
        path = path.parent_path();
    return path;
}

bool contains(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    auto inner = path.begin();
    for (auto part = folder.begin(); part != folder.end(); ++part, ++inner)
        if (inner == path.end() || *inner != *part)
            return false;
    return true;
}
} // namespace

void addScannedModuleFolder(const std::wstring& folder)
{
    if (folder.empty())
        return;
    auto path = normalised(folder);
    if (path.empty())
        return;
    auto& all = folders();
    std::lock_guard lock(all.mutex);
    if (std::find(all.list.begin(), all.list.end(), path) == all.list.end())
        all.list.push_back(std::move(path));
}

void clearScannedModuleFolders()
{
    auto& all = folders();
    std::lock_guard lock(all.mutex);
    all.list.clear();
}

bool isInsideScannedModuleFolder(const std::wstring& path)
{
    if (path.empty())
        return false;
    const auto candidate = normalised(path);
    if (candidate.empty())
        return false;
    auto& all = folders();
    std::lock_guard lock(all.mutex);
    return std::any_of(all.list.begin(), all.list.end(),
                       [&](const std::filesystem::path& folder) { return contains(folder, candidate); });
}
