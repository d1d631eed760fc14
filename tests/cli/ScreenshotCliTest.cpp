// Screenshots through the real program: the JSON and text results, the image's size, background,
// grid and reproducibility, the composed panels' room, the size cap, empty documents, the patch
// point's socket and cable, and modules whose drawing faults. Files are checked with pngcheck and
// a small zlib-only reader (support/png_tool.py).

#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/ProcessRun.h"
#include "support/StrictJson.h"
#include "support/TestPlugins.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using wbtest::CliRunner;

namespace
{
// The zero defaults stand for "no header read": a file the tool reports nothing about comes back
// as 0x0, which the size checks then reject.
struct PngSize
{
    int width = 0;
    int height = 0;
    int depth = 0;
    int colourType = 0;
};

// Takes width, height, bit depth and colour type, in that order, from the first line the tool's
// "ihdr" command prints.
PngSize pngSize(const fs::path& file)
{
    const auto lines = wbtest::pngTool({"ihdr", file.string()});
    PngSize size;
    // Indexing an empty result would be undefined behaviour, so without output the zeros stay.
    if (!lines.empty())
        std::istringstream(lines[0]) >> size.width >> size.height >> size.depth >> size.colourType;
    return size;
}

// Only the exit code counts. It is a second opinion on the file, independent of the Python reader
// the other helpers use.
bool pngcheckAccepts(const fs::path& file)
{
    return wbtest::runProcess({"pngcheck", "-q", file.string()}).exitCode == 0;
}

// Each output line becomes one {r, g, b, a} vector. No output gives an empty list, over which a
// loop of checks passes without testing anything, so expectBorderOf asserts that the list is not
// empty first.
std::vector<std::vector<int>> borderColours(const fs::path& file)
{
    std::vector<std::vector<int>> colours;
    for (const std::string& line : wbtest::pngTool({"border", file.string()}))
    {
        std::istringstream text(line);
        std::vector<int> colour(4);
        text >> colour[0] >> colour[1] >> colour[2] >> colour[3];
        colours.push_back(colour);
    }
    return colours;
}

// Each colour channel may be one off, the alpha must match exactly: {172, 173, 171, 255} is near
// 172, {174, 172, 172, 255} is not. The size test comes first so that an empty pixel is refused
// instead of indexed.
bool near(const std::vector<int>& colour, int grey, int alpha = 255)
{
    return colour.size() == 4 && std::abs(colour[0] - grey) <= 1 && std::abs(colour[1] - grey) <= 1 &&
           std::abs(colour[2] - grey) <= 1 && colour[3] == alpha;
}

// Every border pixel is one of two greys (the canvas or its grid).
void expectBorderOf(const fs::path& file, int canvas, int grid)
{
    const auto colours = borderColours(file);
    // ASSERT leaves only this helper, not the test that called it; the failure is still recorded
    // there.
    ASSERT_FALSE(colours.empty());
    for (const auto& colour : colours)
        EXPECT_TRUE(near(colour, canvas) || near(colour, grid))
            << colour[0] << " " << colour[1] << " " << colour[2] << " " << colour[3];
}

// The tool's line is not parsed. Callers only compare two of these strings for equality, to show
// that two rectangles hold the same pixels.
std::string region(const fs::path& file, int x, int y, int w, int h)
{
    const auto lines = wbtest::pngTool(
        {"region", file.string(), std::to_string(x), std::to_string(y), std::to_string(w), std::to_string(h)});
    return lines.empty() ? std::string() : lines[0];
}

// The program mixes plain text with JSON on its standard output, so lines that do not begin with a
// brace are skipped. With several results the last one wins; with none the empty string is
// returned, which matches no expected object.
std::string lastJsonLine(const std::string& out)
{
    std::string last;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] == '{')
            last = line;
    return last;
}

// Pixels of one colour range inside a rectangle: how many, and the leftmost and rightmost column
// (-1 when there is none).
struct Ink
{
    // The members are filled in the order the tool prints them: count, first, last.
    int count = 0;
    int first = -1;
    int last = -1;
};

// A rectangle in pixels, handed to the tool as "x,y,width,height"; {0, 0, 200, 50} becomes
// "0,0,200,50".
struct Box
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// All boxes go into one run of the tool, and each output line becomes one Ink in the order
// printed. The callers index the result by box, so they check first that it holds as many entries
// as they passed. They also treat the columns as counted from the picture's left edge, not from
// the box's.
std::vector<Ink> inkIn(const fs::path& file, const std::string& ranges, const std::vector<Box>& boxes)
{
    std::vector<std::string> arguments{"match", file.string(), ranges};
    for (const Box& b : boxes)
        arguments.push_back(std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.width) + "," +
                            std::to_string(b.height));
    std::vector<Ink> found;
    for (const std::string& line : wbtest::pngTool(arguments))
    {
        Ink ink;
        std::istringstream(line) >> ink.count >> ink.first >> ink.last;
        found.push_back(ink);
    }
    return found;
}

// A structure box's blue pin dot; a patch point's black socket.
constexpr const char* bluePin = "0-119,0-149,151-255";
// The ranges are for red, green and blue. They leave out the greys of the background: the panel's
// 211 and 221 are above 60, and the structure view's 172 and 176 exceed the red limit of 119 in
// bluePin.
constexpr const char* blackSocket = "0-60,0-60,0-60";
} // namespace

