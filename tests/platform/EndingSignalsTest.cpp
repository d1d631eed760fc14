// The signals that end the program, in a child process with the program's handler: the open
// temporaries go first and the signal still ends it; during a render the first SIGINT or SIGTERM
// only asks a stop; while files are put in place every such signal waits until they are there;
// however many temporaries and staging folders are open, and whenever one is being made, none is
// left; a signal some library handles already stays its own.

#include "platform/Folder.h"
#include "platform/FolderSwap.h"
#include "platform/ProcessSignals.h"
#include "platform/ReplacingFile.h"
#include "platform/StopRequest.h"
#include "platform/WholeFileWrite.h"
#include "support/ChildDeadline.h"
#include "support/FileBytes.h"
#include "support/HeldFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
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
// The staging folder for `target`, made in its folder walked to, as an export makes one.
bool createStaging(wb::platform::StagingFolder& staging, const fs::path& target)
{
    return staging.create(heldFolder(target.parent_path()), target.filename().string());
}

struct ChildEnd
{
    int exitCode = -1; // when it exited
    int signal = 0;    // when a signal ended it
};

// Runs `body` in a child process; it answers its exit code (0 when every check in it held). One that
// hangs is killed, and fails the test.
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
    ChildEnd end;
    const std::optional<int> status =
        pid > 0 ? wbtest::waitWithin(pid, wbtest::defaultChildDeadline, "the child process") : std::nullopt;
    if (status && WIFEXITED(*status))
        end.exitCode = WEXITSTATUS(*status);
    if (status && WIFSIGNALED(*status))
        end.signal = WTERMSIG(*status);
    return end;
}

// `relative` below `folder`, opened as the program opens what it writes: from the folder walked to.
// Quiet, for the child processes: false when either step fails.
bool openBelow(wb::platform::ReplacingFile& file, const fs::path& folder, const fs::path& relative)
{
    wb::platform::PathProblem problem;
    const wb::platform::Folder held = wb::platform::Folder::open(folder, problem);
    return held.valid() && file.openIn(held, relative);
}

// An unfinished file that is to replace `name`, as a render leaves it while it writes.
bool openTemporary(wb::platform::ReplacingFile& file, const TempFolder& folder, const std::string& name = "a.wav")
{
    return openBelow(file, folder.path(), name) && std::fputs("unfinished", file.stream()) >= 0 &&
           std::fflush(file.stream()) == 0;
}

// Runs in the thread that made a temporary file or folder, just after the file was made
// exclusively (openat with O_CREAT | O_EXCL) or the folder was made (mkdirat), by this program's
// own calls below: the place a signal must not find unlisted.
std::atomic<void (*)()> afterMade{nullptr};

// The pipe on which a thread tells that it has just made a temporary.
int madeSignal = -1;

void pauseMs(long ms)
{
    const timespec pause = {0, ms * 1000000};
    nanosleep(&pause, nullptr);
}
} // namespace

// Every openat of this test program, the program's own included, comes here.
extern "C" int openat(int folder, const char* name, int flags, ...)
{
    using Openat = int (*)(int, const char*, int, ...);
    static const auto next = reinterpret_cast<Openat>(dlsym(RTLD_NEXT, "openat"));
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
    {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    const int descriptor = next(folder, name, flags, mode);
    const int made = errno;
    if (void (*hook)() = afterMade.load();
        hook && descriptor >= 0 && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL))
        hook();
    errno = made;
    return descriptor;
}

// And every mkdirat.
extern "C" int mkdirat(int folder, const char* name, mode_t mode)
{
    using Mkdirat = int (*)(int, const char*, mode_t);
    static const auto next = reinterpret_cast<Mkdirat>(dlsym(RTLD_NEXT, "mkdirat"));
    const int result = next(folder, name, mode);
    const int made = errno;
    if (void (*hook)() = afterMade.load(); hook && result == 0)
        hook();
    errno = made;
    return result;
}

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

namespace
{
std::atomic<int> ownHandlerRan{0};
extern "C" void ownHandler(int signal)
{
    ownHandlerRan.store(signal);
}
} // namespace

// As under nohup, or as a profiler that a preloaded library starts before the program: the signal
// stays theirs.
TEST(EndingSignals, ASignalIgnoredOrHandledBeforeTheProgramStartsStaysAsItWas)
{
    const struct
    {
        int signal;
        bool handled; // by a handler of its own, else ignored
    } cases[] = {{SIGHUP, false}, {SIGPIPE, false}, {SIGINT, false}, {SIGPROF, true}, {SIGTERM, true}, {SIGUSR1, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.handled ? ", handled" : ", ignored"));
        TempFolder folder;
        const ChildEnd end = inChild(
            [&]
            {
                struct sigaction before = {};
                before.sa_handler = c.handled ? &ownHandler : SIG_IGN;
                sigemptyset(&before.sa_mask);
                sigaction(c.signal, &before, nullptr);
                wb::platform::installEndingSignalHandlers();
                wb::platform::setRenderUnderway(true); // SIGINT and SIGTERM would only ask a stop
                wb::platform::ReplacingFile file;
                if (!openTemporary(file, folder))
                    return 2;
                ::raise(c.signal);
                if (wb::platform::stopRequested())
                    return 3;
                if (ownHandlerRan.load() != (c.handled ? c.signal : 0))
                    return 4;
                return namesIn(folder.path()).size() == 1 ? 0 : 5; // the temporary is still there
            });
        EXPECT_EQ(end.signal, 0);
        EXPECT_EQ(end.exitCode, 0);
    }
}

