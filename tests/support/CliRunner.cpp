/*
 * Starts the command-line program inside a private folder and turns its end into an exit code and
 * the captured text. run() is start() followed by finish(), and the two share the files .stdin,
 * .stdout and .stderr in that folder, so one run must be finished before the same runner starts
 * another. Resource limits are set on the test process just for the spawn, inherited by the child
 * and then taken back. The free functions supply environments, arguments and sample files, and run
 * helper commands through runProcess().
 */
#include "support/CliRunner.h"

#include "support/ProcessRun.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace wbtest
{
CliRunner::CliRunner()
{
    std::filesystem::create_directories(folder_ / "data");
    std::filesystem::create_directories(folder_ / "documents");
}

CliResult CliRunner::run(const std::vector<std::string>& args, const std::string& stdinText,
                         const std::vector<std::string>& environment) const
{
    return finish(start(args, stdinText, environment));
}

CliRunner::Started CliRunner::start(const std::vector<std::string>& args, const std::string& stdinText,
                                    const std::vector<std::string>& environment) const
{
    const std::string inPath = (folder_ / ".stdin").string();
    const std::string outPath = (folder_ / ".stdout").string();
    const std::string errPath = (folder_ / ".stderr").string();
    // Input comes from a file rather than a pipe, so a program that never reads it cannot block
    // the test, and one that does meets an end of file.
    folder_.write(".stdin", stdinText);

    std::vector<std::string> argStore;
    // A user of -1 means that none was set. Otherwise setpriv becomes the program started and the
    // real one its argument; it replaces itself by exec, so the pid stays that of the run. Its
    // path is absolute because posix_spawn does not search PATH.
    if (runAsUser_ != static_cast<uid_t>(-1))
        argStore.insert(argStore.end(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(runAsUser_),
                                         "--regid=" + std::to_string(runAsGroup_), "--clear-groups"});
    argStore.push_back(binary_.empty() ? std::string(WB_CLI_BINARY) : binary_.string());
    argStore.insert(argStore.end(), args.begin(), args.end());
    // posix_spawn works on raw pointers, so the strings stay in argStore, which must not change
    // before the spawn. The same holds for envStore.
    const std::vector<char*> argv = spawnList(argStore);

    std::vector<std::string> envStore = sandboxEnvironment(folder_.path(), environment);
    const std::vector<char*> envp = spawnList(envStore);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, inPath.c_str(), O_RDONLY, 0);
    // Emptied for every kind of output: finish() reads this file regardless, and would otherwise
    // show the text of an earlier run when nothing is captured.
    folder_.write(".stdout", "");
    if (output_ == Output::captured)
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    else if (output_ == Output::fullDevice)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    else
        posix_spawn_file_actions_addclose(&actions, 1);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the order they were added, so the child changes folder only after its
    // files are open.
    posix_spawn_file_actions_addchdir_np(&actions, folder_.path().c_str());

    // The child inherits the limits, and the ignored signal that would otherwise end it at the file-size limit.
    rlimit savedLimit{};
    getrlimit(RLIMIT_FSIZE, &savedLimit);
    struct sigaction savedSignal = {};
    if (fileSizeLimit_ != 0)
    {
        rlimit limit = savedLimit;
        // Only the soft limit drops. The hard one stays, so a test process without privileges can
        // raise the soft limit again afterwards.
        limit.rlim_cur = static_cast<rlim_t>(fileSizeLimit_);
        setrlimit(RLIMIT_FSIZE, &limit);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &savedSignal);
    }
    rlimit savedOpenFiles{};
    getrlimit(RLIMIT_NOFILE, &savedOpenFiles);
    if (openFilesLimit_ != 0)
    {
        rlimit limit = savedOpenFiles;
        limit.rlim_cur = static_cast<rlim_t>(openFilesLimit_);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child took its own copy of the limits when it was created, so they can go back at once.
    // This happens before rc is checked, so that the exception below does not leave the test
    // process limited.
    if (fileSizeLimit_ != 0)
    {
        setrlimit(RLIMIT_FSIZE, &savedLimit);
        sigaction(SIGXFSZ, &savedSignal, nullptr);
    }
    if (openFilesLimit_ != 0)
        setrlimit(RLIMIT_NOFILE, &savedOpenFiles);
    // posix_spawn returns its error number instead of setting errno. The name shown is setpriv
    // when another user was set.
    if (rc != 0)
        throw std::runtime_error("cannot start " + argStore[0]);
    return Started{pid, commandLine(argStore)};
}

