// An oversampled container through the real program: a 1 kHz tone through a container whose VCA
// copies it, rendered beside the tone itself. Latency compensation keeps the two channels aligned.

#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
// Prints the lag (lo..hi) at which the second signal best matches the first: the two channels of
// one file, or the first channels of two files. Python's own WAVE reader.
const char* const lagScript = R"(import sys, wave, struct
def channels(name):
    w = wave.open(name)
    n = w.getnchannels()
    frames = w.readframes(w.getnframes())
    values = struct.unpack('<%dh' % (len(frames) // 2), frames)
    return [values[c::n] for c in range(n)]
a, b, lo, hi = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
if a == b:
    first, second = channels(a)[0], channels(a)[1]
else:
    first, second = channels(a)[0], channels(b)[0]
def score(lag):
    return sum(first[i - lag] * second[i] for i in range(2000, 30000))
print(max(range(lo, hi + 1), key=score))
)";

struct Fixture
{
    // With `voices`, a "Midi to CV" in the container makes it polyphonic.
    explicit Fixture(bool voices = false)
    {
        cli.folder().write("lag.py", lagScript);
        // Tone -> [container: VCA at Linear and 10 V] -> 1 Pole LP; the VCA copies its input.
        std::vector<std::string> args{"--new",
                                      "--add-module",
                                      "1 KHz Tone",
                                      "0,0",
                                      "--as",
                                      "t",
                                      "--add-module",
                                      "VCA",
                                      "100,0",
                                      "--as",
                                      "v",
                                      "--add-module",
                                      "1 Pole LP",
                                      "200,0",
                                      "--as",
                                      "f",
                                      "--set-pin",
                                      "$v:Volume",
                                      "10",
                                      "--set-pin",
                                      "$v:Response Curve",
                                      "2",
                                      "--connect",
                                      "$t:0",
                                      "$v:0",
                                      "--connect",
                                      "$v:Output",
                                      "$f:0",
                                      "--deselect-all",
                                      "--select",
                                      "$v"};
        if (voices)
        {
            args.insert(std::find(args.begin(), args.end(), "--deselect-all"),
                        {"--add-module", "Midi to CV", "100,100", "--as", "m"});
            args.insert(args.end(), {"--select", "$m"});
        }
        args.insert(args.end(), {"--containerise", "--as", "c", "--save-as", "plain.wirebench"});
        const CliResult made = cli.run(args);
        EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
        for (const JsonValue& line : jsonLines(made.out))
        {
            if (line["cmd"].text == "add-module" && tone.empty())
                tone = std::to_string(line["handle"].integer());
            if (line["cmd"].text == "containerise")
                container = std::to_string(line["handle"].integer());
        }
        plain = fileBytes(cli.folder() / "plain.wirebench");
    }

    // The document with the container's "Oversampling/Rate" (and "Oversampling/Filter") set.
    void WriteOversampled(const std::string& name, int rate, int filter = 0)
    {
        std::string parameters = "<Parameters>" + parameter(77001, 23, rate);
        if (filter != 0)
            parameters += parameter(77002, 24, filter);
        parameters += "</Parameters>";
        const std::string text =
            std::regex_replace(plain, std::regex("<ProgramNames/>"), "<ProgramNames/>" + parameters,
                               std::regex_constants::format_first_only);
        ASSERT_NE(text, plain);
        cli.folder().write(name, text);
    }
    std::string parameter(int handle, int hostControl, int value) const
    {
        return "<param type=\"0\" handle=\"" + std::to_string(handle) + "\" module=\"" + container +
               "\" hostControl=\"" + std::to_string(hostControl) + "\" private=\"1\"><patch-list><s repeat=\"128\">" +
               std::to_string(value) + "</s></patch-list></param>";
    }

    CliResult Render(const std::string& document, const std::string& wav, bool toneLeft, bool containerRight,
                     const std::string& rate = "44100")
    {
        std::vector<std::string> args{document, "--render-audio", wav, "--duration", "1", "--rate", rate};
        if (toneLeft)
            args.insert(args.end(), {"--from", tone + ":0"});
        if (containerRight)
            args.insert(args.end(), {toneLeft ? "--from-r" : "--from", container + ":Output"});
        return cli.run(args);
    }

    int Lag(const std::string& a, const std::string& b, int lo, int hi)
    {
        return std::stoi(captureInFolder(cli, "python3 lag.py " + a + " " + b + " " + std::to_string(lo) + " " +
                                                  std::to_string(hi)));
    }

    // RMS of one channel as sox measures it.
    double Rms(const std::string& wav, int channel)
    {
        const std::string report =
            captureInFolder(cli, "sox " + wav + " -n remix " + std::to_string(channel) + " stat 2>&1");
        std::smatch found;
        if (!std::regex_search(report, found, std::regex(R"(RMS\s+amplitude:\s+([0-9.eE+-]+))")))
            return -1.0;
        return std::stod(found[1].str());
    }

    CliRunner cli;
    std::string tone, container, plain;
};

bool renderedOk(const CliResult& result)
{
    const std::vector<JsonValue> lines = jsonLines(result.out);
    return result.exitCode == 0 && !lines.empty() && lines.back()["ok"].boolean;
}
// The tone on the left, the container's output on the right: aligned within a sample, with the
// same RMS within 0.5 dB.
void expectAlignedWithTheTone(Fixture& f, const std::string& document)
{
    const CliResult both = f.Render(document, "both.wav", true, true);
    ASSERT_TRUE(renderedOk(both)) << both.out << both.err;
    EXPECT_NEAR(f.Lag("both.wav", "both.wav", -20, 20), 0, 1);
    const double left = f.Rms("both.wav", 1);
    const double right = f.Rms("both.wav", 2);
    ASSERT_GT(left, 0.0);
    ASSERT_GT(right, 0.0);
    EXPECT_LT(std::fabs(20.0 * std::log10(right / left)), 0.5);
}
} // namespace

