/*
 * Resolves both paths against the file system, then compares the results purely as text.
 */
#include "platform/PathInside.h"

#include <system_error>

namespace fs = std::filesystem;

namespace wb::platform
{
fs::path canonicalRelative(const fs::path& folder, const fs::path& path)
{
    std::error_code ec;
    const fs::path root = fs::weakly_canonical(folder, ec);
    if (ec || root.empty())
        return {};
    const fs::path full = fs::weakly_canonical(path, ec);
    if (ec)
        return {};
    fs::path relative = full.lexically_relative(root);
    // Whole components are compared: under /a/b, /a/bc gives ../bc and is refused, while /a/b/..x
    // gives ..x and passes.
    if (relative.empty() || *relative.begin() == "..")
        return {};
    return relative;
}
} // namespace wb::platform
