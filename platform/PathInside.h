#pragma once
// Where a path lies relative to a folder once links are followed: the one check behind every
// "only files inside this folder" rule, so a link never reaches a file elsewhere.

#include <filesystem>

namespace wb::platform
{
// `path` relative to `folder`, both resolved (links followed, missing tails kept as written):
// "." for the folder itself; empty when either cannot be resolved, the folder is empty, or the
// path lies outside the folder.
std::filesystem::path canonicalRelative(const std::filesystem::path& folder, const std::filesystem::path& path);

// True when `path`, links followed, lies strictly inside `folder`.
inline bool liesInside(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    const std::filesystem::path relative = canonicalRelative(folder, path);
    return !relative.empty() && relative != ".";
}
} // namespace wb::platform