CliResult CliRunner::finish(const Started& started) const
{
    // The deadline counts from this call, not from start(), so time the test spends in between is
    // not charged to the run.
    const std::optional<int> status = waitWithin(started.pid, deadline_, "the run `" + started.command + "`");
    CliResult result;
    // Without a status the code stays -1. A run ended by a signal gets 128 plus its number, as in
    // a shell: SIGKILL, 9, gives 137.
    if (status)
        result.exitCode = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    result.out = folder_.read(".stdout");
    result.err = folder_.read(".stderr");
    return result;
}

std::vector<std::string> sandboxEnvironment(const std::filesystem::path& folder, const std::vector<std::string>& extra)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
    {
        const std::string entry = *e;
        // rfind with position 0 tests for a prefix. The "=" belongs to it, so that a variable such
        // as HOMEPAGE survives.
        if (entry.rfind("WIREBENCH_", 0) != 0 && entry.rfind("HOME=", 0) != 0)
            environment.push_back(entry);
    }
    environment.push_back("WIREBENCH_DATA_DIR=" + (folder / "data").string());
    environment.push_back("WIREBENCH_DOCUMENTS_DIR=" + (folder / "documents").string());
    environment.push_back("HOME=" + folder.string());
    // The first of two entries of one name is the one a program reads.
    for (const std::string& entry : extra)
    {
        // The name keeps its "=", so "A=1" replaces "A=0" but leaves "AB=2" alone. An entry must
        // contain one: otherwise npos + 1 is 0 and the empty name matches every variable. Since
        // extra comes last, it can also replace the folders set above, and its later entries win
        // over earlier ones.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(environment, [&name](const std::string& e) { return e.rfind(name, 0) == 0; });
        environment.push_back(entry);
    }
    return environment;
}

std::vector<std::string> toneRenderArguments(const std::string& file, const std::string& seconds)
{
    // --as names the new module t, and $t in --from refers back to that name. No shell sees these
    // arguments, so the $ and the spaces need no quoting.
    return {"--new",          "--add-module", "1 KHz Tone", "0,0",           "--as",       "t",
            "--render-audio", file,           "--from",     "$t:Signal Out", "--duration", seconds};
}

std::string toneDocument(int count)
{
    std::string modules;
    // Handles count up from 100, which keeps them distinct and clear of the container's 1. Each
    // module adds about 40 bytes, so 1000 of them make some 40 KB.
    for (int i = 0; i < count; ++i)
        modules += R"(<module type="1 KHz Tone" handle=")" + std::to_string(100 + i) + R"("/>)";
    return R"(<Document file_format="150000"><master_container type="Container" handle="1"><modules>)" + modules +
           "</modules><lines/></master_container></Document>";
}

std::string earlierRecording()
{
    std::string bytes = "RIFF";
    const unsigned char rest[] = {40, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',  ' ', 16, 0, 0,
                                  0,  1, 0,   1,   0,   0x44, 0xac, 0,   0,   0x88, 0x58, 1,   0,  2, 0,
                                  16, 0, 'd', 'a', 't', 'a',  4,    0,   0,   0,    1,    2,   3,  4};
    // The length is given because the array contains zero bytes, at which a C string would end.
    bytes.append(reinterpret_cast<const char*>(rest), sizeof(rest));
    return bytes;
}

std::string captureInFolder(const CliRunner& cli, const std::string& command)
{
    // Through runProcess rather than a pipe read to its end: that waits only so long.
    const std::string full = "cd '" + cli.folder().path().string() + "' && " + command;
    const ProcessResult result = runProcess({"/bin/sh", "-c", full});
    // Errors go to the test's log, since the exit code is dropped and a failed command would
    // otherwise show only in its output.
    std::cerr << result.err;
    return result.out;
}

bool xmllintAccepts(const std::filesystem::path& file)
{
    return runProcess({"xmllint", "--noout", file.string()}).exitCode == 0;
}
} // namespace wbtest