TEST(EndingSignals, EveryOpenTemporaryGoesHoweverManyThereAre)
{
    TempFolder folder;
    const ChildEnd end = inChild(
        [&]
        {
            wb::platform::installEndingSignalHandlers();
            std::vector<std::unique_ptr<wb::platform::ReplacingFile>> files;
            for (int i = 0; i < 200; ++i)
            {
                files.push_back(std::make_unique<wb::platform::ReplacingFile>());
                if (!openTemporary(*files.back(), folder, "r" + std::to_string(i) + ".wav"))
                    return 2;
            }
            // Some given back and taken again, as recorders of several runs do.
            for (int i = 0; i < 200; i += 3)
                files[i]->abandon();
            for (int i = 0; i < 200; i += 3)
                if (!openTemporary(*files[i], folder, "again" + std::to_string(i) + ".wav"))
                    return 3;
            if (namesIn(folder.path()).size() != 200)
                return 4;
            ::raise(SIGHUP);
            return 5;
        });
    EXPECT_EQ(end.signal, SIGHUP) << "exit code " << end.exitCode;
    EXPECT_TRUE(namesIn(folder.path()).empty()) << namesIn(folder.path()).size() << " left";
}

// An export's staging folders, each with a folder and a file being written in it; some given
// back and made again, as exports that fail part-way do.
TEST(EndingSignals, EveryStagingFolderGoesHoweverManyThereAre)
{
    TempFolder folder;
    folder.write("keep.txt", "mine");
    const ChildEnd end = inChild(
        [&]
        {
            wb::platform::installEndingSignalHandlers();
            constexpr int count = 40;
            std::vector<wb::platform::StagingFolder> staging(count);
            for (int i = 0; i < count; ++i)
                if (!createStaging(staging[i], folder / ("Plugin" + std::to_string(i))))
                    return 2;
            for (int i = 0; i < count; i += 3)
                staging[i].abandon();
            for (int i = 0; i < count; i += 3)
                if (!createStaging(staging[i], folder / ("Again" + std::to_string(i))))
                    return 3;
            std::vector<wb::platform::ReplacingFile> files(count);
            for (int i = 0; i < count; ++i)
            {
                std::error_code failed;
                fs::create_directories(staging[i].path() / "Contents" / "Resources", failed);
                if (failed || !openBelow(files[i], staging[i].path(), "Contents/data.bin") ||
                    std::fputs("unfinished", files[i].stream()) < 0 || std::fflush(files[i].stream()) != 0)
                    return 4;
            }
            if (namesIn(folder.path()).size() != count + 1)
                return 5;
            ::raise(SIGHUP);
            return 6;
        });
    EXPECT_EQ(end.signal, SIGHUP) << "exit code " << end.exitCode;
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"keep.txt"});
}

// A signal that comes as the temporary or the staging folder has just been made, before it is
// listed: on the thread that makes it, or on another one while it is made.
TEST(EndingSignals, ATemporaryBeingMadeWhenTheSignalComesGoesToo)
{
    const struct
    {
        const char* name;
        bool (*make)(const TempFolder&); // in the folder, whose only entry is a.wav
    } kinds[] = {
        {"a temporary file",
         [](const TempFolder& in)
         {
             wb::platform::ReplacingFile file;
             return openTemporary(file, in);
         }},
        {"a staging folder",
         [](const TempFolder& in)
         {
             wb::platform::StagingFolder staging;
             return createStaging(staging, in / "Plugin.vst3");
         }},
    };
    for (const auto& kind : kinds)
        for (const bool otherThread : {false, true})
        {
            SCOPED_TRACE(std::string(kind.name) +
                         (otherThread ? ", handled on another thread" : ", on the thread that makes it"));
            TempFolder folder;
            folder.write("a.wav", "earlier");
            const ChildEnd end = inChild(
                [&]
                {
                    wb::platform::installEndingSignalHandlers();
                    if (!otherThread)
                    {
                        afterMade.store([] { ::raise(SIGHUP); });
                        kind.make(folder);
                        return 2;
                    }
                    int made[2];
                    if (::pipe(made) != 0)
                        return 3;
                    madeSignal = made[1];
                    // The maker goes on once the handler has begun, so the handler meets it half-way.
                    afterMade.store(
                        []
                        {
                            (void)::write(madeSignal, "m", 1);
                            for (int i = 0; i < 60000 && !wb::platform::programEnding(); ++i)
                                pauseMs(1);
                        });
                    std::thread maker(
                        [&folder, &kind]
                        {
                            kind.make(folder);
                            for (;;)
                                pauseMs(1000); // until the signal ends the program
                        });
                    maker.detach();
                    char byte = 0;
                    if (::read(made[0], &byte, 1) != 1)
                        return 4;
                    ::raise(SIGHUP);
                    return 5;
                });
            EXPECT_EQ(end.signal, SIGHUP) << "exit code " << end.exitCode;
            EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"a.wav"});
            EXPECT_EQ(fileBytes(folder / "a.wav"), "earlier");
        }
}

TEST(EndingSignals, OnceTheProgramIsEndingNoTemporaryOrStagingFolderIsMade)
{
    TempFolder folder;
    const ChildEnd end = inChild(
        [&]
        {
            wb::platform::installEndingSignalHandlers();
            // A handler on another thread has decided, and is removing the temporaries.
            if (wb::platform::takeEndingSignal(SIGHUP) != wb::platform::SignalVerdict::end)
                return 2;
            wb::platform::ReplacingFile file;
            if (openBelow(file, folder.path(), "a.wav"))
                return 3;
            if (file.error() != ECANCELED)
                return 4;
            if (wb::platform::replaceFileContents(folder / "b.txt", "text") != ECANCELED)
                return 5;
            wb::platform::StagingFolder staging;
            if (createStaging(staging, folder / "Plugin.vst3"))
                return 6;
            return staging.error() == ECANCELED ? 0 : 7;
        });
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_TRUE(namesIn(folder.path()).empty());
}
