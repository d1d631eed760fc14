/*
 * Checks how the environment decides where the program's data and documents folders lie, and how
 * the data folder is then made, judged and held open. The naming functions only work out paths and
 * make nothing on disk; openProgramDataFolder does the walking and making, and reports a failure
 * through a PathProblem. Tests that set variables run in a fixture that clears them, points HOME
 * at a temporary folder and works from there, so each sets just what it is about. Environment and
 * working folder belong to the whole process, so these tests cannot run side by side in one
 * process. The last three tests ask about the running program's own path and need no fixture.
 */
#include "platform/Folders.h"

#include "support/ScopedUmask.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace wb::platform;

namespace
{
// Sets the folder variables for one test and puts the old values back after.
class FoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : names)
        {
            // The value is copied into a string before anything is changed, because the pointer
            // getenv returns may no longer hold once the environment is modified.
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        // HOME is itself in the list cleared above, so it can be set only after the loop.
        setenv("HOME", temp.path().c_str(), 1);
        // Relative folders are taken from here.
        workingFolder = std::filesystem::current_path();
        std::filesystem::current_path(temp.path());
    }
    void TearDown() override
    {
        std::filesystem::current_path(workingFolder);
        for (const auto& [name, value] : saved)
        {
            // A variable that was unset is unset again, not set to an empty text, so the
            // environment comes back exactly as it was.
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }

    // A variable a test here sets must be in this list, or it is neither cleared before the test
    // nor put back after it.
    static constexpr const char* names[] = {
        "WIREBENCH_DATA_DIR", "WIREBENCH_DOCUMENTS_DIR", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "HOME",
        "WIREBENCH_VST3_DIR"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    std::filesystem::path workingFolder;
    wbtest::TempFolder temp;
};
} // namespace

// Naming the folder makes nothing: the program's data folder is made by the walk that holds it.
TEST_F(FoldersTest, DataFolderOverrideComesFirst)
{
    const auto wanted = temp / "data" / "inner";
    setenv("WIREBENCH_DATA_DIR", wanted.c_str(), 1);
    setenv("XDG_DATA_HOME", (temp / "xdg").c_str(), 1);
    EXPECT_EQ(applicationDataFolder(), wanted);
    EXPECT_EQ(programDataFolder(), wanted / "Wirebench");
    EXPECT_FALSE(std::filesystem::exists(temp / "data"));
}

TEST_F(FoldersTest, DataFolderFallsBackToXdgThenHome)
{
    setenv("WIREBENCH_DATA_DIR", "", 1); // empty counts as unset
    setenv("XDG_DATA_HOME", (temp / "xdg").c_str(), 1);
    // "Wirebench" is added below XDG_DATA_HOME and below the home folder's share folder, while
    // WIREBENCH_DATA_DIR is taken as it stands.
    EXPECT_EQ(applicationDataFolder(), temp / "xdg" / "Wirebench");

    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(applicationDataFolder(), temp.path() / ".local" / "share" / "Wirebench");
}

TEST_F(FoldersTest, DataFolderThatCannotBeMadeIsStillNamed)
{
    // A regular file stands where a folder is needed, so nothing can be made below it. The name is
    // still given in full, and the walk's problem names temp/file, where it stopped, not the "sub"
    // below.
    temp.write("file", "x");
    setenv("WIREBENCH_DATA_DIR", (temp / "file" / "sub").c_str(), 1);
    EXPECT_EQ(applicationDataFolder(), temp / "file" / "sub");
    PathProblem problem;
    EXPECT_FALSE(openProgramDataFolder(problem).valid());
    EXPECT_EQ(problem.describe(), (temp / "file").string() + ": Not a directory");
    EXPECT_FALSE(problem.untrusted);
}

// Folders are made where the walk finds a name missing, never inside a link's text: the user's own
// link that leads nowhere stays as it is, and nothing is made where it points.
TEST_F(FoldersTest, AnOwnLinkThatLeadsNowhereStaysAsItIs)
{
    std::filesystem::create_directory_symlink(temp / "nowhere" / "deeper", temp / "data");
    setenv("WIREBENCH_DATA_DIR", (temp / "data").c_str(), 1);
    PathProblem problem;
    EXPECT_FALSE(openProgramDataFolder(problem).valid());
    EXPECT_EQ(problem.error, ENOENT) << problem.describe();
    EXPECT_TRUE(std::filesystem::is_symlink(temp / "data"));
    // Looks at the outermost missing name, so a link target made even in part would show.
    EXPECT_FALSE(std::filesystem::exists(temp / "nowhere"));
}

