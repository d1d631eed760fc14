// Small patches built from DSP descriptions as the runtime builds them, with their pin defaults,
// the container's default setter and the real wiring, rendered block by block: what a render of
// such a document gives.

#include "BuiltPatch.h"
#include "ModulePins.h"
#include "SignalAnalysis.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace wbtest;

namespace
{
TEST(PatchRender, FixedValuesGiveExactLevelsOnEverySample)
{
    // Each value is a copy of the type's template output; the template itself makes no plug.
    const std::string values = R"(<Plug AutoCopy="0"/><Plug AutoCopy="0"/>)";
    BuiltPatch patch(moduleElement("Fixed Values", 10, {{0, "12"}, {1, "-3"}}, values));
    ASSERT_TRUE(patch.ok);
    auto out = patch.Render(256, {{10, 0}, {10, 1}});
    const auto& twelve = out[{10, 0}];
    const auto& minusThree = out[{10, 1}];
    ASSERT_EQ(twelve.size(), 256u);
    for (size_t i = 0; i < 256; ++i)
    {
        ASSERT_EQ(twelve[i], 1.2f) << i;
        ASSERT_EQ(minusThree[i], -0.3f) << i;
    }
}

// Into a float stereo recorder: every frame of the file holds exactly (1.2, -0.3).
TEST(PatchRender, FixedValuesIntoAFloatStereoRecorderGiveExactFrames)
{
    TempFolder folder;
    const std::string file = (folder / "values.wav").string();
    const std::string values = R"(<Plug AutoCopy="0"/><Plug AutoCopy="0"/>)";
    const std::string modules = moduleElement("Fixed Values", 10, {{0, "12"}, {1, "-3"}}, values) +
                                moduleElement("Wave Recorder", 20, {{2, file}, {3, "1"}, {4, "0.01"}});
    BuiltPatch patch(modules, lineElement(10, 0, 20, 0) + lineElement(10, 1, 20, 1));
    ASSERT_TRUE(patch.ok);
    patch.Render(2048, {});
    patch.master.Close();

    const std::string bytes = folder.read("values.wav");
    ASSERT_GT(bytes.size(), 44u);
    auto u16 = [&](size_t at)
    { return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8); };
    EXPECT_EQ(u16(20), 3); // IEEE float
    EXPECT_EQ(u16(22), 2); // channels
    const size_t frames = (bytes.size() - 44) / 8;
    EXPECT_NEAR(static_cast<double>(frames), 441.0, 1.0); // 10 ms
    for (size_t k = 0; k < frames; ++k)
    {
        float left, right;
        std::memcpy(&left, bytes.data() + 44 + 8 * k, 4);
        std::memcpy(&right, bytes.data() + 48 + 8 * k, 4);
        ASSERT_EQ(left, 1.2f) << k;
        ASSERT_EQ(right, -0.3f) << k;
    }
}

TEST(PatchRender, SawAtTheDefaultPitchIs440HzAndBandLimited)
{
    BuiltPatch patch(moduleElement("Oscillator", 10));
    ASSERT_TRUE(patch.ok);
    const auto out = patch.Render(16384, 10, oscOut);
    EXPECT_NEAR(zeroCrossingFrequency(out, 44100.0, 256), 440.0, 0.01);
    const double fundamental = amplitudeAt(out, 440.0, 44100.0, 256);
    EXPECT_NEAR(fundamental, 0.32, 0.01);
    // At 440 Hz the table whose highest harmonic is 36 plays: it is there, the 37th is not, and
    // between the harmonics (where aliases would fall) and above the band there is only noise.
    EXPECT_GT(amplitudeAt(out, 36 * 440.0, 44100.0, 256), fundamental * 1e-3);
    EXPECT_LT(amplitudeAt(out, 37 * 440.0, 44100.0, 256), fundamental * 1e-4);
    for (double f = 37 * 440.0; f < 22050.0; f += 37.0)
        EXPECT_LT(amplitudeAt(out, f, 44100.0, 256), fundamental * 1e-4) << f << " Hz";
    for (double k = 1.5; k < 36; k += 1.0)
        EXPECT_LT(amplitudeAt(out, k * 440.0, 44100.0, 256), fundamental * 1e-4) << k;
}

TEST(PatchRender, SineAtSixVoltsIs880Hz)
{
    BuiltPatch patch(moduleElement("Oscillator", 10, {{oscPitch, "6"}, {oscWaveform, "0"}}));
    ASSERT_TRUE(patch.ok);
    const auto out = patch.Render(8192, 10, oscOut);
    EXPECT_NEAR(zeroCrossingFrequency(out, 44100.0, 256), 880.0, 0.02);
    EXPECT_NEAR(peakLevel(out, 256), 0.5f, 1e-3);
}

