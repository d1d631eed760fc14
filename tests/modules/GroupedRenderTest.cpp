// Modules of one class that render side by side must give the bytes they give one by one: a patch
// of hand-made voices (oscillators, filters moved by envelopes, amplifiers, all summed) is rendered
// with grouping on and off, over host block sizes that split the spans differently, into 32-bit
// float files that must be identical.

#include "BuiltPatch.h"
#include "ModulePins.h"
#include "engine/ug_container.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace wbtest;

namespace
{
// `voices` voices gated by one slow pulse. Envelopes with different times end their ramps at different samples, so some
// run side by side while others take their own path in the same span.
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
        // pulse, saw, ramp, pulse, saw, sine: oscillators of three value forms side by side
        const char* waveforms[] = {"4", "1", "2", "4", "1", "0"};
        modules += moduleElement("Oscillator", osc, {{oscPitch, pitch}, {oscWaveform, waveforms[v % 6]}});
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

// Builds the patch, renders `frames` frames with grouping on or off and gives back the file its
// recorder wrote into `folder`.
std::string renderPatch(const std::string& modules, const std::string& lines, int32_t hostBlock, float sampleRate,
                        bool grouping, int32_t frames, const TempFolder& folder, const std::string& file)
{
    BuiltPatch patch(modules, lines, "", hostBlock, sampleRate);
    EXPECT_TRUE(patch.ok);
    patch.master.SetGrouping(grouping);
    patch.Render(frames, {});
    patch.master.Close();
    return folder.read(file);
}

struct Run
{
    int32_t hostBlock;
    int voices; // 23 fill vectors of 16 and 4 and leave 3; 11 fill 8, 14 fill 12
};

std::string render(const Run& run, bool grouping)
{
    const int32_t hostBlock = run.hostBlock;
    TempFolder folder;
    const std::string file = (folder / "voices.wav").string();
    std::string lines;
    const std::string modules = voicePatch(run.voices, file, lines);
    return renderPatch(modules, lines, hostBlock, 48000.0f, grouping, 9600 + hostBlock, folder, "voices.wav");
}

// The largest magnitude among the 32-bit float samples of a file the recorder wrote.
float peakOf(const std::string& file)
{
    float peak = 0.0f;
    for (size_t at = 44; at + 4 <= file.size(); at += 4)
    {
        float sample = 0.0f;
        std::memcpy(&sample, file.data() + at, 4);
        peak = std::max(peak, std::fabs(sample));
    }
    return peak;
}

class GroupedRender : public ::testing::TestWithParam<Run>
{
};

TEST_P(GroupedRender, GroupingOnAndOffGiveIdenticalFiles)
{
    const std::string grouped = render(GetParam(), true);
    const std::string alone = render(GetParam(), false);
    ASSERT_GT(grouped.size(), 44u + 4 * 9000u);
    EXPECT_TRUE(grouped == alone) << "the files differ";
    EXPECT_GT(peakOf(grouped), 0.2f) << "the voices do sound";
}

INSTANTIATE_TEST_SUITE_P(HostBlocks, GroupedRender,
                         ::testing::Values(Run{96, 23}, Run{1, 11}, Run{63, 14}, Run{441, 23}, Run{256, 11}),
                         [](const auto& run)
                         { return std::to_string(run.param.hostBlock) + "_" + std::to_string(run.param.voices); });

// Voices gated by three pulses of different rates, so that the members of one group meet events
// at the same sample and at different samples of a span: envelopes change segment, filters switch
// between a moving and a still pitch, and filters without a signal settle at their check a second
// in and go to sleep, while the others of their group keep running side by side.
std::string renderGatedApart(int32_t hostBlock, bool grouping)
{
    TempFolder folder;
    const std::string file = (folder / "apart.wav").string();
    std::string modules = moduleElement("Wave Recorder", 11,
                                        {{recorderFileName, file}, {recorderFormat, "1"}, {recorderTimeLimit, "1.1"}});
    const char* gatePitches[] = {"-1.3", "-0.9", "-0.55"};
    for (int32_t g = 0; g < 3; ++g)
        modules += moduleElement("Oscillator", 20 + g, {{oscPitch, gatePitches[g]}, {oscWaveform, "4"}});
    std::string lines;
    for (int v = 0; v < 13; ++v)
    {
        const int32_t osc = 100 + v * 10, filterEnvelope = osc + 1, filter = osc + 2, ampEnvelope = osc + 3,
                      vca = osc + 4, gate = 20 + v % 3;
        char pitch[16];
        std::snprintf(pitch, sizeof(pitch), "%g", 3.5 + v * 0.15);
        char attack[16];
        std::snprintf(attack, sizeof(attack), "%g", 0.7 * (v % 4));
        modules += moduleElement("ADSR", filterEnvelope, {{adsrAttack, attack}, {adsrDecay, "2"}, {adsrOverall, "7"}});
        modules += moduleElement("SV Filter", filter, {{svResonance, v % 2 ? "2" : "6"}});
        modules += moduleElement("ADSR", ampEnvelope, {{adsrDecay, v % 3 ? "4" : "1"}, {4, v % 2 ? "1" : "3"}});
        modules += moduleElement("VCA", vca);
        // every fourth filter has no signal: it settles and sleeps while its group goes on
        if (v % 4 != 3)
        {
            modules += moduleElement("Oscillator", osc, {{oscPitch, pitch}, {oscWaveform, v % 2 ? "1" : "4"}});
            lines += lineElement(osc, oscOut, filter, svSignal);
        }
        lines += lineElement(gate, oscOut, filterEnvelope, adsrGate);
        lines += lineElement(gate, oscOut, ampEnvelope, adsrGate);
        lines += lineElement(filterEnvelope, adsrOut, filter, svPitch);
        lines += lineElement(filter, svLowPass, vca, vcaSignal);
        lines += lineElement(ampEnvelope, adsrOut, vca, vcaVolume);
        lines += lineElement(vca, vcaOut, 11, 0);
    }
    return renderPatch(modules, lines, hostBlock, 44100.0f, grouping, 48510 + hostBlock, folder, "apart.wav");
}

TEST(GroupedRender, EventsAtDifferentSamplesGroupingOnAndOffGiveIdenticalFiles)
{
    for (int32_t hostBlock : {96, 1, 63, 441})
    {
        SCOPED_TRACE(hostBlock);
        const std::string grouped = renderGatedApart(hostBlock, true);
        ASSERT_GT(grouped.size(), 44u + 4 * 48000u);
        EXPECT_TRUE(grouped == renderGatedApart(hostBlock, false)) << "the files differ";
        EXPECT_GT(peakOf(grouped), 0.2f) << "the voices do sound";
    }
}

// One-pole low and high passes, some with a moving cutoff, some with a still one, in groups that
// mix the two kinds.
std::string renderOnePoles(int32_t hostBlock, bool grouping)
{
    TempFolder folder;
    const std::string file = (folder / "poles.wav").string();
    std::string modules = moduleElement("Wave Recorder", 11,
                                        {{recorderFileName, file}, {recorderFormat, "1"}, {recorderTimeLimit, "0.1"}});
    modules += moduleElement("Oscillator", 12, {{oscPitch, "1"}, {oscWaveform, "0"}});
    std::string lines;
    for (int k = 0; k < 14; ++k)
    {
        const int32_t osc = 100 + 10 * k, filter = osc + 1;
        char pitch[16];
        std::snprintf(pitch, sizeof(pitch), "%g", 2.0 + 0.5 * k);
        modules += moduleElement("Oscillator", osc, {{oscPitch, pitch}});
        modules += moduleElement(k % 2 ? "1 Pole HP" : "1 Pole LP", filter, {{1, k % 4 ? "6" : "2"}});
        lines += lineElement(osc, oscOut, filter, 0) + lineElement(filter, 2, 11, 0);
        if (k % 3 == 0)
            lines += lineElement(12, oscOut, filter, 1);
    }
    return renderPatch(modules, lines, hostBlock, 44100.0f, grouping, 4410 + hostBlock, folder, "poles.wav");
}

TEST(GroupedRender, OnePoleFiltersGroupingOnAndOffGiveIdenticalFiles)
{
    for (int32_t hostBlock : {64, 1, 63})
    {
        SCOPED_TRACE(hostBlock);
        const std::string grouped = renderOnePoles(hostBlock, true);
        ASSERT_GT(grouped.size(), 44u + 4 * 4000u);
        EXPECT_TRUE(grouped == renderOnePoles(hostBlock, false)) << "the files differ";
        EXPECT_GT(peakOf(grouped), 0.2f) << "the filters do sound";
    }
}

// VCAs of every response curve in one group: volumes from envelopes, from a sine crossing 0 V,
// and static ones (silent, unity, scaled), so that the group's members take every routine.
std::string renderVcas(int32_t hostBlock, bool grouping)
{
    TempFolder folder;
    const std::string file = (folder / "vcas.wav").string();
    std::string modules = moduleElement("Wave Recorder", 11,
                                        {{recorderFileName, file}, {recorderFormat, "1"}, {recorderTimeLimit, "0.1"}});
    modules += moduleElement("Oscillator", 12, {{oscPitch, "-1"}, {oscWaveform, "4"}}); // gate
    modules += moduleElement("Oscillator", 13, {{oscPitch, "0"}, {oscWaveform, "0"}});  // volume sine
    std::string lines;
    const char* staticVolumes[] = {"0", "10", "3", "31"};
    for (int k = 0; k < 19; ++k)
    {
        const int32_t osc = 100 + 10 * k, vca = osc + 1, envelope = osc + 2;
        char pitch[16];
        std::snprintf(pitch, sizeof(pitch), "%g", 2.0 + 0.3 * k);
        const char* curve[] = {"1", "2", "3", "0"};
        modules += moduleElement("Oscillator", osc, {{oscPitch, pitch}, {oscWaveform, "1"}});
        modules += moduleElement("VCA", vca, {{vcaResponseCurve, curve[k % 4]}, {vcaVolume, staticVolumes[k % 4]}});
        lines += lineElement(osc, oscOut, vca, vcaSignal) + lineElement(vca, vcaOut, 11, 0);
        if (k % 3 == 0)
        {
            char attack[16];
            std::snprintf(attack, sizeof(attack), "%g", 0.4 * (k % 5));
            modules += moduleElement("ADSR", envelope, {{adsrAttack, attack}, {adsrDecay, "3"}});
            lines += lineElement(12, oscOut, envelope, adsrGate) + lineElement(envelope, adsrOut, vca, vcaVolume);
        }
        else if (k % 3 == 1)
        {
            lines += lineElement(13, oscOut, vca, vcaVolume);
        }
    }
    return renderPatch(modules, lines, hostBlock, 44100.0f, grouping, 4410 + hostBlock, folder, "vcas.wav");
}

TEST(GroupedRender, VcasGroupingOnAndOffGiveIdenticalFiles)
{
    for (int32_t hostBlock : {96, 1, 63})
    {
        SCOPED_TRACE(hostBlock);
        const std::string grouped = renderVcas(hostBlock, true);
        ASSERT_GT(grouped.size(), 44u + 4 * 4000u);
        EXPECT_TRUE(grouped == renderVcas(hostBlock, false)) << "the files differ";
        EXPECT_GT(peakOf(grouped), 0.2f) << "the VCAs do sound";
    }
}

// A polyphonic container (Midi to CV -> Oscillator -> SV Filter -> VCA, voices copied by the
// engine) beside eight hand-made voices, notes starting and ending while it renders: voices wake,
// fade and sleep. Voice copies keep their places; the hand-made voices around them are arranged.
std::string renderPolyphonic(int32_t hostBlock, bool grouping, bool handMade = true)
{
    TempFolder folder;
    const std::string file = (folder / "poly.wav").string();
    std::string modules = moduleElement("Wave Recorder", 11,
                                        {{recorderFileName, file}, {recorderFormat, "1"}, {recorderTimeLimit, "0.25"}});
    modules += moduleElement("Midi to CV", 20) + moduleElement("Oscillator", 30) +
               moduleElement("SV Filter", 40, {{svResonance, "6"}}) + moduleElement("VCA", 50);
    std::string lines = lineElement(20, 4, 30, oscPitch) + lineElement(30, oscOut, 40, svSignal) +
                        lineElement(40, svLowPass, 50, vcaSignal) + lineElement(50, vcaOut, 11, 0);
    for (int v = 0; v < (handMade ? 8 : 0); ++v)
    {
        const int32_t osc = 100 + v * 10, filter = osc + 1, vca = osc + 2;
        char pitch[16];
        std::snprintf(pitch, sizeof(pitch), "%g", 4.0 + v * 0.3);
        modules += moduleElement("Oscillator", osc, {{oscPitch, pitch}}) + moduleElement("SV Filter", filter) +
                   moduleElement("VCA", vca, {{vcaVolume, "3"}});
        lines += lineElement(osc, oscOut, filter, svSignal) + lineElement(filter, svLowPass, vca, vcaSignal) +
                 lineElement(vca, vcaOut, 11, 0);
    }
    const std::string xml = "<Document><DSP><Container Id=\"1\" Polyphonic=\"1\"><Modules>" + modules +
                            "</Modules><Lines>" + lines + "</Lines></Container></DSP></Document>";
    TiXmlDocument description;
    description.Parse(xml.c_str());
    FakeAudioMaster master(hostBlock, 48000.0f);
    master.SetHostBlockSize(hostBlock);
    EXPECT_TRUE(master.TryBuildDsp(&description, {}).ok);
    auto* voices = dynamic_cast<ug_container*>(master.FindModule(1));
    EXPECT_TRUE(voices && voices->polyphonic);
    master.SetGrouping(grouping);
    master.Resume();
    int32_t note = 0;
    for (int64_t done = 0; done < 12100 && voices; done += hostBlock)
    {
        // every 20 ms a note starts, 50 ms later it ends (the first at 0)
        const int64_t next = (done + 959) / 960 * 960;
        if (next < done + hostBlock)
        {
            const int32_t key = 40 + 7 * (note % 6);
            const uint8_t on[3] = {0x90, static_cast<uint8_t>(key), 100};
            voices->ReceiveMidi(voices, next, on, 3);
            const uint8_t off[3] = {0x80, static_cast<uint8_t>(40 + 7 * ((note + 3) % 6)), 0};
            if (note >= 3)
                voices->ReceiveMidi(voices, next, off, 3);
            ++note;
        }
        master.ProcessHostBlock(hostBlock, nullptr, nullptr, 0, 0);
    }
    master.Close();
    return folder.read("poly.wav");
}

TEST(GroupedRender, PolyphonicPatchGroupingOnAndOffGiveIdenticalFiles)
{
    for (int32_t hostBlock : {96, 63})
    {
        SCOPED_TRACE(hostBlock);
        const std::string grouped = renderPolyphonic(hostBlock, true);
        const std::string alone = renderPolyphonic(hostBlock, false);
        ASSERT_GT(grouped.size(), 44u + 4 * 11000u);
        EXPECT_TRUE(grouped == alone) << "the files differ";
        // the container's voices do sound (a voice is silent until it plays a note)
        EXPECT_GT(peakOf(renderPolyphonic(hostBlock, true, false)), 0.2f);
    }
}
} // namespace