// The folders the walk makes are private whatever the umask, so the walk trusts what it made.
TEST_F(FoldersTest, TheProgramDataFolderIsMadePrivateAndHeld)
{
    setenv("WIREBENCH_DATA_DIR", (temp / "a" / "b").c_str(), 1);
    PathProblem problem;
    Folder held;
    {
        // With a umask of 0 no mode bits are taken away, so the owner-only permissions checked
        // below must come from the walk itself. Under a umask of 077 a folder asked for as 0777
        // would come out as 0700 too, and the check would prove nothing.
        const wbtest::ScopedUmask open(0);
        held = openProgramDataFolder(problem);
    }
    ASSERT_TRUE(held.valid()) << problem.describe();
    EXPECT_EQ(held.path(), temp / "a" / "b" / "Wirebench");
    for (const char* made : {"a", "a/b", "a/b/Wirebench"})
        EXPECT_EQ(std::filesystem::status(temp / made).permissions(), std::filesystem::perms::owner_all) << made;
    // Held: the folder renamed away is still the one worked in.
    std::filesystem::rename(temp / "a", temp / "moved");
    struct stat status = {};
    EXPECT_TRUE(held.status(status));
    // Made relative to the descriptor, so it lands under temp/moved, although the path the folder
    // was opened by no longer exists.
    EXPECT_EQ(::mkdirat(held.descriptor(), "inside", 0700), 0);
    EXPECT_TRUE(std::filesystem::is_directory(temp / "moved" / "b" / "Wirebench" / "inside"));
}

