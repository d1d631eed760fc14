// Modules of one class that render side by side must give the bytes they give one by one: a patch
// of hand-made voices (oscillators, filters moved by envelopes, amplifiers, all summed) is rendered
// with grouping on and off, over host block sizes that split the spans differently, into 32-bit
// float files that must be identical.

#include "BuiltPatch.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace wbtest;

namespace
{
enum : int32_t
{
    oscPitch = 0,
    oscWaveform = 2,
    oscOut = 3,
    svSignal = 0,
    svPitch = 1,
    svResonance = 2,
    svLowPass = 3,
    vcaSignal = 0,
    vcaVolume = 1,
    vcaOut = 2,
    adsrGate = 0,
    adsrAttack = 1,
    adsrDecay = 2,
    adsrOverall = 5,
    adsrOut = 6,
    recorderFormat = 3,
    recorderFileName = 2,
    recorderTimeLimit = 4,
};

// `voices` voices gated by one slow pulse; 23 of them fill groups of 16 and 4 and leave 3 that
// run alone. Envelopes with different times end their ramps at different samples, so some run
// side by side while others take their own path in the same span.
std::string voicePatch(int voices, const std::string& file, std::string& lines)
{
    constexpr int32_t gate = 10;
    constexpr int32_t recorder = 11;
    std::string modules = moduleElement("Wave Recorder", recorder,
                                        {{recorderFileName, file}, {recorderFormat, "1"}, {recorderTimeLimit, "0.2"}});
    modules += moduleElement("Oscillator", gate, {{oscPitch, "-1"}, {oscWaveform, "4"}});
    for (int v = 0; v < voices; ++v)
    {
        const int32_t osc = 100 + v * 10, filterEnvelope = osc + 1, filter = osc + 2, ampEnvelope = osc + 3,
                      vca = osc + 4;
        char pitch[16];
        std::snprintf(pitch, sizeof(pitch), "%g", 3.0 + v * 0.2);
        char attack[16];
        std::snprintf(attack, sizeof(attack), "%g", 0.5 * (v % 5));
        modules += moduleElement("Oscillator", osc, {{oscPitch, pitch}, {oscWaveform, v % 3 == 0 ? "4" : "1"}});
        modules += moduleElement("ADSR", filterEnvelope, {{adsrAttack, attack}, {adsrDecay, "3"}, {adsrOverall, "8"}});
        modules += moduleElement("SV Filter", filter, {{svResonance, v % 2 ? "3" : "7"}});
        modules += moduleElement("ADSR", ampEnvelope, {{adsrDecay, v % 4 ? "5" : "2"}});
        modules += moduleElement("VCA", vca);
        lines += lineElement(gate, oscOut, filterEnvelope, adsrGate);
        lines += lineElement(gate, oscOut, ampEnvelope, adsrGate);
        lines += lineElement(osc, oscOut, filter, svSignal);
        lines += lineElement(filterEnvelope, adsrOut, filter, svPitch);
        lines += lineElement(filter, svLowPass, vca, vcaSignal);
        lines += lineElement(ampEnvelope, adsrOut, vca, vcaVolume);
        lines += lineElement(vca, vcaOut, recorder, 0);
    }
    return modules;
}

std::string render(int32_t hostBlock, bool grouping)
{
    TempFolder folder;
    const std::string file = (folder / "voices.wav").string();
    std::string lines;
    const std::string modules = voicePatch(23, file, lines);
    BuiltPatch patch(modules, lines, "", hostBlock, 48000.0f);
    EXPECT_TRUE(patch.ok);
    patch.master.SetGrouping(grouping);
    patch.Render(9600 + hostBlock, {});
    patch.master.Close();
    return folder.read("voices.wav");
}

class GroupedRender : public ::testing::TestWithParam<int32_t>
{
};

TEST_P(GroupedRender, GroupingOnAndOffGiveIdenticalFiles)
{
    const std::string grouped = render(GetParam(), true);
    const std::string alone = render(GetParam(), false);
    ASSERT_GT(grouped.size(), 44u + 4 * 9000u);
    EXPECT_TRUE(grouped == alone) << "the files differ";
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, GroupedRender, ::testing::Values(96, 1, 63, 441, 256));
} // namespace
