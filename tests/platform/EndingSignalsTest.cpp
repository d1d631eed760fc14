// The signals that end the program, in a child process with the program's handler: the open
// temporaries go first and the signal still ends it; during a render the first SIGINT or SIGTERM
// only asks a stop; while files are put in place every such signal waits until they are there.

#include "platform/ProcessSignals.h"
#include "platform/ReplacingFile.h"
#include "platform/StopRequest.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace wbtest;
namespace fs = std::filesystem;

namespace
{
struct ChildEnd
{
    int exitCode = -1; // when it exited
    int signal = 0;    // when a signal ended it
};

// Runs `body` in a child process; it answers its exit code (0 when every check in it held).
template <class Body> ChildEnd inChild(Body body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        int code = 90;
        try
        {
            code = body();
        }
        catch (...)
        {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildEnd end;
    if (WIFEXITED(status))
        end.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    return end;
}

// An unfinished file that is to replace a.wav, as a render leaves it while it writes.
bool openTemporary(wb::platform::ReplacingFile& file, const TempFolder& folder)
{
    return file.open(folder / "a.wav") && std::fputs("unfinished", file.stream()) >= 0 &&
           std::fflush(file.stream()) == 0;
}
} // namespace

TEST(EndingSignals, EndTheProgramAsTheirDefaultActionDoesAfterRemovingTheTemporaries)
{
    const struct
    {
        int signal;
        bool render;     // a render is under way
        bool fromWriter; // the signal comes from a write to a pipe nobody reads, on another thread
    } cases[] = {
        {SIGHUP, false, false},  {SIGHUP, true, false},    {SIGINT, false, false},  {SIGTERM, false, false},
        {SIGPIPE, false, false}, {SIGPIPE, true, true},    {SIGUSR1, false, false}, {SIGALRM, false, false},
        {SIGXFSZ, false, false}, {SIGRTMIN, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.render ? ", during a render" : "") +
                     (c.fromWriter ? ", from a writing thread" : ""));
        TempFolder folder;
        folder.write("a.wav", "earlier");
        const ChildEnd end = inChild(
            [&]
            {
                wb::platform::installEndingSignalHandlers();
                wb::platform::setRenderUnderway(c.render);
                wb::platform::ReplacingFile file;
                if (!openTemporary(file, folder) || namesIn(folder.path()).size() != 2)
                    return 2;
                if (!c.fromWriter)
                {
                    ::raise(c.signal);
                    return 3;
                }
                int ends[2];
                if (::pipe(ends) != 0)
                    return 4;
                ::close(ends[0]);
                std::thread writer([&ends] { (void)::write(ends[1], "x", 1); });
                writer.join();
                return 5;
            });
        EXPECT_EQ(end.signal, c.signal) << "exit code " << end.exitCode;
        EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"a.wav"});
        EXPECT_EQ(fileBytes(folder / "a.wav"), "earlier");
    }
}

TEST(EndingSignals, DuringARenderTheFirstStopSignalAsksAStopAndTheSecondEndsTheProgram)
{
    for (const int first : {SIGINT, SIGTERM})
    {
        SCOPED_TRACE(strsignal(first));
        TempFolder folder;
        const ChildEnd end = inChild(
            [&]
            {
                wb::platform::installEndingSignalHandlers();
                wb::platform::clearStopRequest();
                wb::platform::setRenderUnderway(true);
                wb::platform::ReplacingFile file;
                if (!openTemporary(file, folder))
                    return 2;
                ::raise(first);
                if (!wb::platform::stopRequested() || wb::platform::stopSignal() != first)
                    return 3;
                // The recordings decide against it: they are thrown away.
                if (wb::platform::beginReplacing())
                    return 4;
                ::raise(SIGTERM);
                return 5;
            });
        EXPECT_EQ(end.signal, SIGTERM) << "exit code " << end.exitCode;
        EXPECT_TRUE(namesIn(folder.path()).empty());
    }
}

TEST(EndingSignals, ASignalWhileFilesArePutInPlaceWaitsUntilTheyAreThere)
{
    const struct
    {
        const char* name;
        bool render;
        std::vector<int> signals; // arriving while the files are put in place
        int ends;                 // the signal that ends the program once they are there; 0: none
    } cases[] = {
        {"a stop during a render: the render finished", true, {SIGTERM}, 0},
        {"a stop and a second signal", true, {SIGINT, SIGTERM}, SIGTERM},
        {"a hang-up", false, {SIGHUP}, SIGHUP},
        {"a hang-up during a render", true, {SIGHUP, SIGINT}, SIGHUP},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const ChildEnd end = inChild(
            [&]
            {
                wb::platform::installEndingSignalHandlers();
                wb::platform::clearStopRequest();
                wb::platform::setRenderUnderway(c.render);
                wb::platform::ReplacingFile file;
                if (!openTemporary(file, folder) || !wb::platform::beginReplacing())
                    return 2;
                for (const int signal : c.signals)
                    ::raise(signal);
                folder.write("held", "");
                wb::platform::endReplacing(true);
                file.abandon();
                if (!wb::platform::filesReplaced())
                    return 3;
                // The run stops after the render, which did what was asked.
                return c.render && !wb::platform::stopRequested() ? 4 : 0;
            });
        EXPECT_EQ(end.signal, c.ends) << "exit code " << end.exitCode;
        if (c.ends == 0)
        {
            EXPECT_EQ(end.exitCode, 0);
        }
        EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"held"});
    }
}

TEST(EndingSignals, ASignalTheProgramWasStartedIgnoringStaysIgnored)
{
    for (const int signal : {SIGHUP, SIGPIPE, SIGINT})
    {
        SCOPED_TRACE(strsignal(signal));
        TempFolder folder;
        const ChildEnd end = inChild(
            [&]
            {
                std::signal(signal, SIG_IGN);
                wb::platform::installEndingSignalHandlers();
                wb::platform::ReplacingFile file;
                if (!openTemporary(file, folder))
                    return 2;
                ::raise(signal);
                return namesIn(folder.path()).size() == 1 ? 0 : 3; // the temporary is still there
            });
        EXPECT_EQ(end.signal, 0);
        EXPECT_EQ(end.exitCode, 0);
    }
}
