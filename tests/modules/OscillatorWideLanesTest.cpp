// "Oscillator" with the eight-lane (AVX2) table reads must give the bytes of the four-lane (SSE2)
// ones: saws, ramps and pulses at static pitches, started at several phases, rendered alone and
// side by side in groups of every size, over blocks that leave spans of any length.

#include "BitwiseEqual.h"
#include "BuiltPatch.h"
#include "ModulePins.h"
#include "WideLanesSwitch.h"
#include "modules/common/WideLanes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace wbtest;

namespace
{
struct Voice
{
    const char* waveform; // 1 saw, 2 ramp, 4 pulse
    float pitch;          // volts; 12 V lies above half the sample rate
    float phaseMod;       // a static value moves the starting phase
    float pulseWidth;
};

// 7 saws, 6 ramps and 5 pulses: groups of four and the rest of each form, from near half the
// sample rate (steps near half a cycle, the phase wrapping within a vector) to slow waves (steps of
// at most one table entry, read without gathers); the last three saws, the last two ramps and the
// last pulse are all slow. A Phase Mod of 0.1 V starts the wave a few entries before the table's end.
const Voice voices[] = {
    {"1", 5.0f, 0.0f, 0.0f},   {"1", 7.91f, -2.2f, 0.0f}, {"1", 9.6f, 0.0f, 0.0f},  {"1", 12.0f, 0.0f, 0.0f},
    {"1", -3.0f, 0.1f, 0.0f},  {"1", 0.37f, 1.3f, 0.0f},  {"1", 2.6f, 0.0f, 0.0f},  {"2", 4.1f, 0.0f, 0.0f},
    {"2", 9.9f, 0.7f, 0.0f},   {"2", -1.5f, 0.0f, 0.0f},  {"2", 6.66f, 3.1f, 0.0f}, {"2", 2.0f, 0.1f, 0.0f},
    {"2", 1.0f, -4.4f, 0.0f},  {"4", 5.5f, 0.0f, -7.0f},  {"4", 9.3f, 1.9f, 3.0f},  {"4", 1.75f, 0.0f, 9.5f},
    {"4", 7.2f, -0.6f, -9.9f}, {"4", 0.5f, 0.1f, -5.0f},
};

std::string text(float value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.9g", value);
    return buffer;
}

constexpr int32_t voiceCount = static_cast<int32_t>(std::size(voices));
constexpr int32_t recorderCount = (voiceCount + 1) / 2;
constexpr int32_t frames = 4400; // about the recorders' time limit, 0.1 s

// The 32-bit float samples of a two-channel file the recorder wrote, one vector per channel.
std::vector<std::vector<float>> channelsOf(const std::string& file)
{
    std::vector<std::vector<float>> channels(2);
    const size_t data = file.find("data");
    if (data == std::string::npos)
        return channels;
    for (size_t at = data + 8; at + 8 <= file.size(); at += 8)
        for (int c = 0; c < 2; ++c)
        {
            float sample = 0.0f;
            std::memcpy(&sample, file.data() + at + 4 * c, 4);
            channels[c].push_back(sample);
        }
    return channels;
}

// Every voice's samples, each voice into one channel of a recorder's file.
std::vector<std::vector<float>> render(int32_t hostBlock, bool grouping, bool wide)
{
    WideLanesSwitch widths(wide);
    TempFolder folder;
    std::string modules;
    std::string lines;
    for (int32_t r = 0; r < recorderCount; ++r)
        modules += moduleElement("Wave Recorder", 10 + r,
                                 {{recorderFileName, (folder / ("voices" + std::to_string(r) + ".wav")).string()},
                                  {recorderFormat, "1"},
                                  {recorderTimeLimit, "0.1"}});
    for (int32_t v = 0; v < voiceCount; ++v)
    {
        const Voice& voice = voices[v];
        const int32_t id = 100 + v;
        modules += moduleElement("Oscillator", id,
                                 {{oscPitch, text(voice.pitch)},
                                  {oscWaveform, voice.waveform},
                                  {oscPhaseMod, text(voice.phaseMod)},
                                  {oscPulseWidth, text(voice.pulseWidth)}});
        lines += lineElement(id, oscOut, 10 + v / 2, v % 2 ? recorderRight : recorderLeft);
    }
    BuiltPatch patch(modules, lines, "", hostBlock, 44100.0f);
    EXPECT_TRUE(patch.ok);
    patch.master.SetGrouping(grouping);
    patch.Render(4410 + hostBlock, {});
    patch.master.Close();
    std::vector<std::vector<float>> out;
    for (int32_t r = 0; r < recorderCount; ++r)
        for (auto& channel : channelsOf(folder.read("voices" + std::to_string(r) + ".wav")))
            out.push_back(std::move(channel));
    out.resize(voiceCount);
    return out;
}

class OscillatorWideLanes : public ::testing::TestWithParam<int32_t>
{
};

TEST_P(OscillatorWideLanes, EightLaneReadsGiveTheFourLaneBytes)
{
    if (!cpuRunsWideLanes())
        GTEST_SKIP() << "this CPU has no AVX2";
    const int32_t hostBlock = GetParam();
    for (bool grouping : {true, false})
    {
        SCOPED_TRACE(grouping ? "side by side" : "one by one");
        const auto narrow = render(hostBlock, grouping, false);
        const auto wide = render(hostBlock, grouping, true);
        for (int32_t v = 0; v < voiceCount; ++v)
        {
            ASSERT_GE(narrow[v].size(), static_cast<size_t>(frames)) << "voice " << v;
            expectBitwiseEqual(wide[v], narrow[v], "voice " + std::to_string(v));
            float peak = 0.0f;
            for (float sample : narrow[v])
                peak = std::max(peak, std::fabs(sample));
            // The voice above half the sample rate plays the silent table.
            if (voices[v].pitch < 10.0f)
            {
                EXPECT_GT(peak, 0.01f) << "voice " << v << " sounds";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, OscillatorWideLanes, ::testing::Values(1, 63, 96, 441),
                         [](const auto& testCase) { return std::to_string(testCase.param); });
} // namespace