TEST(OversamplingCli, TheOversampledCopyIsCompensatedToMatchTheTone)
{
    Fixture f;
    ASSERT_FALSE(f.container.empty());
    f.WriteOversampled("os4.wirebench", 4);

    // 14 samples of "WB LatencyAdjust" on the tone: the channels align within a sample.
    expectAlignedWithTheTone(f, "os4.wirebench");

    // Alone, the container's output lags the tone by the oversampler's 14 samples.
    ASSERT_TRUE(renderedOk(f.Render("os4.wirebench", "right.wav", false, true)));
    ASSERT_TRUE(renderedOk(f.Render("os4.wirebench", "tone.wav", true, false)));
    EXPECT_NEAR(f.Lag("tone.wav", "right.wav", 0, 40), 14, 1);
}

TEST(OversamplingCli, APolyphonicOversampledContainerRendersAligned)
{
    // Voices are made inside the 4x container; the tone's path through it is compensated as in a
    // container without voices.
    Fixture f(true);
    ASSERT_FALSE(f.container.empty());
    ASSERT_NE(f.plain.find("Midi to CV"), std::string::npos);
    f.WriteOversampled("poly.wirebench", 4);
    expectAlignedWithTheTone(f, "poly.wirebench");
}

TEST(OversamplingCli, WithTheLongFirTheAlignmentIsExact)
{
    Fixture f;
    f.WriteOversampled("fir.wirebench", 4, 15);
    const CliResult both = f.Render("fir.wirebench", "both.wav", true, true);
    ASSERT_TRUE(renderedOk(both)) << both.out << both.err;
    EXPECT_EQ(f.Lag("both.wav", "both.wav", -20, 20), 0);
    EXPECT_LT(std::fabs(20.0 * std::log10(f.Rms("both.wav", 2) / f.Rms("both.wav", 1))), 0.5);
}

TEST(OversamplingCli, TwoTimesAtNinetySixKilohertzBuildsNoOversampler)
{
    Fixture f;
    f.WriteOversampled("os2.wirebench", 2);
    ASSERT_TRUE(renderedOk(f.Render("plain.wirebench", "plain.wav", true, true, "96000")));
    ASSERT_TRUE(renderedOk(f.Render("os2.wirebench", "os2.wav", true, true, "96000")));
    const std::string plain = fileBytes(f.cli.folder() / "plain.wav");
    ASSERT_GT(plain.size(), 44u);
    EXPECT_TRUE(plain == fileBytes(f.cli.folder() / "os2.wav"));
}

