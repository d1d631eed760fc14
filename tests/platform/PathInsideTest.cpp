// Where a path lies relative to a folder once links are followed.

#include "platform/PathInside.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{
TEST(PathInside, AnswersWithLinksFollowed)
{
    wbtest::TempFolder temp;
    const fs::path root = temp.path();
    fs::create_directories(root / "skin" / "sub");
    fs::create_directories(root / "elsewhere");
    std::ofstream(root / "skin" / "sub" / "a.png") << "a";
    std::ofstream(root / "elsewhere" / "key") << "k";
    fs::create_symlink(root / "elsewhere" / "key", root / "skin" / "out.png");
    fs::create_symlink(root / "skin" / "sub" / "a.png", root / "elsewhere" / "in.png");

    const fs::path skin = root / "skin";
    struct Case
    {
        fs::path path;
        fs::path relative;
        bool inside;
    };
    const Case cases[] = {
        {skin / "sub" / "a.png", fs::path("sub") / "a.png", true},
        {skin / "missing.png", "missing.png", true}, // a name not made yet
        {skin / "sub" / ".." / "sub" / "a.png", fs::path("sub") / "a.png", true},
        {skin, ".", false},            // the folder itself
        {skin / "out.png", "", false}, // a link out of the folder
        {skin / ".." / "elsewhere" / "key", "", false},
        {root / "elsewhere" / "in.png", fs::path("sub") / "a.png", true}, // a link to a file inside
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(wb::platform::canonicalRelative(skin, c.path), c.relative) << c.path;
        EXPECT_EQ(wb::platform::liesInside(skin, c.path), c.inside) << c.path;
    }
    EXPECT_TRUE(wb::platform::canonicalRelative("", skin / "sub" / "a.png").empty());
}
} // namespace
