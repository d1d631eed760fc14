// A program that cannot find its own file (no /proc) cannot find its folder either, which holds
// its drawing library and Resources/: it stops before running anything rather than take them from
// the working folder or the library search path.

#include "drawing/DrawingLibrary.h"
#include "support/CliRunner.h"
#include "support/ProcessRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

TEST(UnknownProgramFolder, TheRunStopsBeforeAnyVerbAndTakesNothingFromTheWorkingFolder)
{
    // Hiding /proc from one run takes a mount namespace of its own.
    const std::string unshare = wbtest::runProcess({"sh", "-c", "command -v unshare"}).out;
    if (geteuid() != 0 || unshare.empty() || wbtest::runProcess({"unshare", "-m", "true"}).exitCode != 0)
        GTEST_SKIP() << "needs root and unshare -m";

    wbtest::CliRunner cli;
    // A working folder that holds what the program would otherwise have taken from it.
    const fs::path built = fs::path(WB_CLI_BINARY).parent_path();
    fs::copy_file(built / drawingLibraryFileName, cli.folder() / drawingLibraryFileName);
    fs::create_directory_symlink(built / "Resources", cli.folder() / "Resources");

    cli.useBinary(unshare.substr(0, unshare.find('\n')));
    const auto result = cli.run({"-m", "sh", "-c", "mount -t tmpfs none /proc && exec \"$0\" \"$@\"", WB_CLI_BINARY,
                                 "--new", "--screenshot", "a.png"},
                                {}, {"LD_LIBRARY_PATH=/usr/lib:", "LD_DEBUG=files"});
    // (A sanitizer build's leak checker cannot run without /proc either: it too ends the run with 1.)
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.err.find("WirebenchCL: cannot find the program's own file (/proc/self/exe: "), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("Nothing was run."), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find('{'), std::string::npos) << result.out;
    // The loader reports every library it looks for or opens: the program did neither for the drawing stack.
    EXPECT_EQ(result.err.find(drawingLibraryFileName), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("libcairo"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(cli.folder() / "a.png"));
}
