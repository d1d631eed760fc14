#include "platform/Folders.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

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
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        setenv("HOME", temp.path().c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved)
        {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }

    static constexpr const char* names[] = {"WIREBENCH_DATA_DIR", "WIREBENCH_DOCUMENTS_DIR", "XDG_DATA_HOME",
                                            "XDG_DOCUMENTS_DIR", "HOME"};
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    wbtest::TempFolder temp;
};
} // namespace

TEST_F(FoldersTest, DataFolderOverrideComesFirstAndIsCreated)
{
    const auto wanted = temp / "data" / "inner";
    setenv("WIREBENCH_DATA_DIR", wanted.c_str(), 1);
    setenv("XDG_DATA_HOME", (temp / "xdg").c_str(), 1);
    EXPECT_EQ(applicationDataFolder(), wanted);
    EXPECT_TRUE(std::filesystem::is_directory(wanted));
}

TEST_F(FoldersTest, DataFolderFallsBackToXdgThenHome)
{
    setenv("WIREBENCH_DATA_DIR", "", 1); // empty counts as unset
    setenv("XDG_DATA_HOME", (temp / "xdg").c_str(), 1);
    EXPECT_EQ(applicationDataFolder(), temp / "xdg" / "Wirebench");
    EXPECT_TRUE(std::filesystem::is_directory(temp / "xdg" / "Wirebench"));

    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(applicationDataFolder(), temp.path() / ".local" / "share" / "Wirebench");
    EXPECT_TRUE(std::filesystem::is_directory(temp.path() / ".local" / "share" / "Wirebench"));
}

TEST_F(FoldersTest, DataFolderThatCannotBeMadeIsStillNamed)
{
    temp.write("file", "x");
    setenv("WIREBENCH_DATA_DIR", (temp / "file" / "sub").c_str(), 1);
    EXPECT_EQ(applicationDataFolder(), temp / "file" / "sub");
}

TEST_F(FoldersTest, DocumentsFolder)
{
    EXPECT_EQ(documentsFolder(), temp.path() / "Documents");
    setenv("XDG_DOCUMENTS_DIR", (temp / "docs").c_str(), 1);
    EXPECT_EQ(documentsFolder(), temp / "docs");
    setenv("WIREBENCH_DOCUMENTS_DIR", (temp / "mine").c_str(), 1);
    EXPECT_EQ(documentsFolder(), temp / "mine");
    EXPECT_FALSE(std::filesystem::exists(temp / "mine"));
}

TEST(Folders, ProgramFolderHoldsTheRunningProgram)
{
    const auto exe = executablePath();
    EXPECT_EQ(exe.filename(), "platform_tests");
    EXPECT_TRUE(std::filesystem::is_regular_file(exe));
    EXPECT_EQ(programFolder(), exe.parent_path());
}

TEST(Folders, ProgramPathIsTheAbsolutePathTheLinkNamesOrNothing)
{
    wbtest::TempFolder temp;
    temp.write("plain", "not a link");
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
