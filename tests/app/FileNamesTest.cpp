// File names made relative to their kind's last folder, and resolved into a
// caller's buffer.

#include "app/WirebenchApp.h"
#include "core/TextEncoding.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

TEST(FileNames, RelativeToTheKindsLastFolderOnlyWhenInside)
{
    wbtest::TempFolder folder;
    WirebenchApp application;
    application.BuildFileKinds();
    const std::string samples = (folder / "samples").string();
    application.GetFileKind(L"wav")->lastFolder = utf8ToWide(samples);
    struct Case
    {
        std::string path;
        std::string kind;
        std::string expected;
    };
    const Case cases[] = {
        {samples + "/kick.wav", "", "kick.wav"},
        {samples + "/drums/../drums/snare.wav", "", "drums/snare.wav"},
        {samples + "/kick", "wav", "kick"},
        {samples + "/../other/kick.wav", "", samples + "/../other/kick.wav"},
        {samples + "/kick.mid", "wav", samples + "/kick.mid"},
        {samples + "/knob.png", "", samples + "/knob.png"},
        {samples, "wav", "."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(application.ToRelativeFilename(c.path, c.kind), c.expected) << c.path;
}

TEST(FileNames, ResolveIntoABufferThatMustHoldTheTerminator)
{
    WirebenchApp application;
    const std::wstring path = L"/abs/sound.wav";
    ASSERT_EQ(application.ResolveFilename(path, L""), path);
    wchar_t buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    EXPECT_EQ(application.ResolveFilenameToBuffer(path, static_cast<int>(path.size()), buffer), -1);
    EXPECT_EQ(buffer[0], L'\0');
    std::fill(std::begin(buffer), std::end(buffer), L'#');
    EXPECT_EQ(application.ResolveFilenameToBuffer(path, static_cast<int>(path.size()) + 1, buffer), 0);
    EXPECT_EQ(std::wstring(buffer), path);
    EXPECT_EQ(application.ResolveFilenameToBuffer(path, 0, buffer), -1);
}