TEST(PatchRender, WhiteNoiseRepeatsForTheSameDocument)
{
    auto render = [](int32_t handle)
    {
        BuiltPatch patch(moduleElement("Oscillator", handle, {{oscWaveform, "5"}}));
        EXPECT_TRUE(patch.ok);
        return patch.Render(2048, handle, oscOut);
    };
    const auto first = render(10);
    EXPECT_GT(rmsLevel(first), 0.2);
    EXPECT_EQ(render(10), first);
    EXPECT_NE(render(11), first);
}

TEST(PatchRender, AdsrWithDefaultPinsPeaksAtOneAndHoldsExactlyTheSustainLevel)
{
    BuiltPatch patch(moduleElement("ADSR", 10));
    ASSERT_TRUE(patch.ok);
    const auto out = patch.Render(22050, 10, adsrOut);
    const auto peak = std::max_element(out.begin(), out.end());
    EXPECT_EQ(*peak, 1.0f);
    // about 9.8 ms of attack
    EXPECT_NEAR(static_cast<double>(peak - out.begin()) / 44100.0, std::pow(2.0, -6.666667), 3.0 / 44100.0);
    EXPECT_EQ(out.back(), 0.7f);
    EXPECT_TRUE(std::all_of(out.end() - 2000, out.end(), [](float v) { return v == 0.7f; }));
}

TEST(PatchRender, AdsrReleasesWhenTheGateIsZero)
{
    BuiltPatch patch(moduleElement("ADSR", 10, {{0, "0"}}));
    ASSERT_TRUE(patch.ok);
    const auto out = patch.Render(4410, 10, adsrOut);
    EXPECT_EQ(peakLevel(out), 0.0f);
}

// A static 5 V input: the low passes settle on it exactly, the high and band passes on 0.
TEST(PatchRender, FiltersSettleOnAStaticInput)
{
    const std::string modules = moduleElement("Fixed Values", 10, {{0, "5"}}, R"(<Plug AutoCopy="0"/>)") +
                                moduleElement("SV Filter", 20) + moduleElement("1 Pole LP", 21) +
                                moduleElement("1 Pole HP", 22) + moduleElement("VCA", 30) + moduleElement("VCA", 31) +
                                moduleElement("VCA", 32);
    // The VCAs only listen, so that the SV filter writes all its outputs.
    const std::string lines = lineElement(10, 0, 20, svSignal) + lineElement(10, 0, 21, onePoleSignal) +
                              lineElement(10, 0, 22, onePoleSignal) + lineElement(20, svHiPass, 30, vcaSignal) +
                              lineElement(20, svBandPass, 31, vcaSignal) + lineElement(20, svBandReject, 32, vcaSignal);
    BuiltPatch patch(modules, lines);
    ASSERT_TRUE(patch.ok);
    const std::vector<std::pair<int32_t, int32_t>> pins = {{20, svLowPass},    {20, svHiPass},   {20, svBandPass},
                                                           {20, svBandReject}, {21, onePoleOut}, {22, onePoleOut}};
    auto out = patch.Render(44100, pins);
    const std::map<std::pair<int32_t, int32_t>, float> settled = {{{20, svLowPass}, 0.5f},  {{20, svHiPass}, 0.0f},
                                                                  {{20, svBandPass}, 0.0f}, {{20, svBandReject}, 0.5f},
                                                                  {{21, onePoleOut}, 0.5f}, {{22, onePoleOut}, 0.0f}};
    for (const auto& [pin, level] : settled)
    {
        SCOPED_TRACE(std::to_string(pin.first) + ":" + std::to_string(pin.second));
        const auto& samples = out[pin];
        EXPECT_TRUE(std::all_of(samples.end() - 1000, samples.end(), [&](float v) { return v == level; }));
    }
    // and further blocks keep those levels while the filters sleep
    out = patch.Render(256, pins);
    for (const auto& [pin, level] : settled)
        EXPECT_EQ(out[pin].back(), level);
}

TEST(PatchRender, MoogFilterFarBelowAToneLowersItsRmsByMoreThan20Db)
{
    // 1 kHz: 5 V plus log2(1000 / 440) octaves; the cutoff at 0 V is 13.75 Hz.
    const std::string pitch = std::to_string(5.0 + std::log2(1000.0 / 440.0));
    const std::string modules = moduleElement("Oscillator", 10, {{oscPitch, pitch}, {oscWaveform, "0"}}) +
                                moduleElement("Moog Filter", 20, {{moogPitch, "0"}});
    BuiltPatch patch(modules, lineElement(10, oscOut, 20, moogSignal));
    ASSERT_TRUE(patch.ok);
    auto out = patch.Render(22050, {{10, oscOut}, {20, moogOut}});
    EXPECT_NEAR(zeroCrossingFrequency(out[{10, oscOut}], 44100.0, 256), 1000.0, 0.05);
    const double tone = rmsLevel(out[{10, oscOut}], 11025);
    const double filtered = rmsLevel(out[{20, moogOut}], 11025);
    EXPECT_LT(decibels(filtered / tone), -20.0);
}
} // namespace
