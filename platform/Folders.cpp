#include "platform/Folders.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace wb::platform
{
namespace
{
constexpr const char* selfLink = "/proc/self/exe";

// An empty variable counts as unset, as the XDG rules say.
const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// $HOME, else the password database's entry, else the current folder.
std::filesystem::path homeFolder()
{
    if (const char* home = environment("HOME"))
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir)
        return entry->pw_dir;
    std::error_code ec;
    return std::filesystem::current_path(ec);
}
} // namespace

std::filesystem::path applicationDataFolder()
{
    std::filesystem::path folder;
    if (const char* dir = environment("WIREBENCH_DATA_DIR"))
        folder = dir;
    else if (const char* xdg = environment("XDG_DATA_HOME"))
        folder = std::filesystem::path(xdg) / "Wirebench";
    else
        folder = homeFolder() / ".local" / "share" / "Wirebench";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::filesystem::path documentsFolder()
{
    if (const char* dir = environment("WIREBENCH_DOCUMENTS_DIR"))
        return dir;
    if (const char* xdg = environment("XDG_DOCUMENTS_DIR"))
        return xdg;
    return homeFolder() / "Documents";
}

std::filesystem::path programPathFromLink(const std::filesystem::path& link, std::string& problem)
{
    problem.clear();
    std::error_code ec;
    auto path = std::filesystem::read_symlink(link, ec);
    if (ec)
        problem = link.string() + ": " + ec.message();
    else if (!path.is_absolute())
        problem = link.string() + " does not name an absolute path: " + path.string();
    return problem.empty() ? path : std::filesystem::path();
}

std::filesystem::path executablePath()
{
    std::string problem;
    return programPathFromLink(selfLink, problem);
}

std::string programPathProblem()
{
    std::string problem;
    programPathFromLink(selfLink, problem);
    return problem;
}

std::filesystem::path programFolder()
{
    return executablePath().parent_path();
}

std::filesystem::path vst3Folder()
{
    if (const char* dir = environment("WIREBENCH_VST3_DIR"))
        return dir;
    return programFolder() / "VST3";
}
} // namespace wb::platform
