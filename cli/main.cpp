// WirebenchCL: the command-line edition of the Wirebench patch editor.

#include "app/CommandLineOptions.h"
#include "app/ConsoleOutput.h"
#include "app/FakeUi.h"
#include "app/MidiDriverNone.h"
#include "app/WirebenchApp.h"
#include "cli/CommandLineParser.h"
#include "cli/RunContext.h"
#include "cli/VerbArguments.h"
#include "cli/VerbExecutor.h"
#include "engine/IO_None.h"
#include "platform/Folders.h"
#include "platform/ProcessSignals.h"
#include "platform/StandardDescriptors.h"
#include "platform/StopRequest.h"

#include <csignal>
#include <malloc.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int versionMajor = 1;
constexpr int versionMinor = 6;
constexpr int versionBuild = 109;
} // namespace

int main(int argc, char* argv[])
{
#ifdef __GLIBC__
    // A run is short and reuses what it frees: memory freed at the top of the heap stays for the run
    // instead of going back to the system to be faulted in again (the module cache's parse alone
    // gave back some fifty pages an export took again), and blocks up to 32 MiB come from the heap,
    // as the C library's own adjustment lets them once a block that large was freed.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    // Before any file is opened: a file must not take the place of a closed standard output.
    wb::platform::reserveStandardDescriptors();
    watchStandardOutput();
    // From the first file the run may write: a signal that ends it removes its temporaries.
    wb::platform::installEndingSignalHandlers();

    std::vector<std::string> args(argv, argv + argc);
    std::string joined;
    for (const auto& arg : args)
        joined += arg + ' ';

    const CommandLineOptions options = parseCommandLine(args);

    std::ostream& log = options.jsonMode ? std::cerr : std::cout;
    log << "WirebenchCL V" << versionMajor << '.' << versionMinor << '.' << versionBuild << '\n';
    // Escaped like every message: an argument with a line break must not begin a line of its own.
    log << "args " << printableLine(joined) << std::endl;

    // The program's folder holds its drawing library, templates and skins; without it they would be
    // taken from the working folder and the library search path, so nothing runs.
    if (const std::string problem = wb::platform::programPathProblem(); !problem.empty())
    {
        std::cerr << "WirebenchCL: cannot find the program's own file (" << problem
                  << "); its folder holds the drawing library and Resources/, and no other folder is searched for "
                     "them. Nothing was run."
                  << std::endl;
        return 1;
    }
    // A folder name that wide text cannot hold would be read and written as another folder. The
    // names are escaped as on every line: one holding a line break must not start a line.
    for (const std::string& problem : {wb::platform::folderNameProblem(), optionFolderProblem(options)})
    {
        if (!problem.empty())
        {
            std::cerr << "WirebenchCL: " << printableLine(problem)
                      << ". Paths pass through text that holds whole UTF-8 characters only, so another folder "
                         "would be used; use folders whose names are valid UTF-8. Nothing was run."
                      << std::endl;
            return 1;
        }
    }

    bool failed = false;
    {
        FakeUi fakeUi;
        WirebenchApp application;
        application.dialogsToConsole = true;
        application.ShowMessageBox(dialogLoggingNotice, L"", 0);
        application.ApplyCommandLineOptions(options);
        application.GetEngine().AddDevice(std::make_unique<IO_None>());
        application.SetMidiDriver(std::make_unique<MidiDriverNone>());
        application.SetUserInterface(&fakeUi);
        application.Initialise();

        if (options.verbs.empty() && !options.jsonMode)
            log << "No file specified to load." << std::endl;

        RunContext context(std::cout, log, options);
        size_t done = 0;
        bool lastOk = true;
        for (; done < options.verbs.size(); ++done)
        {
            if (wb::platform::stopRequested())
                break; // a signal stopped a render: the run ends there
            lastOk = executeVerb(application, options.verbs[done], context);
        }
        failed = context.failed;
        // A stopped render that finished (its files were in place first) still leaves the run
        // short of what was asked when verbs were left, here or in a script.
        if (wb::platform::stopRequested() && (done < options.verbs.size() || !lastOk))
        {
            const int signal = wb::platform::stopSignal();
            std::cerr << "WirebenchCL: a render was stopped by "
                      << (signal == SIGINT    ? "SIGINT"
                          : signal == SIGTERM ? "SIGTERM"
                                              : "a stop request")
                      << "; the run ended there" << std::endl;
            failed = true;
        }
        std::cout.flush();

        application.StopSoundEngine();
        application.Shutdown();
    }
    // Results that never reached their reader leave the run short of what was asked.
    std::cout.flush();
    if (!standardOutputLoss().empty())
        failed = true;
    return failed ? 1 : 0;
}
