#pragma once
#include <filesystem>
#include <set>
#include <string>

namespace wbtest
{
// A fresh folder under the system temp folder, removed with everything in it.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    void write(const std::string& name, const std::string& contents) const;
    std::string read(const std::string& name) const;

private:
    std::filesystem::path path_;
};

// The names of the entries directly in `folder`.
std::set<std::string> namesIn(const std::filesystem::path& folder);
} // namespace wbtest