// Checks one module drawn over the default background first, then the same drawing with each of
// the two flags that leave the background out.
TEST(ScreenshotCli, AStructureScreenshotOfOneOscillator)
{
    CliRunner cli;
    const auto result = cli.run({"--new", "--add-module", "Oscillator", "96,96", "--screenshot", "s.png"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // The whole line is compared, so the order of the keys and the path, echoed as it was given
    // and not made absolute, are part of what is fixed here.
    EXPECT_EQ(lastJsonLine(result.out), R"({"cmd":"screenshot","ok":true,"path":"s.png","view":"structure"})");
    const fs::path file = cli.folder() / "s.png";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_TRUE(pngcheckAccepts(file));
    const PngSize size = pngSize(file);
    EXPECT_EQ(size.depth, 8);
    // Colour type 6 is red, green, blue and alpha, which the clear pictures below need and which
    // the four-number pixel lines rely on.
    EXPECT_EQ(size.colourType, 6);
    expectBorderOf(file, 172, 176);

    // Both flags are held to the same result: in spite of its name, --white is expected to give
    // fully clear border pixels too, not white ones.
    for (const char* flag : {"--transparent", "--white"})
    {
        const auto clear = cli.run({"--new", "--add-module", "Oscillator", "96,96", "--screenshot", "t.png", flag});
        EXPECT_EQ(clear.exitCode, 0) << clear.out << clear.err;
        const fs::path transparent = cli.folder() / "t.png";
        for (const auto& colour : borderColours(transparent))
            EXPECT_EQ(colour, (std::vector<int>{0, 0, 0, 0})) << flag;
        // The box is drawn on the transparent pixels: its middle is covered, its outline and text opaque.
        const PngSize clearSize = pngSize(transparent);
        // Index 3 is the alpha. The limit is 200 and not 255 because the box's fill need not be
        // fully opaque, only clearly there.
        EXPECT_GT(wbtest::pngPixel(transparent.string(),
                                   std::to_string(clearSize.width / 2) + "," + std::to_string(clearSize.height / 2))[3],
                  200)
            << flag;
        // Samples every third pixel of the middle row, staying 16 pixels away from both sides, and
        // asks for all of them in a single run of the tool.
        std::vector<std::string> arguments{"pixels", transparent.string()};
        for (int x = 16; x < clearSize.width - 16; x += 3)
            arguments.push_back(std::to_string(x) + "," + std::to_string(clearSize.height / 2));
        int opaque = 0;
        // The alpha is the last number of a line, so a line ending in " 255" is an opaque pixel
        // and adds one. The length test keeps the start position from wrapping below zero on a
        // short line.
        for (const std::string& line : wbtest::pngTool(arguments))
            opaque += line.size() > 4 && line.substr(line.size() - 4) == " 255";
        EXPECT_GT(opaque, 0) << flag;
    }
}

// The document is saved once and then drawn by separate runs of the program, so anything that
// differs from one process to the next, or with the locale, would show as different bytes.
TEST(ScreenshotCli, ASavedDocumentDrawsTheSameBytesEveryTime)
{
    CliRunner cli;
    ASSERT_EQ(cli.run({"--new", "--add-module", "Oscillator", "96,96", "--add-module", "SV Filter", "300,120",
                       "--add-module", "WB Patch Point out", "200,300", "--save-as", "doc.wirebench"})
                  .exitCode,
              0);
    const auto text = cli.run({"doc.wirebench", "--screenshot", "s.png", "--scale", "1.5"});
    ASSERT_EQ(text.exitCode, 0) << text.out << text.err;
    const PngSize size = pngSize(cli.folder() / "s.png");
    // The expected text takes its numbers from the PNG's own header, so the message has to agree
    // with the file that was really written.
    const std::string line = "screenshot: wrote " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                             " PNG (1.5x DPI) to s.png";
    EXPECT_NE(text.out.find(line + "\n"), std::string::npos) << text.out;
    // Read before the next run, which writes to the same name.
    const std::string first = wbtest::fileBytes(cli.folder() / "s.png");

    ASSERT_EQ(cli.run({"doc.wirebench", "--screenshot", "s.png", "--scale", "1.5"}).exitCode, 0);
    EXPECT_EQ(wbtest::fileBytes(cli.folder() / "s.png"), first);
    // German writes the decimal point as a comma. A number parsed or printed by the rules of the
    // locale could turn 1.5 into 1 and change the picture.
    ASSERT_EQ(cli.run({"doc.wirebench", "--screenshot", "s.png", "--scale", "1.5"}, {},
                      {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8"})
                  .exitCode,
              0);
    EXPECT_EQ(wbtest::fileBytes(cli.folder() / "s.png"), first);

    ASSERT_EQ(cli.run({"doc.wirebench", "--screenshot", "one.png"}).exitCode, 0);
    ASSERT_EQ(cli.run({"doc.wirebench", "--screenshot", "two.png", "--scale", "2"}).exitCode, 0);
    const PngSize one = pngSize(cli.folder() / "one.png");
    const PngSize two = pngSize(cli.folder() / "two.png");
    // One pixel of slack covers rounding at each scale: if sizes are rounded up, a drawing 100.4
    // wide gives 101 pixels at scale 1 and 201 at scale 2, one less than twice 101.
    EXPECT_LE(std::abs(two.width - 2 * one.width), 1);
    EXPECT_LE(std::abs(two.height - 2 * one.height), 1);
}

// Draws the same document with and without the two panels and looks for the plain picture,
// unchanged, inside the composed one.
TEST(ScreenshotCli, ComposedPanelsLeaveTheirRoomAroundThePlainImage)
{
    CliRunner cli;
    ASSERT_EQ(cli.run({"--new", "--add-module", "Oscillator", "96,96", "--save-as", "doc.wirebench"}).exitCode, 0);
    // Deselecting makes the run print JSON (a loaded document alone does not).
    ASSERT_EQ(cli.run({"doc.wirebench", "--deselect-all", "--screenshot", "plain.png"}).exitCode, 0);
    const auto both = cli.run(
        {"doc.wirebench", "--deselect-all", "--screenshot", "both.png", "--include-browser", "--include-properties"});
    EXPECT_EQ(both.exitCode, 0) << both.out << both.err;
    EXPECT_EQ(lastJsonLine(both.out), R"({"cmd":"screenshot","ok":true,"path":"both.png","view":"structure",)"
                                      R"("includeBrowser":true,"includeProperties":true})");
    const PngSize plain = pngSize(cli.folder() / "plain.png");
    const PngSize composed = pngSize(cli.folder() / "both.png");
    // 720 is the 400 of the module browser on the left plus the 320 of the properties panel on the
    // right.
    EXPECT_EQ(composed.width, plain.width + 720);
    // The panels are 600 high, so the composed picture is at least that and also at least as high
    // as the view.
    EXPECT_GE(composed.height, 600);
    EXPECT_GE(composed.height, plain.height);
    // The view starts right after the browser, at column 400 and row 0. Equal strings mean that
    // adding the panels neither moved nor redrew it.
    EXPECT_EQ(region(cli.folder() / "both.png", 400, 0, plain.width, plain.height),
              region(cli.folder() / "plain.png", 0, 0, plain.width, plain.height));
}

TEST(ScreenshotCli, AWideDocumentIsHeldTo4096Pixels)
{
    CliRunner cli;
    // The modules lie 9600 apart, so at scale 1 the picture would be more than twice as wide as
    // the cap.
    const auto result = cli.run({"--new", "--add-module", "Oscillator", "0,0", "--add-module", "Oscillator", "9600,0",
                                 "--screenshot", "w.png"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(pngSize(cli.folder() / "w.png").width, 4096);
}

// Drawn smaller to fit the cap, the drawing still ends inside the picture: the modules at both ends
// keep their pins, clear of the edges.
TEST(ScreenshotCli, AWideDocumentHeldTo4096PixelsHoldsBothEnds)
{
    CliRunner cli;
    // An option belongs to the --screenshot before it, so only two.png is drawn at scale 2. The
    // modules are about 8500 apart: one.png has to shrink to less than half to fit, and two.png,
    // which asks for about 17000 pixels, to less than a quarter of what it asked for.
    const auto result = cli.run({"--new", "--add-module", "Oscillator", "100,100", "--add-module", "Oscillator",
                                 "8600,100", "--screenshot", "one.png", "--screenshot", "two.png", "--scale", "2"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    for (const char* file : {"one.png", "two.png"})
    {
        const PngSize size = pngSize(cli.folder() / file);
        ASSERT_EQ(size.width, 4096) << file;
        // Looks for pins in a strip 200 pixels wide at each end, over the full height.
        const auto ink =
            inkIn(cli.folder() / file, bluePin, {{0, 0, 200, size.height}, {size.width - 200, 0, 200, size.height}});
        ASSERT_EQ(ink.size(), 2u) << file;
        EXPECT_GT(ink[0].count, 0) << file;
        // Ink in column 0, or in the last column below, would mean that a pin touches the edge and
        // may be cut off.
        EXPECT_GT(ink[0].first, 0) << file;
        EXPECT_GT(ink[1].count, 0) << file;
        EXPECT_LT(ink[1].last, size.width - 1) << file;
    }
}

// Below scale 1 a DIP covers less than a pixel; every view still fills its whole picture, out to
// the far corner, as at scale 1.
TEST(ScreenshotCli, EveryViewFillsItsWholePictureAtScalesBelowOne)
{
    CliRunner cli;
    // The last entry names no view, so it gets the structure view with both panels beside it.
    const struct
    {
        const char* file;
        std::vector<std::string> options;
    } shots[] = {
        {"structure.png", {"--view", "structure"}},
        {"panel.png", {"--view", "panel"}},
        {"browser.png", {"--view", "browser"}},
        {"properties.png", {"--view", "properties"}},
        {"composed.png", {"--include-browser", "--include-properties"}},
    };
    for (const char* scale : {"1", "0.8", "0.5", "0.1"})
    {
        // Options are carried out in order. The selection is made while the oscillator is the only
        // module, which gives the properties panel something to show; the other two modules are
        // added afterwards.
        std::vector<std::string> args{"--new",    "--add-module", "Oscillator",   "100,200",
                                      "--select", "$$",           "--add-module", "WB Patch Point out",
                                      "240,236",  "--add-module", "Slider",       "60,300"};
        for (const auto& shot : shots)
        {
            // The scale and the shot's own options must follow its --screenshot, since they apply
            // to the one before them.
            args.insert(args.end(), {"--screenshot", shot.file, "--scale", scale});
            args.insert(args.end(), shot.options.begin(), shot.options.end());
        }
        // One run writes all five pictures. The next scale overwrites the same files, so they are
        // checked inside this loop.
        const auto result = cli.run(args);
        ASSERT_EQ(result.exitCode, 0) << scale << result.out << result.err;
        for (const auto& shot : shots)
        {
            const fs::path file = cli.folder() / shot.file;
            const PngSize size = pngSize(file);
            // A size of zero would make the corner "-1,-1", so the test stops here instead.
            ASSERT_GT(size.width, 0) << shot.file << " " << scale;
            // Columns and rows count from zero: the browser at scale 0.1 is 40x60 and its corner
            // pixel is "39,59". If the background were scaled to slightly less than the picture,
            // this pixel would be the first to stay clear.
            const std::string corner = std::to_string(size.width - 1) + "," + std::to_string(size.height - 1);
            EXPECT_EQ(wbtest::pngPixel(file.string(), corner)[3], 255) << shot.file << " " << scale;
        }
    }
}

namespace
{
// A patch wider than a screen: an oscillator at each end of the structure view, two patch points
// between them that sit at the two ends of the panel.
void saveWidePatch(const CliRunner& cli)
{
    // Saves the patch, then edits the saved text to give two modules places on the panel. A failed
    // assertion leaves only this helper; wide.wirebench is then not written.
    ASSERT_EQ(cli.run({"--new", "--add-module", "Oscillator", "100,100", "--add-module", "WB Patch Point out",
                       "700,100", "--add-module", "WB Patch Point out", "1200,100", "--add-module", "Oscillator",
                       "1900,100", "--deselect-all", "--save-as", "unplaced.wirebench"})
                  .exitCode,
              0);
    std::string text = wbtest::fileBytes(cli.folder() / "unplaced.wirebench");
    const std::string unset = R"(<panelRect l="0" r="0" t="0" b="0"/>)";
    // Each pass replaces the first rectangle that is still unset. A replaced one no longer matches
    // the search text, so the second pass moves on to the next. The two places are 1896 - 96 =
    // 1800 apart.
    for (const char* placed :
         {R"(<panelRect l="96" r="96" t="100" b="100"/>)", R"(<panelRect l="1896" r="1896" t="100" b="100"/>)"})
    {
        const auto at = text.find(unset);
        ASSERT_NE(at, std::string::npos) << placed;
        text.replace(at, unset.size(), placed);
    }
    // Binary mode keeps the bytes as they were saved. The temporary stream closes at the end of
    // the statement, so the file is complete before the program loads it.
    std::ofstream(cli.folder() / "wide.wirebench", std::ios::binary) << text;
}
} // namespace

// A picture at any scale is that scale times the picture at 1 and holds the whole drawing: the
// modules at both edges are where they are at scale 1, scaled, neither cut off nor moved inwards.
TEST(ScreenshotCli, EveryViewHoldsTheModulesAtItsEdgesAtAnyScale)
{
    CliRunner cli;
    saveWidePatch(cli);
    // One picture to compare across scales. The ink is the colour range by which its outermost
    // modules are found: pins in the structure view, sockets on the panel.
    const struct Shot
    {
        const char* view;
        std::vector<std::string> extra;
        bool composed; // with the module browser and the properties panel
        const char* ink;
        std::vector<float> scales;
    } shots[] = {
        {"structure", {}, false, bluePin, {0.3f, 0.7f, 0.8f, 0.9f, 1.3f}},
        {"panel", {}, false, blackSocket, {0.3f, 0.7f, 0.8f, 0.9f, 1.3f}},
        {"structure", {"--transparent"}, false, bluePin, {0.8f}},
        {"structure", {"--include-browser", "--include-properties"}, true, bluePin, {0.3f, 0.8f}},
        {"panel", {"--include-browser", "--include-properties"}, true, blackSocket, {0.9f}},
    };
    // A stream prints the shortest usual form, "0.3" and "1". std::to_string would give
    // "1.000000", and the reference file would then not be called at-1.png, the name read back
    // below.
    const auto scaleText = [](float scale)
    {
        std::ostringstream text;
        text << scale;
        return text.str();
    };
    // What one picture yields for the comparison. All columns are in pixels of that picture, so
    // they have to be scaled before two pictures can be compared.
    struct Measure
    {
        Box part;        // right of the module browser, left of the properties panel
        int height = 0;  // of the whole picture
        Ink left, right; // in the outer sixths of the view part
    };
    // Cuts the panels off the picture, then searches the left and right sixth of what remains. The
    // height of the view is passed in because a composed picture can be higher than its view.
    const auto measure = [&](const Shot& shot, const std::string& file, float scale, int viewHeight)
    {
        Measure m;
        m.part = {0, 0, 0, viewHeight};
        const PngSize size = pngSize(cli.folder() / file);
        m.height = size.height;
        // The panels scale with the picture: at 0.3 the browser takes 120 pixels and the
        // properties panel 96, at 0.8 they take 320 and 256.
        m.part.x = shot.composed ? static_cast<int>(std::lround(400.0f * scale)) : 0;
        m.part.width = size.width - m.part.x - (shot.composed ? static_cast<int>(std::lround(320.0f * scale)) : 0);
        const int sixth = m.part.width / 6;
        const auto ink =
            inkIn(cli.folder() / file, shot.ink,
                  {{m.part.x, 0, sixth, viewHeight}, {m.part.x + m.part.width - sixth, 0, sixth, viewHeight}});
        // If the tool fails, both inks stay at a count of 0 and a first column of -1, which the
        // checks on the counts report.
        if (ink.size() == 2)
        {
            m.left = ink[0];
            m.right = ink[1];
        }
        return m;
    };

    for (const Shot& shot : shots)
    {
        const std::string name = std::string(shot.view) + (shot.extra.empty() ? "" : " " + shot.extra[0]);
        // The plain picture at 1 gives the view part's height; then the shot itself at 1 and at each scale.
        std::vector<std::string> args{"wide.wirebench", "--screenshot", "plain.png", "--view", shot.view};
        // Scale 1 goes first as the reference for all the others.
        std::vector<float> scales{1.0f};
        scales.insert(scales.end(), shot.scales.begin(), shot.scales.end());
        for (const float scale : scales)
        {
            args.insert(args.end(), {"--screenshot", "at-" + scaleText(scale) + ".png", "--scale", scaleText(scale),
                                     "--view", shot.view});
            args.insert(args.end(), shot.extra.begin(), shot.extra.end());
        }
        // All scales are drawn by a single run from the same loaded document, each into a file
        // named after its scale.
        const auto result = cli.run(args);
        ASSERT_EQ(result.exitCode, 0) << name << result.out << result.err;

        const int viewHeight = pngSize(cli.folder() / "plain.png").height;
        const Measure one = measure(shot, "at-1.png", 1.0f, viewHeight);
        // Without ink in the reference, the distances and areas expected below would mean nothing,
        // so the test stops.
        ASSERT_GT(one.left.count, 0) << name;
        ASSERT_GT(one.right.count, 0) << name;
        for (const float scale : shot.scales)
        {
            const std::string what = name + " at " + scaleText(scale);
            // Rounded up, so that the searched boxes take in a last row that is only partly
            // covered: a view 101 high at 0.3 is 30.3 pixels and is searched over 31.
            const Measure at = measure(shot, "at-" + scaleText(scale) + ".png", scale,
                                       static_cast<int>(std::ceil(static_cast<float>(viewHeight) * scale)));
            // The size asked for, within rounding.
            EXPECT_NEAR(at.part.width, one.part.width * scale, 1.5) << what;
            // The height of a composed picture can come from the panels instead of the view, so it
            // says nothing about the view's scale.
            if (!shot.composed)
            {
                EXPECT_NEAR(at.height, viewHeight * scale, 1.5) << what;
            }
            // The outermost ink keeps its distance from both edges, in proportion.
            EXPECT_NEAR(at.left.first - at.part.x, (one.left.first - one.part.x) * scale, 2.0) << what;
            // The same distance measured from the right edge, which catches a drawing that is too
            // wide for its picture or pushed inwards.
            EXPECT_NEAR(at.part.x + at.part.width - at.right.last,
                        (one.part.x + one.part.width - one.right.last) * scale, 2.0)
                << what;
            // The edge modules are whole: about as much ink in each outer sixth as at 1, by area.
            for (const auto& [side, ink, reference] :
                 {std::tuple{"left", at.left, one.left}, std::tuple{"right", at.right, one.right}})
            {
                // An area grows with the square of the scale: 1000 pixels of ink at scale 1 should
                // be about 640 at 0.8 and 90 at 0.3.
                const double expected = reference.count * scale * scale;
                // The limits are wide because smoothed edge pixels can fall inside or outside the
                // colour range, and they weigh more in a small picture. For 90 expected pixels
                // anything from 45 to 144 passes; a module mostly cut off does not.
                EXPECT_GE(ink.count, 0.5 * expected) << what << " " << side;
                EXPECT_LE(ink.count, 1.6 * expected) << what << " " << side;
            }
        }
    }
}

// The two views differ on a new document: the structure view has no modules to draw and fails,
// while the panel has a stored size and gives a picture of it.
TEST(ScreenshotCli, AnEmptyDocumentHasNothingToDrawExceptItsStoredPanel)
{
    CliRunner cli;
    const auto empty = cli.run({"--new", "--screenshot", "e.png"});
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_NE(empty.out.find("screenshot: project has no visible content for structure view\n"), std::string::npos)
        << empty.out;
    EXPECT_EQ(lastJsonLine(empty.out), R"({"cmd":"screenshot","ok":false,"path":"e.png","view":"structure",)"
                                       R"("error":"project has no visible content for structure view"})");
    // A failed screenshot must not leave a file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(cli.folder() / "e.png"));

    // The message repeats the view's name as it was typed, here "struct", and does not replace it
    // with the full name.
    const auto named = cli.run({"--new", "--screenshot", "e.png", "--view", "struct"});
    EXPECT_NE(named.out.find("no visible content for struct view"), std::string::npos) << named.out;
    EXPECT_FALSE(fs::exists(cli.folder() / "e.png"));

    const auto panel = cli.run({"--new", "--screenshot", "p.png", "--view", "panel"});
    EXPECT_EQ(panel.exitCode, 0) << panel.out << panel.err;
    const PngSize size = pngSize(cli.folder() / "p.png");
    EXPECT_EQ(size.width, 512);
    EXPECT_EQ(size.height, 512);
    expectBorderOf(cli.folder() / "p.png", 211, 221);
    // Whether the middle pixel lies on the canvas or on a grid line is left open; both are
    // accepted.
    EXPECT_TRUE(near(wbtest::pngPixel((cli.folder() / "p.png").string(), "256,256"), 211) ||
                near(wbtest::pngPixel((cli.folder() / "p.png").string(), "256,256"), 221));
}

// The distinct colours of a region, one "r g b a" set each.
std::vector<std::vector<int>> regionColours(const fs::path& file, int x, int y, int w, int h)
{
    std::vector<std::vector<int>> colours;
    for (const std::string& line : wbtest::pngTool(
             {"colours", file.string(), std::to_string(x), std::to_string(y), std::to_string(w), std::to_string(h)}))
    {
        std::istringstream text(line);
        std::vector<int> colour(4);
        text >> colour[0] >> colour[1] >> colour[2] >> colour[3];
        colours.push_back(colour);
    }
    return colours;
}

// All three colour channels must be below 128 and the pixel opaque, so strong blue or a clear
// pixel does not count. The tests use it to find dark text on a light background.
bool holdsDarkPixel(const std::vector<std::vector<int>>& colours)
{
    for (const auto& colour : colours)
        if (colour[0] < 128 && colour[1] < 128 && colour[2] < 128 && colour[3] == 255)
            return true;
    return false;
}

// The counterpart for light text on a dark background. A channel of exactly 128 is neither light
// nor dark.
bool holdsLightPixel(const std::vector<std::vector<int>>& colours)
{
    for (const auto& colour : colours)
        if (colour[0] > 128 && colour[1] > 128 && colour[2] > 128 && colour[3] == 255)
            return true;
    return false;
}

// Settings that turn the panels light.
void useLightTheme(CliRunner& cli)
{
    // The settings live in the runner's own folder and are read by the runs that follow, so this
    // has to come before them and stays in force until the file is written again.
    cli.folder().write("data/Wirebench/Wirebench16.settings.xml", "<ApplicationSettings ThemePreference=\"Light\"/>");
}

// Like near, but with a tolerance chosen by the caller and only for opaque pixels: with 224 and 2,
// {222, 224, 226, 255} passes and a channel of 221 fails.
bool nearBy(const std::vector<int>& colour, int grey, int tolerance)
{
    return colour.size() == 4 && std::abs(colour[0] - grey) <= tolerance && std::abs(colour[1] - grey) <= tolerance &&
           std::abs(colour[2] - grey) <= tolerance && colour[3] == 255;
}

// The panel's background module is a type this program does not have: it draws nothing, and no
// outline, handle or grip of an adorner shows where it lies.
TEST(ScreenshotCli, AnEmptyPanelShowsItsCanvasAndGridAlone)
{
    CliRunner cli;
    const auto opaque = cli.run({"--new", "--screenshot", "p.png", "--view", "panel"});
    ASSERT_EQ(opaque.exitCode, 0) << opaque.out << opaque.err;
    const PngSize size = pngSize(cli.folder() / "p.png");
    ASSERT_EQ(size.width, 512);
    ASSERT_EQ(size.height, 512);
    // The vectors are compared whole, so one extra colour anywhere on the panel fails the test.
    // The comparison also relies on the order in which the tool lists the colours, 211 before 221.
    EXPECT_EQ(regionColours(cli.folder() / "p.png", 0, 0, size.width, size.height),
              (std::vector<std::vector<int>>{{211, 211, 211, 255}, {221, 221, 221, 255}}));

    // Without canvas and grid nothing is drawn at all.
    const auto clear = cli.run({"--new", "--screenshot", "t.png", "--view", "panel", "--transparent"});
    ASSERT_EQ(clear.exitCode, 0) << clear.out << clear.err;
    // Fully clear must be the only colour, which shows that the opaque picture held nothing but
    // canvas and grid.
    EXPECT_EQ(regionColours(cli.folder() / "t.png", 0, 0, size.width, size.height),
              (std::vector<std::vector<int>>{{0, 0, 0, 0}}));
}

TEST(ScreenshotCli, TheModuleBrowserAtItsSizeAndScales)
{
    CliRunner cli;
    struct Case
    {
        const char* scale;
        int width;
        int height;
    };
    // The sizes are 400x600 times the scale. At 16 the browser is 6400 wide, so the limit of 4096
    // pixels that holds for a wide structure view does not apply to it.
    for (const Case& c : {Case{"1", 400, 600}, Case{"0.1", 40, 60}, Case{"16", 6400, 9600}})
    {
        const auto result = cli.run({"--new", "--screenshot", "b.png", "--view", "browser", "--scale", c.scale});
        EXPECT_EQ(result.exitCode, 0) << c.scale << result.out << result.err;
        EXPECT_EQ(lastJsonLine(result.out), R"({"cmd":"screenshot","ok":true,"path":"b.png","view":"browser"})");
        const PngSize size = pngSize(cli.folder() / "b.png");
        EXPECT_EQ(size.width, c.width) << c.scale;
        EXPECT_EQ(size.height, c.height) << c.scale;
        EXPECT_TRUE(pngcheckAccepts(cli.folder() / "b.png")) << c.scale;
    }
    // Without a theme setting the program starts dark, whatever the system's theme.
    ASSERT_EQ(cli.run({"--new", "--screenshot", "b.png", "--view", "browser"}).exitCode, 0);
    const fs::path file = cli.folder() / "b.png";
    // Five pixels inside the right edge and halfway down, a place where the browser shows plain
    // background: 56 when dark, 224 when light.
    EXPECT_TRUE(nearBy(wbtest::pngPixel(file.string(), "395,300"), 56, 2));
    // Category tree and module list each start with a row of light text.
    EXPECT_TRUE(holdsLightPixel(regionColours(file, 10, 0, 180, 13)));
    // The tree's text is sought in columns 10 to 189 and the list's in 194 to 375, each only in
    // the top 13 or 15 rows, so text further down cannot satisfy the check.
    EXPECT_TRUE(holdsLightPixel(regionColours(file, 194, 0, 182, 15)));

    // The theme setting of the settings file turns the browser light, with dark text.
    cli.folder().write("data/Wirebench/Wirebench16.settings.xml", "<ApplicationSettings ThemePreference=\"Light\"/>");
    ASSERT_EQ(cli.run({"--new", "--screenshot", "l.png", "--view", "browser"}).exitCode, 0);
    const fs::path light = cli.folder() / "l.png";
    EXPECT_TRUE(nearBy(wbtest::pngPixel(light.string(), "395,300"), 224, 2));
    EXPECT_TRUE(holdsDarkPixel(regionColours(light, 10, 0, 180, 13)));
    EXPECT_TRUE(holdsDarkPixel(regionColours(light, 194, 0, 182, 15)));

    // Asking for the dark theme must give the same background as having no settings file at all.
    cli.folder().write("data/Wirebench/Wirebench16.settings.xml", "<ApplicationSettings ThemePreference=\"Dark\"/>");
    ASSERT_EQ(cli.run({"--new", "--screenshot", "d.png", "--view", "browser"}).exitCode, 0);
    EXPECT_TRUE(nearBy(wbtest::pngPixel((cli.folder() / "d.png").string(), "395,300"), 56, 2));
}

TEST(ScreenshotCli, ThePropertiesPanelShowsTheSelectedModuleOrNothing)
{
    CliRunner cli;
    // Without a theme setting the panel is dark, with a selected module or without.
    for (const char* select : {"--select", "--deselect-all"})
    {
        std::vector<std::string> args{"--new", "--add-module", "Oscillator", "0,0", select};
        // --select takes a module as its value, --deselect-all takes none, so the value is added
        // for the first only.
        if (std::string(select) == "--select")
            args.push_back("$$");
        for (const char* more : {"--screenshot", "dark.png", "--view", "properties"})
            args.push_back(more);
        ASSERT_EQ(cli.run(args).exitCode, 0) << select;
        // The strip is the 8 columns left of the panel's content, over the full height, so it must
        // be one plain grey whether or not rows are shown beside it.
        for (const auto& colour : regionColours(cli.folder() / "dark.png", 0, 0, 8, 600))
            EXPECT_TRUE(nearBy(colour, 42, 1)) << select << " " << colour[0] << " " << colour[3];
    }

    // Comes after the dark runs because the setting affects every later run in this folder.
    useLightTheme(cli);
    const auto shown = cli.run({"--new", "--add-module", "Oscillator", "0,0", "--select", "$$", "--screenshot", "p.png",
                                "--view", "properties"});
    EXPECT_EQ(shown.exitCode, 0) << shown.out << shown.err;
    const fs::path file = cli.folder() / "p.png";
    const PngSize size = pngSize(file);
    EXPECT_EQ(size.width, 320);
    EXPECT_EQ(size.height, 600);
    EXPECT_TRUE(nearBy(wbtest::pngPixel(file.string(), "2,300"), 243, 1));
    // Columns 309 and 314 lie in the scroll bar, to the right of the gap at 301 to 304 checked
    // below. Their two greys differ from each other and from the panel's 243, so the bar is really
    // drawn.
    EXPECT_TRUE(nearBy(wbtest::pngPixel(file.string(), "309,300"), 208, 2));
    EXPECT_TRUE(nearBy(wbtest::pngPixel(file.string(), "314,300"), 128, 2));
    // The content lies in columns 8 to 299. Dark pixels there are the text of the selected
    // module's properties.
    EXPECT_TRUE(holdsDarkPixel(regionColours(file, 8, 0, 292, 600)));
    // Left of the content and between it and the scroll bar there is only background.
    for (const auto& colour : regionColours(file, 0, 0, 8, 600))
        EXPECT_TRUE(nearBy(colour, 243, 1)) << colour[0] << " " << colour[3];
    for (const auto& colour : regionColours(file, 301, 0, 4, 600))
        EXPECT_TRUE(nearBy(colour, 243, 1)) << colour[0] << " " << colour[3];

    const auto none = cli.run({"--new", "--add-module", "Oscillator", "0,0", "--deselect-all", "--screenshot", "n.png",
                               "--view", "properties"});
    EXPECT_EQ(none.exitCode, 0) << none.out << none.err;
    // With nothing selected, the whole panel must be background: no rows, no text and no scroll
    // bar.
    for (const auto& colour : regionColours(cli.folder() / "n.png", 0, 0, 320, 600))
        EXPECT_TRUE(nearBy(colour, 243, 1)) << colour[0] << " " << colour[1] << " " << colour[2] << " " << colour[3];
}

// Repeats the single panels' pixel checks inside a composed picture, to show that the room left
// for the panels is also filled.
TEST(ScreenshotCli, ComposedPanelsAreDrawnBesideTheView)
{
    CliRunner cli;
    useLightTheme(cli);
    const auto result = cli.run({"--new", "--add-module", "Oscillator", "96,96", "--screenshot", "c.png",
                                 "--include-browser", "--include-properties"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const fs::path file = cli.folder() / "c.png";
    const PngSize size = pngSize(file);
    // The browser sits at the left edge, so its own coordinates hold here unchanged.
    EXPECT_TRUE(nearBy(wbtest::pngPixel(file.string(), "395,300"), 224, 2));
    EXPECT_TRUE(holdsDarkPixel(regionColours(file, 10, 0, 180, 13)));
    // The properties panel fills the right 320: its background left of the content, the selected module's rows.
    EXPECT_TRUE(nearBy(wbtest::pngPixel(file.string(), std::to_string(size.width - 318) + ",300"), 243, 1));
    // The properties panel starts at width - 320, so width - 312 is its column 8, and the 292
    // columns are the same content area as in the panel's own picture.
    EXPECT_TRUE(holdsDarkPixel(regionColours(file, size.width - 312, 0, 292, 600)));
}

TEST(ScreenshotCli, TheAdornerOfAModuleDrawnAtTheCentreIsBesideIt)
{
    // A new module without a stored rectangle is drawn at the canvas centre; its adorner goes with it,
    // so the picture holds the two close together: the 52-pixel module picture widened by the
    // adorner's layout corner (6.5 left, 10.5 up), with the adorner's blue outline in it.
    CliRunner cli;
    const auto selected = cli.run({"--new", "--add-module", "WB Patch Point out", "--as", "a", "--select", "$a",
                                   "--screenshot", "ad.png", "--view", "panel"});
    ASSERT_EQ(selected.exitCode, 0) << selected.out << selected.err;
    const PngSize size = pngSize(cli.folder() / "ad.png");
    // 52 + 6.5 = 58.5 is rounded up to 59, and 52 + 10.5 = 62.5 to 63. An adorner left at the
    // place of the missing rectangle would make the picture far larger.
    EXPECT_EQ(size.width, 59);
    EXPECT_EQ(size.height, 63);
    bool outline = false;
    // One pixel close to (30, 144, 255) is enough; the small tolerance allows for rounding.
    for (const auto& colour : regionColours(cli.folder() / "ad.png", 0, 0, size.width, size.height))
        outline = outline || (std::abs(colour[0] - 30) <= 2 && std::abs(colour[1] - 144) <= 2 && colour[2] >= 250);
    EXPECT_TRUE(outline);

    // The same module selected and then deselected is 52x52 again, so the extra size above comes
    // from the adorner alone.
    const auto plain = cli.run({"--new", "--add-module", "WB Patch Point out", "--as", "a", "--select", "$a",
                                "--deselect-all", "--screenshot", "plain.png", "--view", "panel"});
    ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;
    EXPECT_EQ(pngSize(cli.folder() / "plain.png").width, 52);
    EXPECT_EQ(pngSize(cli.folder() / "plain.png").height, 52);
}

// The words of the README's quick-start edit: the command after "./build/WirebenchCL", its
// continued lines joined, single quotes taken off.
std::vector<std::string> readmeExampleWords()
{
    // Runs in two stages: the first collects the command into one line, the second splits that
    // line into words. If the file cannot be opened or holds no such command, the result is an
    // empty list, which the test refuses.
    std::ifstream readme(fs::path(WB_TEST_DATA_DIR) / ".." / ".." / "README.md");
    std::string command;
    bool inside = false;
    for (std::string line; std::getline(readme, line);)
    {
        const std::string start = "./build/WirebenchCL ";
        // Only the first command found is taken. Everything up to and including the program's name
        // is dropped, so the words can go straight to the runner.
        if (!inside && line.find(start) != std::string::npos)
        {
            inside = true;
            line = line.substr(line.find(start) + start.size());
        }
        if (!inside)
            continue;
        const bool continued = !line.empty() && line.back() == '\\';
        // The added space keeps the words of two joined lines apart. It also ends the last word of
        // the command, since the loop below stores a word only when it meets a space.
        command += (continued ? line.substr(0, line.size() - 1) : line) + " ";
        if (!continued)
            break;
    }
    std::vector<std::string> words;
    std::string word;
    bool quoted = false;
    // Says that a word has begun, even if it has no letters yet. A quoted empty word is therefore
    // kept, while the run of spaces from an indented continued line adds nothing.
    bool any = false;
    for (const char c : command)
    {
        // Quotes only switch the state and are not copied, so a space between them stays in the
        // word: 'SV Filter' 300,120 gives two words, not three.
        if (c == '\'')
        {
            quoted = !quoted;
            any = true;
        }
        else if (c == ' ' && !quoted)
        {
            if (any)
                words.push_back(word);
            word.clear();
            any = false;
        }
        else
        {
            word += c;
            any = true;
        }
    }
    return words;
}

TEST(ScreenshotCli, TheReadmeExamplePictureShowsItsPatch)
{
    const std::vector<std::string> words = readmeExampleWords();
    ASSERT_FALSE(words.empty());
    // Without this option the command would write no picture, and the checks below would fail with
    // a less helpful message.
    ASSERT_NE(std::find(words.begin(), words.end(), "--screenshot"), words.end());
    CliRunner cli;
    const auto result = cli.run(words);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // Two oscillators side by side and the wire between them, not boxes thousands of pixels apart.
    const fs::path file = cli.folder() / "patch.png";
    const PngSize size = pngSize(file);
    EXPECT_GT(size.width, 150);
    EXPECT_LT(size.width, 400);
    EXPECT_GT(size.height, 80);
    EXPECT_LT(size.height, 300);
    // A pixel counts as wire when it is strongly blue with hardly any red or green, which no grey
    // of the canvas or grid can be.
    bool wire = false;
    for (const auto& colour : regionColours(file, 0, 0, size.width, size.height))
        wire = wire || (colour[0] < 60 && colour[1] < 60 && colour[2] > 150);
    EXPECT_TRUE(wire);
}

// No document is created or loaded before the screenshot. These views do not draw the patch
// itself, yet they must fail with exit code 1 and leave no file.
TEST(ScreenshotCli, PanelViewsNeedADocument)
{
    CliRunner cli;
    for (const std::string view : {"browser", "properties"})
    {
        const auto result = cli.run({"--screenshot", "b.png", "--view", view});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_FALSE(fs::exists(cli.folder() / "b.png"));
    }
}

// The patch point is the only thing drawn, so the picture is just its own 52x52 and fixed pixels
// can be checked.
TEST(ScreenshotCli, APatchPointOnThePanel)
{
    CliRunner cli;
    const auto result = cli.run(
        {"--new", "--add-module", "WB Patch Point out", "--deselect-all", "--screenshot", "p.png", "--view", "panel"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string file = (cli.folder() / "p.png").string();
    const PngSize size = pngSize(file);
    EXPECT_EQ(size.width, 52);
    EXPECT_EQ(size.height, 52);
    // The centre of the picture is the black socket, six pixels to its right is pure white, and
    // near the lower left the canvas shows.
    EXPECT_EQ(wbtest::pngPixel(file, "26,26"), (std::vector<int>{0, 0, 0, 255}));
    EXPECT_EQ(wbtest::pngPixel(file, "32,26"), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_TRUE(near(wbtest::pngPixel(file, "20,45"), 211));
}

TEST(ScreenshotCli, APatchCableBetweenTwoPatchPointsIsDrawnOnThePanel)
{
    CliRunner cli;
    ASSERT_EQ(cli.run({"--new", "--add-module", "WB Patch Point out", "100,100", "--as", "a", "--add-module",
                       "WB Patch Point in", "300,100", "--as", "b", "--patch-cable", "$a:1", "$b:0", "--deselect-all",
                       "--save-as", "doc.wirebench"})
                  .exitCode,
              0);
    // Place the two sockets apart on the panel: the first module panel rectangle after each structure rectangle.
    std::string text = wbtest::fileBytes(cli.folder() / "doc.wirebench");
    const std::string unset = R"(<panelRect l="0" r="0" t="0" b="0"/>)";
    // Each pair holds the start of a module's structure rectangle and the panel place to give it.
    // The module added at 100 is searched for as 96, the value found in the saved file; the one at
    // 300 is stored unchanged.
    for (const auto& [structure, placed] :
         {std::pair<std::string, std::string>{R"(<structRect l="300")",
                                              R"(<panelRect l="200" r="200" t="100" b="100"/>)"},
          std::pair<std::string, std::string>{R"(<structRect l="96")",
                                              R"(<panelRect l="20" r="20" t="100" b="100"/>)"}})
    {
        // Starting at the module's own structure rectangle makes the order of modules in the file
        // unimportant. If that rectangle is missing, the inner search gives npos, the outer one
        // then finds nothing either, and the assertion below catches both.
        const auto at = text.find(unset, text.find(structure));
        ASSERT_NE(at, std::string::npos) << structure;
        text.replace(at, unset.size(), placed);
    }
    std::ofstream(cli.folder() / "placed.wirebench", std::ios::binary) << text;

    const auto result = cli.run({"placed.wirebench", "--deselect-all", "--screenshot", "c.png", "--view", "panel"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    const fs::path file = cli.folder() / "c.png";
    const PngSize size = pngSize(file);
    // The sockets are 200 - 20 = 180 apart and a patch point's picture is 52 wide, so about 232
    // pixels are expected. Anything much narrower means that the places were not taken over.
    ASSERT_GT(size.width, 200);
    // Halfway between the sockets some pixel of the column is cable, not canvas or grid.
    bool cable = false;
    // The column is one pixel wide and runs the full height, so the cable is found however far it
    // sags. It lies midway between the sockets, clear of both.
    for (const auto& colour : regionColours(file, size.width / 2, 0, 1, size.height))
        cable = cable || !(nearBy(colour, 211, 1) || nearBy(colour, 221, 1));
    EXPECT_TRUE(cable);
}

// Uses a test module that faults when it is drawn, and checks that the same process reports this,
// goes on with the next options and can still draw another document.
TEST(ScreenshotCli, AModuleWhoseDrawingFaultsFailsTheScreenshotAndTheRunGoesOn)
{
    CliRunner cli;
    const fs::path modules = cli.folder() / "modules";
    fs::create_directories(modules);
    fs::copy(wbtest::builtTestPlugin("Crash.wbm"), modules / "Crash.wbm");
    // The program finds the module through the ModulePath setting, so the settings must be written
    // before the first run that adds it.
    cli.folder().write("data/Wirebench/Wirebench16.settings.xml",
                       "<ApplicationSettings ModulePath=\"" + modules.string() + "\"/>");
    // Adding and saving the module must succeed, since neither draws it; the fault belongs to the
    // screenshot alone.
    ASSERT_EQ(cli.run({"--new", "--add-module", "WBT Crash Panel", "40,40", "--save-as", "crash.wirebench"}).exitCode,
              0);
    ASSERT_EQ(cli.run({"--new", "--add-module", "WB Patch Point out", "--save-as", "fine.wirebench"}).exitCode, 0);

    const auto result =
        cli.run({"--new", "--load", "crash.wirebench", "--screenshot", "a.png", "--view", "panel", "--screenshot",
                 "b.png", "--view", "panel", "--load", "fine.wirebench", "--screenshot", "c.png", "--view", "panel"});
    // The last screenshot succeeds, yet the exit code is 1: one failed command is enough to fail
    // the run.
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    const auto objects = wbtest::jsonLines(result.out);
    // One object for each command in order: 0 is the new document, 1 the first load, 2 and 3 the
    // faulting screenshots, 4 the second load and 5 the good screenshot.
    ASSERT_EQ(objects.size(), 6u) << result.out << result.err;
    const std::string crash = "rendering crashed inside a plugin module's render method (SIGSEGV/SIGBUS caught by "
                              "signal handler; the headless host probably doesn't satisfy a dependency the plugin's "
                              "GUI expects)";
    // The second fault in the same process must be caught and reported just like the first, so
    // handling one must leave the program ready for another.
    for (std::size_t i : {2u, 3u})
    {
        EXPECT_FALSE(objects[i]["ok"].boolean);
        EXPECT_EQ(objects[i]["error"].text, crash);
    }
    EXPECT_TRUE(objects[5]["ok"].boolean) << result.out;
    EXPECT_FALSE(fs::exists(cli.folder() / "a.png"));
    EXPECT_FALSE(fs::exists(cli.folder() / "b.png"));
    EXPECT_TRUE(fs::exists(cli.folder() / "c.png"));
}