// A folder on the way that others may write: trusted only when sticky, with the entry the user's own.
TEST_F(FoldersTest, TheProgramDataFolderIsUsedOnlyWhenNoOtherUserMayWriteOrSwapIt)
{
    const struct
    {
        const char* name;
        std::filesystem::perms shared; // the mode of temp/shared, which holds the data folder
        bool trusted;
    } cases[] = {
        {"a folder only its owner writes", std::filesystem::perms(0755), true},
        {"a world-writable folder", std::filesystem::perms(0777), false},
        {"a sticky world-writable folder", std::filesystem::perms(01777), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The first case leaves a Wirebench folder in temp/shared/data; kept, it would fail the
        // second case's check that none was made.
        std::filesystem::remove_all(temp / "shared");
        std::filesystem::create_directories(temp / "shared" / "data");
        // Set after the folder is made, since creation is subject to the umask: with 022, 0777
        // would become 0755 and the second case would test nothing new.
        std::filesystem::permissions(temp / "shared", c.shared);
        setenv("WIREBENCH_DATA_DIR", (temp / "shared" / "data").c_str(), 1);
        PathProblem problem;
        const Folder held = openProgramDataFolder(problem);
        EXPECT_EQ(held.valid(), c.trusted) << problem.describe();
        EXPECT_EQ(problem.untrusted, !c.trusted);
        if (!c.trusted)
        {
            // The problem names the folder whose mode is the reason, not the data folder below it.
            EXPECT_EQ(problem.at, temp / "shared");
            EXPECT_FALSE(std::filesystem::exists(temp / "shared" / "data" / "Wirebench"));
        }
    }
}

TEST_F(FoldersTest, DocumentsFolder)
{
    // Variables are added without removing the earlier ones, so each step shows the new one
    // winning: the program's own over XDG, and XDG over Documents in the home folder.
    EXPECT_EQ(documentsFolder(), temp.path() / "Documents");
    setenv("XDG_DOCUMENTS_DIR", (temp / "docs").c_str(), 1);
    EXPECT_EQ(documentsFolder(), temp / "docs");
    setenv("WIREBENCH_DOCUMENTS_DIR", (temp / "mine").c_str(), 1);
    EXPECT_EQ(documentsFolder(), temp / "mine");
    EXPECT_FALSE(std::filesystem::exists(temp / "mine"));
}

TEST_F(FoldersTest, RelativeXdgFoldersAreIgnoredAndTheProgramsOwnAreTakenFromTheWorkingFolder)
{
    // Asked of the system rather than taken from temp.path(), because the two texts differ when
    // the temporary path leads through a link.
    const auto here = std::filesystem::current_path();
    struct Case
    {
        const char* variable;
        const char* value;
        std::filesystem::path data;
        std::filesystem::path documents;
    };
    // Each case sets one variable and checks both folders, which also shows that it leaves the
    // other folder alone. XDG_DATA_HOME as "xdg" falls back to the home folder, while
    // WIREBENCH_DATA_DIR as "mine/data" becomes here/mine/data.
    const Case cases[] = {
        {"XDG_DATA_HOME", "xdg", temp.path() / ".local/share/Wirebench", temp.path() / "Documents"},
        {"XDG_DOCUMENTS_DIR", "xdg/docs", temp.path() / ".local/share/Wirebench", temp.path() / "Documents"},
        {"WIREBENCH_DATA_DIR", "mine/data", here / "mine/data", temp.path() / "Documents"},
        {"WIREBENCH_DOCUMENTS_DIR", "mine/docs", temp.path() / ".local/share/Wirebench", here / "mine/docs"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.variable);
        setenv(c.variable, c.value, 1);
        EXPECT_EQ(applicationDataFolder(), c.data);
        EXPECT_EQ(documentsFolder(), c.documents);
        unsetenv(c.variable);
    }
    EXPECT_FALSE(std::filesystem::exists(here / "xdg"));
}

TEST_F(FoldersTest, FolderNamesThatAreNotUtf8AreNamedWithWhereTheyCameFrom)
{
    EXPECT_EQ(folderNameProblem(), "");
    // The byte E4 opens a three-byte sequence in UTF-8, and the "r" after it cannot continue one,
    // so the name is invalid. The problem text shows that byte as the four characters \xE4, hence
    // the doubled backslashes below.
    const std::string latin1 = (temp / "f\xE4r").string();
    struct Case
    {
        const char* variable;
        std::vector<std::string> named; // parts of the problem
    };
    const Case cases[] = {
        {"WIREBENCH_DATA_DIR",
         {"application-data folder \"" + temp.path().string() + "/f\\xE4r\" (from WIREBENCH_DATA_DIR)"}},
        {"XDG_DATA_HOME", {"application-data folder", "f\\xE4r/Wirebench\" (from XDG_DATA_HOME)"}},
        {"WIREBENCH_DOCUMENTS_DIR", {"documents folder", "(from WIREBENCH_DOCUMENTS_DIR)"}},
        {"XDG_DOCUMENTS_DIR", {"documents folder", "(from XDG_DOCUMENTS_DIR)"}},
        {"HOME", {"application-data folder", "documents folder", "f\\xE4r/Documents\" (from the home folder)"}},
        {"WIREBENCH_VST3_DIR", {"VST3 folder", "(from WIREBENCH_VST3_DIR)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.variable);
        // The fixture leaves HOME set and the other variables unset, so each case puts back what
        // it found, or the next would report this one's folder as well.
        const std::optional<std::string> before =
            std::getenv(c.variable) ? std::optional<std::string>(std::getenv(c.variable)) : std::nullopt;
        setenv(c.variable, latin1.c_str(), 1);
        const std::string problem = folderNameProblem();
        for (const std::string& part : c.named)
            EXPECT_NE(problem.find(part), std::string::npos) << problem;
        EXPECT_NE(problem.find("is not valid UTF-8"), std::string::npos) << problem;
        if (before)
            setenv(c.variable, before->c_str(), 1);
        else
            unsetenv(c.variable);
    }
    // Naming a folder creates nothing, under its own name or another.
    EXPECT_EQ(wbtest::namesIn(temp.path()), std::set<std::string>{});
}

TEST(Folders, ProgramFolderHoldsTheRunningProgram)
{
    const auto exe = executablePath();
    // The name of the binary these tests are built into; it must change here when that does.
    EXPECT_EQ(exe.filename(), "platform_tests");
    EXPECT_TRUE(std::filesystem::is_regular_file(exe));
    EXPECT_EQ(programFolder(), exe.parent_path());
}

TEST(Folders, ProgramPathIsTheAbsolutePathTheLinkNamesOrNothing)
{
    wbtest::TempFolder temp;
    temp.write("plain", "not a link");
    // The link's text is what counts, not what it leads to: the test makes no file at either
    // link's target.
    std::filesystem::create_symlink("/opt/wb/WirebenchCL", temp / "absolute");
    std::filesystem::create_symlink("WirebenchCL", temp / "relative");
    struct Case
    {
        const char* link;
        std::filesystem::path path; // empty: no program path
        const char* problem;        // a part of the reason given
    };
    const Case cases[] = {
        {"absolute", "/opt/wb/WirebenchCL", ""},
        {"missing", {}, "missing: No such file or directory"},
        {"plain", {}, "plain: Invalid argument"},
        {"relative", {}, "relative does not name an absolute path: WirebenchCL"},
    };
    for (const Case& c : cases)
    {
        // Starts with old text to show that success empties it, so a caller may reuse the string.
        std::string problem = "left over";
        EXPECT_EQ(programPathFromLink(temp / c.link, problem), c.path) << c.link;
        if (c.path.empty())
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.link << ": " << problem;
        else
            EXPECT_EQ(problem, "") << c.link;
    }
}

TEST(Folders, TheRunningProgramHasAProgramPath)
{
    EXPECT_EQ(programPathProblem(), "");
    EXPECT_TRUE(executablePath().is_absolute());
}
