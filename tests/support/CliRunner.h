#pragma once
// Runs the real WirebenchCL binary with its data and documents folders in a
// temporary folder, so tests never touch the user's home.

#include "support/ChildDeadline.h"
#include "support/TempFolder.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace wbtest
{
struct CliResult
{
    // -1 when the run hung past its deadline (the test has then failed already).
    int exitCode = -1;
    std::string out;
    std::string err;
};

class CliRunner
{
public:
    CliRunner();

    // Working folder of the run; documents and data folders live inside it.
    const TempFolder& folder() const { return folder_; }
    std::string dataDir() const { return (folder_ / "data").string(); }
    std::string documentsDir() const { return (folder_ / "documents").string(); }

    // `environment` entries ("NAME=value") are added to the program's environment, each in place of
    // a variable of the same name.
    CliResult run(const std::vector<std::string>& args, const std::string& stdinText = {},
                  const std::vector<std::string>& environment = {}) const;

    // The same run, started: it goes on while the test acts on it (`pid`), and finish() waits for it.
    struct Started
    {
        int pid = -1;
        std::string command; // names the run when it hangs
    };
    Started start(const std::vector<std::string>& args, const std::string& stdinText = {},
                  const std::vector<std::string>& environment = {}) const;
    CliResult finish(const Started& started) const;

    // Runs from now on may write files of at most this many bytes (standard output included): a
    // write past it fails with "File too large", as on a full disk. 0 lifts the limit.
    void limitFileSize(uint64_t bytes) { fileSizeLimit_ = bytes; }
    // Runs from now on may hold at most this many descriptors open at once (the soft limit, as
    // `ulimit -n` sets it); an open past it fails with "Too many open files". 0 lifts the limit.
    void limitOpenFiles(uint64_t descriptors) { openFilesLimit_ = descriptors; }

    // finish() waits this long for runs from now on; a run still going then is killed and fails the
    // test. Raise it for a test that legitimately runs long.
    void setDeadline(std::chrono::milliseconds longest) { deadline_ = longest; }

    // Runs from now on start this copy of the program instead of the built one.
    void useBinary(std::filesystem::path binary) { binary_ = std::move(binary); }

    // Runs from now on run as this user and group, without supplementary groups (a root test's
    // ordinary user, through setpriv). The folders the run writes must let that user in.
    void runAs(uid_t user, gid_t group)
    {
        runAsUser_ = user;
        runAsGroup_ = group;
    }

    // Where standard output of the runs from now on goes: a file the result keeps (the default), the
    // full device (every write fails with "No space left on device"), or nowhere (descriptor 1 closed).
    enum class Output
    {
        captured,
        fullDevice,
        closed,
    };
    void setOutput(Output output) { output_ = output; }

private:
    TempFolder folder_;
    uint64_t fileSizeLimit_ = 0;
    uint64_t openFilesLimit_ = 0;
    Output output_ = Output::captured;
    std::filesystem::path binary_;
    std::chrono::milliseconds deadline_ = defaultChildDeadline;
    uid_t runAsUser_ = static_cast<uid_t>(-1);
    gid_t runAsGroup_ = static_cast<gid_t>(-1);
};

// The environment of a run kept in `folder`: the test's own without its WIREBENCH_ settings and HOME,
// then the data and documents folders and HOME inside `folder`, then `extra` ("NAME=value"), each
// in place of a variable of the same name.
std::vector<std::string> sandboxEnvironment(const std::filesystem::path& folder,
                                            const std::vector<std::string>& extra = {});

// The arguments of a run that renders a 1 kHz tone into the file for that many seconds.
std::vector<std::string> toneRenderArguments(const std::string& file, const std::string& seconds);

// A document of `count` 1 KHz Tone modules: its saved or dumped form outgrows a small file-size limit.
std::string toneDocument(int count);

// A small, complete 16-bit WAVE file of four data bytes: an earlier recording that a failed run must keep.
std::string earlierRecording();

// Runs a shell command in the run's folder and answers its standard output.
std::string captureInFolder(const CliRunner& cli, const std::string& command);

// True when xmllint reads the file as well-formed XML.
bool xmllintAccepts(const std::filesystem::path& file);
} // namespace wbtest
