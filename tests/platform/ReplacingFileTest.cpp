// A file replaced through a temporary beside it: names as long as the file system allows, and the
// temporaries a dying program removes.

#include "platform/ReplacingFile.h"
#include "platform/OpenTemporaries.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

using namespace wbtest;
namespace fs = std::filesystem;

TEST(ReplacingFile, ATargetWithTheLongestNameIsReplaced)
{
    TempFolder folder;
    const std::string name(NAME_MAX, 'x');
    folder.write(name, "old");
    EXPECT_EQ(wb::platform::replaceFileContents(folder / name, "new"), 0);
    EXPECT_EQ(fileBytes(folder / name), "new");
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{name});
}

TEST(ReplacingFile, OpenTemporariesAreRemovedForADyingProgramAndTheTargetsStay)
{
    TempFolder folder;
    folder.write("a.wav", "old a");
    wb::platform::ReplacingFile a;
    wb::platform::ReplacingFile b;
    ASSERT_TRUE(a.open(folder / "a.wav", 4096));
    ASSERT_TRUE(b.open(folder / "b.wav"));
    std::fputs("unfinished", a.stream());
    EXPECT_EQ(namesIn(folder.path()).size(), 3u);

    wb::platform::removeOpenTemporaries();
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"a.wav"});
    EXPECT_EQ(fileBytes(folder / "a.wav"), "old a");
    // The owner learns it when it tries to finish.
    EXPECT_FALSE(a.commit());
    EXPECT_EQ(a.error(), ENOENT);
    b.abandon();
    EXPECT_EQ(fileBytes(folder / "a.wav"), "old a");

    // Files finished or thrown away before are not in the list any more.
    wb::platform::ReplacingFile c;
    ASSERT_TRUE(c.open(folder / "c.wav"));
    ASSERT_TRUE(c.commit());
    wb::platform::removeOpenTemporaries();
    EXPECT_TRUE(fs::exists(folder / "c.wav"));
}
