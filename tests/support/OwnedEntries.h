#pragma once
// Files, folders and links of other owners, made by a root test: each answers whether it was made
// as asked (the owner's group is the number of the owner).

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace wbtest
{
inline bool giveTo(const std::filesystem::path& path, uid_t owner)
{
    return ::lchown(path.c_str(), owner, owner) == 0;
}

inline bool linkOwnedBy(uid_t owner, const std::string& text, const std::filesystem::path& link)
{
    return ::symlink(text.c_str(), link.c_str()) == 0 && giveTo(link, owner);
}

inline bool folderOwnedBy(uid_t owner, const std::filesystem::path& path, mode_t mode = 0755)
{
    return ::mkdir(path.c_str(), mode) == 0 && giveTo(path, owner) && ::chmod(path.c_str(), mode) == 0;
}

inline bool fileOwnedBy(uid_t owner, const std::filesystem::path& path, const std::string& bytes, mode_t mode = 0644)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    std::fputs(bytes.c_str(), file);
    std::fclose(file);
    return giveTo(path, owner) && ::chmod(path.c_str(), mode) == 0;
}
} // namespace wbtest
