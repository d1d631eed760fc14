// Paths related as written: ".." is never taken away as text, since after a link it climbs from
// where the link leads.

#include "core/WrittenPath.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(WrittenPath, APathLiesBelowAFolderOnlyAsWrittenAfterIt)
{
    struct Case
    {
        const char* folder;
        const char* path;
        const char* below; // empty: not below
    };
    const Case cases[] = {
        {"/a/b", "/a/b/c/d.txt", "c/d.txt"},
        {"/a/b/", "/a/b//c/./d.txt", "c/d.txt"},
        {"/a/./b", "/a/b/d.txt", "d.txt"},
        {"/a/L/..", "/a/L/../d.txt", "d.txt"},
        // Taking ".." away as text would answer "d.txt" or "c/d.txt": the walk may lead elsewhere.
        {"/a/L/..", "/a/d.txt", ""},
        {"/a", "/a/L/../d.txt", "L/../d.txt"},
        {"/a/b", "/a/b/c/../../x/d.txt", "c/../../x/d.txt"},
        {"/a/b", "/a/b/../b/d.txt", ""},
        {"/a/b", "/a/b", ""},
        {"/a/b", "/a/bc/d.txt", ""},
        {"/a/b", "/a", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(writtenBelow(c.folder, c.path), fs::path(c.below)) << c.folder << " | " << c.path;
}

TEST(WrittenPath, RelativePathsAreTakenFromTheWorkingFolderAsText)
{
    const fs::path here = fs::current_path();
    EXPECT_EQ(absoluteAsWritten(""), here);
    EXPECT_EQ(absoluteAsWritten("./x/../y"), here / "x" / ".." / "y");
    EXPECT_EQ(writtenBelow("songs", here / "songs" / "a.skin" / "k.png"), fs::path("a.skin/k.png"));
    EXPECT_EQ(writtenBelow(here / "L" / "..", "L/../a.skin/k.png"), fs::path("a.skin/k.png"));
    EXPECT_EQ(componentsAfter("a.skin", "a.skin/./knobs/k.png"), fs::path("knobs/k.png"));
}
