/*
 * Checks the text functions that take paths apart and turn a title into a usable file name, and
 * the one function that asks the file system. Both slash and backslash separate folders, whatever
 * the platform. The text functions work on the characters alone, so the paths in the tables need
 * not exist.
 */
#include "core/PathUtils.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

TEST(PathUtils, FileExtensionLower)
{
    // The last dot counts only if it comes after the last separator, so "data.dir/readme" has no
    // extension. A dot that opens the whole text starts none either, but the one in "dir/.hidden"
    // does.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\Data\\Song.WAV", L"wav"},
        {L"C:\\Data.dir\\readme", L""},
        {L"/home/me/data.dir/readme", L""},
        {L".wav", L""},
        {L"x.tar.GZ", L"gz"},
        {L"a.", L""},
        {L"noext", L""},
        {L"dir/.hidden", L"hidden"},
        {L"", L""},
        {L"Caf\u00c9.\u00c9XT", L"\u00c9xt"}, // only ASCII letters change case
    };
    for (const auto& [path, ext] : cases)
        EXPECT_EQ(getFileExtensionLower(path), ext) << (path ? path[0] : 0);
    EXPECT_EQ(getFileExtensionLower(std::string_view("C:\\Data\\Song.WAV")), "wav");
    EXPECT_EQ(getFileExtensionLower(std::string_view("a.b/c")), "");
}

TEST(PathUtils, FileNameFromPath)
{
    EXPECT_EQ(fileNameFromPath(L"C:\\x\\song.wirebench"), L"song.wirebench");
    EXPECT_EQ(fileNameFromPath(L"a/b\\c"), L"c");
    EXPECT_EQ(fileNameFromPath(L"name"), L"name");
    EXPECT_EQ(fileNameFromPath(L"dir/"), L"");
}

TEST(PathUtils, FileNameFromTitle)
{
    // Separators, control characters and the signs listed below are removed, runs of dots shrink
    // to one, and a leading dot goes. "../../etc/passwd" thus passes through "....etcpasswd" and
    // ends as "etcpasswd". A dot at the end stays, as in "a.b.c.".
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"Pad", L"Pad"},
        {L"", L""},
        {L"Strings & Pads 2", L"Strings & Pads 2"},
        {L"../../etc/passwd", L"etcpasswd"},
        {L"..\\up", L"up"},
        {L"...", L""},
        {L".hidden", L"hidden"},
        {L"a..b...c.", L"a.b.c."},
        {L"C:\\x", L"Cx"},
        {L"a<b>c\"d|e?f*g^h", L"abcdefgh"},
        {L"tab\there\nnew\x7F\x9Fline", L"tabherenewline"},
        {L"Caf\u00e9 \U0001F3B9", L"Caf\u00e9 \U0001F3B9"},
    };
    for (const auto& [title, name] : cases)
        EXPECT_EQ(fileNameFromTitle(title), name) << (title[0] ? title[0] : 0);
}

TEST(PathUtils, SplitPath)
{
    struct Case
    {
        const wchar_t* path;
        const wchar_t* title;
        const wchar_t* folder;
        const wchar_t* extension;
    };
    // The folder keeps its closing separator, so folder and title can be joined directly. Just the
    // last extension is split off and lower-cased: "b.tar.GZ" gives "b.tar" and "gz".
    const Case cases[] = {
        {L"C:\\x\\song.wirebench", L"song", L"C:\\x\\", L"wirebench"},
        {L"song", L"song", L"", L""},
        {L"/a.b/c", L"c", L"/a.b/", L""},
        {L"a/b.tar.GZ", L"b.tar", L"a/", L"gz"},
        {L"folder/", L"", L"folder/", L""},
    };
    for (const auto& c : cases)
    {
        const SplitPath parts = splitPath(c.path);
        EXPECT_EQ(parts.title, c.title);
        EXPECT_EQ(parts.folder, c.folder);
        EXPECT_EQ(parts.extension, c.extension);
    }
}

TEST(PathUtils, FileExists)
{
    wbtest::TempFolder temp;
    temp.write("present.txt", "x");
    EXPECT_TRUE(fileExists((temp / "present.txt").wstring()));
    EXPECT_FALSE(fileExists((temp / "absent.txt").wstring()));
    // The folder exists, but it is not a file, so the answer is false.
    EXPECT_FALSE(fileExists(temp.path().wstring()));
    EXPECT_FALSE(fileExists(L""));
}
