/*
 * Runs a command to its end with its output caught in files of a temporary folder, and on top of
 * that asks a Python script about PNG files. A run spawns the program in a process group of its
 * own, waits for it within a deadline and only then reads the two files back. A non-zero exit code
 * is handed to the caller of a plain run, but becomes an exception in the PNG helpers.
 */
#include "support/ProcessRun.h"

#include "support/TempFolder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace wbtest
{
// The pointers lead into `strings`, which must outlive the list and stay unchanged while it is
// used. The null at the end is what exec-style calls stop at.
std::vector<char*> spawnList(std::vector<std::string>& strings)
{
    std::vector<char*> list;
    list.reserve(strings.size() + 1);
    for (auto& s : strings)
        list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                         std::chrono::milliseconds deadline)
{
    const TempFolder folder;
    const std::string outPath = (folder / "out").string();
    const std::string errPath = (folder / "err").string();

    std::vector<std::string> args = argv;
    const std::vector<char*> argp = spawnList(args);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        bool replaced = false;
        // Names are compared up to and including the `=`: an extra `LANG=C` drops an inherited
        // `LANG=de`, since both cut to `LANG=`.
        for (const auto& extra : extraEnvironment)
            replaced = replaced || entry.substr(0, entry.find('=') + 1) == extra.substr(0, extra.find('=') + 1);
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), extraEnvironment.begin(), extraEnvironment.end());
    const std::vector<char*> envp = spawnList(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Files, not pipes: nobody reads while the child runs, and a full pipe would block it until
    // the deadline.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A group of its own, so that a hung tool is killed with the compilers or shells it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argp[0], &actions, &attributes, argp.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + argv.at(0));
    const std::optional<int> status = waitWithin(pid, deadline, "`" + commandLine(argv) + "`", true);
    ProcessResult result;
    // A death by signal is told as a shell tells it: SIGKILL (9) gives 137.
    if (status)
        result.exitCode = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    result.out = folder.read("out");
    result.err = folder.read("err");
    return result;
}

std::vector<std::string> pngTool(const std::vector<std::string>& arguments)
{
    // Debian's own interpreter: a version manager's shim on PATH can take seconds to start.
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    std::vector<std::string> argv{python, std::string(WB_TEST_DATA_DIR) + "/../support/png_tool.py"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const ProcessResult result = runProcess(argv);
    if (result.exitCode != 0)
        throw std::runtime_error("png_tool.py failed: " + result.err);
    std::vector<std::string> lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<int> pngPixel(const std::string& file, const std::string& point)
{
    const auto lines = pngTool({"pixels", file, point});
    // A value the line lacks stays -1: `255 0 0` gives 255, 0, 0, -1.
    std::vector<int> p(4, -1);
    if (!lines.empty())
    {
        std::istringstream in(lines.front());
        in >> p[0] >> p[1] >> p[2] >> p[3];
    }
    return p;
}
} // namespace wbtest
