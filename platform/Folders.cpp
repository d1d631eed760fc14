#include "platform/Folders.h"

#include "platform/UtfConversion.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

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

// A folder and the setting it came from, for messages.
struct NamedFolder
{
    std::filesystem::path path;
    const char* source;
    std::size_t pickedNames = 0; // its last names that the program picks, not the setting
};

// The XDG base-directory rules ignore a relative folder: it would be a different one in every
// working folder.
const char* absoluteXdgFolder(const char* name)
{
    const char* value = environment(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

// The program's own variables may name a folder relative to the working folder; it is made
// absolute at every call, and the program never changes its working folder, so every part of the
// run and everything it stores names the same folder.
std::filesystem::path fromWorkingFolder(const char* value)
{
    std::error_code ec;
    auto path = std::filesystem::absolute(value, ec);
    return ec ? std::filesystem::path(value) : path;
}

NamedFolder chosenDataFolder()
{
    if (const char* dir = environment("WIREBENCH_DATA_DIR"))
        return {fromWorkingFolder(dir), "WIREBENCH_DATA_DIR"};
    if (const char* xdg = absoluteXdgFolder("XDG_DATA_HOME"))
        return {std::filesystem::path(xdg) / "Wirebench", "XDG_DATA_HOME"};
    return {homeFolder() / ".local" / "share" / "Wirebench", "the home folder"};
}

NamedFolder chosenDocumentsFolder()
{
    if (const char* dir = environment("WIREBENCH_DOCUMENTS_DIR"))
        return {fromWorkingFolder(dir), "WIREBENCH_DOCUMENTS_DIR"};
    if (const char* xdg = absoluteXdgFolder("XDG_DOCUMENTS_DIR"))
        return {xdg, "XDG_DOCUMENTS_DIR"};
    return {homeFolder() / "Documents", "the home folder", 1};
}
} // namespace

std::filesystem::path applicationDataFolder()
{
    return chosenDataFolder().path;
}

std::filesystem::path programDataFolder()
{
    return applicationDataFolder() / "Wirebench";
}

Folder openProgramDataFolder(PathProblem& problem)
{
    // Made only where nothing is, in the one walk: a link of the user's own that leads nowhere stays
    // as it is.
    WalkOptions options(Trust::privateOnly);
    options.makeFolders = true;
    options.madeMode = 0700;
    return Folder::open(programDataFolder(), problem, options);
}

std::filesystem::path documentsFolder()
{
    return chosenDocumentsFolder().path;
}

std::size_t documentsFolderPickedNames()
{
    return chosenDocumentsFolder().pickedNames;
}

const char* whatPickedFolderHolds(const std::filesystem::path& entry)
{
    const std::string name = entry.filename().string();
    const auto endsWith = [&](const std::string& tail)
    { return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0; };
    static const std::pair<const char*, const char*> holders[] = {
        {"Documents", "every document, project, export and skin kept there"},
        {"Wirebench Projects", "every project, export and skin this program keeps there"},
        {"Mac Export", "every AU component, preset and export log exported there"},
        {"JUCE_Export", "every JUCE project exported there"},
        {"VST3 Presets", "every VST3 preset exported there"},
        {"skins", "every skin installed there"},
        {"Prefabs", "every prefab kept there"},
        {"cancellation", "every snapshot written there"},
        {"Contents", "a plug-in's files"},
    };
    for (const auto& [picked, holds] : holders)
        if (name == picked)
            return holds;
    if (endsWith(".vst3"))
        return "a VST3 plug-in";
    if (endsWith(".component"))
        return "an AU plug-in";
    return nullptr;
}

std::string folderNameProblem()
{
    std::vector<std::pair<std::string, NamedFolder>> folders = {
        {"program file", {executablePath(), "/proc/self/exe"}},
        {"application-data folder", chosenDataFolder()},
        {"documents folder", chosenDocumentsFolder()},
    };
    if (environment("WIREBENCH_VST3_DIR"))
        folders.push_back({"VST3 folder", {vst3Folder(), "WIREBENCH_VST3_DIR"}});
    std::string problem;
    for (const auto& [role, folder] : folders)
    {
        const std::string& name = folder.path.native();
        if (isValidUtf8(name))
            continue;
        if (!problem.empty())
            problem += "; ";
        problem +=
            "the " + role + " \"" + escapeInvalidUtf8(name) + "\" (from " + folder.source + ") is not valid UTF-8";
    }
    return problem;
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

std::filesystem::path absoluteName(const std::filesystem::path& path, std::error_code& error)
{
    error.clear();
    if (path.is_absolute())
        return path;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::filesystem::path() : here / path;
}

std::filesystem::path fullName(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path name = absoluteName(path.empty() ? std::filesystem::path(".") : path, error);
    if (error)
        return path;
    name = name.lexically_normal();
    if (!name.has_filename() && name.has_relative_path())
        name = name.parent_path();
    return name;
}
} // namespace wb::platform
