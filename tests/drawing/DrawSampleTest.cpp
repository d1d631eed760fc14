// The sample picture, checked with pngcheck and a zlib-only reader, and
// reproduced byte for byte whatever the user's font configuration and locale.

#include "support/FileBytes.h"
#include "support/ProcessRun.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <sstream>

namespace
{
using wbtest::runProcess;

std::string drawSample(const wbtest::TempFolder& folder, const std::string& name,
                       const std::vector<std::string>& options = {}, const std::vector<std::string>& env = {})
{
    const std::string path = (folder / name).string();
    std::vector<std::string> argv{WB_DRAW_SAMPLE, path};
    argv.insert(argv.end(), options.begin(), options.end());
    const auto result = runProcess(argv, env);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // The error stream must be empty too: a mere warning fails the test even when the exit code is
    // 0.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return path;
}

std::vector<std::array<int, 4>> pixels(const std::string& file, const std::vector<std::string>& points)
{
    std::vector<std::string> args{"pixels", file};
    args.insert(args.end(), points.begin(), points.end());
    std::vector<std::array<int, 4>> out;
    for (const auto& line : wbtest::pngTool(args))
    {
        std::istringstream in(line);
        // Zeroed first, so a line with fewer than four numbers still gives defined values. One
        // entry is made per output line, not per requested point, which is why callers compare
        // sizes before indexing.
        std::array<int, 4> p{};
        in >> p[0] >> p[1] >> p[2] >> p[3];
        out.push_back(p);
    }
    return out;
}

void expectNear(const std::array<int, 4>& got, const std::array<int, 4>& expected, int tolerance)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], expected[i], tolerance) << "channel " << i;
}

TEST(DrawSample, IsAValid200By100RgbaPng)
{
    wbtest::TempFolder folder;
    const std::string file = drawSample(folder, "sample.png");
    EXPECT_EQ(runProcess({"pngcheck", "-q", file}).exitCode, 0);
    // Width, height, bit depth and PNG colour type; depth 8 with type 6 is eight-bit RGBA.
    EXPECT_EQ(wbtest::pngTool({"ihdr", file}), std::vector<std::string>{"200 100 8 6"});
}

TEST(DrawSample, PixelsHoldStraightSrgbColour)
{
    wbtest::TempFolder folder;
    const std::string file = drawSample(folder, "sample.png");
    const auto p = pixels(file, {"10,10", "180,60", "150,20"});
    ASSERT_EQ(p.size(), 3u);
    expectNear(p[0], {255, 0, 0, 255}, 0);
    expectNear(p[1], {212, 212, 212, 255}, 1);
    // The transparent run below shows red at half alpha here, over what is grey 212 in this run.
    // In linear light 212 is about 0.658, so red becomes 0.829 and encodes to 235, green and blue
    // 0.329 and 155. Blending the encoded values directly would give about 106 for green and blue.
    expectNear(p[2], {235, 155, 155, 255}, 2);

    const std::string transparent = drawSample(folder, "transparent.png", {"--transparent"});
    const auto t = pixels(transparent, {"150,20", "180,60"});
    ASSERT_EQ(t.size(), 2u);
    // Half-transparent red keeps its full 255 because colour is stored unpremultiplied;
    // premultiplying would have lowered it.
    expectNear(t[0], {255, 0, 0, 128}, 0);
    expectNear(t[1], {0, 0, 0, 0}, 0);
}

TEST(DrawSample, HalfFloatTargetGivesTheSamePixels)
{
    wbtest::TempFolder folder;
    const std::string eight = drawSample(folder, "eight.png");
    const std::string half = drawSample(folder, "half.png", {"--half"});
    std::vector<std::string> points;
    // 23 columns by 15 rows give 345 samples, read in one tool run per picture.
    for (int y = 0; y < 100; y += 7)
    {
        for (int x = 0; x < 200; x += 9)
            points.push_back(std::to_string(x) + "," + std::to_string(y));
    }
    const auto a = pixels(eight, points);
    const auto b = pixels(half, points);
    ASSERT_EQ(a.size(), points.size());
    ASSERT_EQ(b.size(), points.size());
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        SCOPED_TRACE(points[i]);
        expectNear(b[i], a[i], 1);
    }
}

TEST(DrawSample, SameBytesWhateverTheUsersFontsAndLocale)
{
    wbtest::TempFolder folder;
    const std::string first = drawSample(folder, "first.png");
    const std::string second = drawSample(folder, "second.png");
    // Two runs in the same environment come first: were the output not repeatable, the comparisons
    // below would say nothing about fonts or locale.
    EXPECT_EQ(runProcess({"cmp", first, second}).exitCode, 0);

    // A user configuration that maps "sans-serif" to another installed family,
    // found both through HOME and through FONTCONFIG_FILE.
    const std::string config = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                               "<fontconfig><dir>/usr/share/fonts</dir>"
                               "<alias binding=\"strong\"><family>sans-serif</family>"
                               "<prefer><family>DejaVu Serif</family></prefer></alias>"
                               "<match target=\"font\"><edit name=\"hintstyle\" mode=\"assign\">"
                               "<const>hintfull</const></edit></match></fontconfig>\n";
    std::filesystem::create_directories(folder / "home/.config/fontconfig");
    // The configuration changes the family behind the generic name and also the hinting, so
    // following either part would alter drawn text.
    folder.write("home/.config/fontconfig/fonts.conf", config);
    folder.write("fonts.conf", config);
    // HOME and XDG_CONFIG_HOME lead to the same file. German is a telling locale because its
    // decimal comma changes numbers formatted or parsed through the locale.
    const std::string other =
        drawSample(folder, "other.png", {},
                   {"HOME=" + (folder / "home").string(), "LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8",
                    "XDG_CONFIG_HOME=" + (folder / "home/.config").string()});
    EXPECT_EQ(runProcess({"cmp", first, other}).exitCode, 0);
    // A run of its own, since FONTCONFIG_FILE names the configuration file directly and does not
    // go through the home folder.
    const std::string withFile =
        drawSample(folder, "file.png", {}, {"FONTCONFIG_FILE=" + (folder / "fonts.conf").string()});
    EXPECT_EQ(runProcess({"cmp", first, withFile}).exitCode, 0);
}
} // namespace