TEST(OversamplingCli, TheFileHasTheChannelsTheResultNames)
{
    // Alone on "Left (Mono)", the container's output lags: the latency pass delays the recorder's
    // unwired "Right" too, which must not count as a second channel.
    Fixture f;
    f.WriteOversampled("os4.wirebench", 4);
    struct Case
    {
        const char* wav;
        bool toneLeft, containerRight;
        int channels;
    };
    for (const Case& c : {Case{"mono.wav", false, true, 1}, Case{"both.wav", true, true, 2}})
    {
        SCOPED_TRACE(c.wav);
        const CliResult result = f.Render("os4.wirebench", c.wav, c.toneLeft, c.containerRight);
        ASSERT_TRUE(renderedOk(result)) << result.out << result.err;
        EXPECT_EQ(jsonLines(result.out).back()["channels"].integer(), c.channels);
        EXPECT_EQ(captureInFolder(f.cli, std::string("soxi -c ") + c.wav), std::to_string(c.channels) + "\n");
    }
}

TEST(OversamplingCli, OnlyTheEllipticOutputFilterLoadsLiquidDsp)
{
    // liquid-dsp (and FFTW beneath it) designs the elliptic output filter and nothing else: a render
    // without oversampling, or with the FIR output filter, never loads it.
    const auto loadsLiquid = [](const CliResult& result)
    {
        std::istringstream lines(result.err);
        for (std::string line; std::getline(lines, line);)
        {
            const auto file = line.find("file=");
            if (file != std::string::npos &&
                (line.find("libliquid", file) != std::string::npos || line.find("libfftw3", file) != std::string::npos))
                return true;
        }
        return false;
    };
    Fixture f;
    f.WriteOversampled("iir.wirebench", 4);
    f.WriteOversampled("fir.wirebench", 4, 15);
    struct Case
    {
        const char* document;
        bool loads;
    };
    for (const Case& c : {Case{"plain.wirebench", false}, Case{"fir.wirebench", false}, Case{"iir.wirebench", true}})
    {
        SCOPED_TRACE(c.document);
        const CliResult result =
            f.cli.run({c.document, "--render-audio", "out.wav", "--duration", "0.2", "--from", f.container + ":Output"},
                      {}, {"LD_DEBUG=files"});
        ASSERT_TRUE(renderedOk(result)) << result.out << result.err;
        EXPECT_EQ(loadsLiquid(result), c.loads) << result.err;
    }
}

TEST(OversamplingCli, AnUnusableLiquidDspFailsTheRenderWithTheReason)
{
    // Empty library files stand for a broken install of liquid-dsp, which designs the elliptic
    // output filter: that render fails and says why; the FIR output filter does not need it.
    Fixture f;
    f.WriteOversampled("iir.wirebench", 4);
    f.WriteOversampled("fir.wirebench", 4, 15);
    std::filesystem::create_directory(f.cli.folder() / "lib");
    f.cli.folder().write("lib/libliquid.so.1", "");
    f.cli.folder().write("lib/libliquid.so", "");
    const std::string brokenLibrary = "LD_LIBRARY_PATH=" + (f.cli.folder() / "lib").string();
    const auto render = [&](const char* document)
    {
        return f.cli.run(
            {document, "--render-audio", "out.wav", "--duration", "0.2", "--from", f.container + ":Output"}, {},
            {brokenLibrary});
    };

    f.cli.folder().write("out.wav", earlierRecording());
    const CliResult failed = render("iir.wirebench");
    EXPECT_EQ(failed.exitCode, 1) << failed.out << failed.err;
    EXPECT_TRUE(f.cli.folder().read("out.wav") == earlierRecording()) << "the earlier recording was replaced";
    const std::vector<JsonValue> lines = jsonLines(failed.out);
    ASSERT_FALSE(lines.empty()) << failed.out;
    EXPECT_EQ(lines.back()["cmd"].text, "render-audio");
    EXPECT_FALSE(lines.back()["ok"].boolean);
    const std::string error = lines.back()["error"].text;
    EXPECT_EQ(error.rfind("The output filter of an oversampled container could not be designed: liquid-dsp cannot "
                          "be loaded: ",
                          0),
              0u)
        << error;
    EXPECT_NE(error.find("libliquid.so.1"), std::string::npos) << error;

    const CliResult fir = render("fir.wirebench");
    EXPECT_TRUE(renderedOk(fir)) << fir.out << fir.err;
}
