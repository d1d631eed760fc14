// The default "Oscillator" (a 440 Hz saw with smoothed peaks) against a small model of its own
// steps, written here without the module's code: the band-limited tables summed term by term, the
// pitch lookup, the table reads and the two 20-sample table crossfades of the start. Every sample
// must match to the bit, in the engine over sample rates and block sizes and in a file the program
// renders.

#include "BitwiseEqual.h"
#include "ModuleRig.h"
#include "OscillatorTableRead.h"
#include "modules/oscillators/ug_oscillator2.h"
#include "support/CliRunner.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

using namespace wbtest;

namespace
{
struct ModelTable
{
    uint32_t switchDown = 0;
    uint32_t upper = 0;
    uint32_t lower = 0;
    std::vector<float> samples; // 514: one cycle of 512 and two more
};

// The smoothed saw set, richest table first: harmonics 1 to 256 of amplitude -1/n x 0.32, grouped
// into tables whose top harmonics lie at least a factor of sqrt(2) apart.
std::vector<ModelTable> smoothedSawTables()
{
    const int count = 256;
    std::vector<double> amplitude(count + 1);
    for (int n = 1; n <= count; ++n)
        amplitude[n] = -1.0 / n * (0.64 * 0.5);

    std::vector<int> groupStarts; // harmonic that starts each group, lowest first
    for (int n = 1; n <= count;)
    {
        groupStarts.push_back(n);
        const double limit = n * 1.414213562373095;
        ++n;
        while (n < count && n < limit)
            ++n;
    }

    const size_t tables = groupStarts.size();
    std::vector<ModelTable> set(tables);
    for (size_t g = 0; g < tables; ++g)
    {
        const size_t entry = tables - 1 - g;
        const int top = groupStarts[g]; // the table holds harmonics 1 to top
        ModelTable& table = set[entry];
        table.upper = static_cast<uint32_t>(1913190429.2305396 / top);
        if (entry + 1 < tables)
        {
            set[entry + 1].lower = table.upper;
            set[entry + 1].switchDown = static_cast<uint32_t>(1913190429.2305396 / top * 0.9438743126816934);
        }
        std::vector<double> weight(top + 1);
        const int termsBefore = top - 1;
        for (int n = 1; n <= top; ++n)
        {
            const float x = static_cast<float>((static_cast<double>(static_cast<float>(n)) - 1.0) * std::numbers::pi *
                                               (1.0 / (termsBefore + 1)));
            weight[n] = amplitude[n] * (0.54 + 0.46 * cosf(x));
        }
        for (int k = 0; k < 514; ++k)
        {
            double sum = 0.0;
            for (int n = top; n >= 1; --n)
                sum += std::sin(k * 0.01227184630308513 * n) * weight[n];
            table.samples.push_back(static_cast<float>(sum));
        }
    }
    set[0].lower = 0;
    set[0].switchDown = 0;
    return set;
}

uint32_t modelIncrement(float pitch, float sampleRate)
{
    auto voltsToHz = [&](int i)
    { return static_cast<float>(std::min(std::pow(2.0, i * 0.020833333333333336 - 15.0) * 440.0, 0.55 * sampleRate)); };
    const float y = std::min(pitch, 2.0f) * 480.0f + 480.0f;
    const int i = static_cast<int>(y);
    const float hz = voltsToHz(i) + (y - static_cast<float>(i)) * (voltsToHz(i + 1) - voltsToHz(i));
    const float perHz = 4294967296.0f / sampleRate;
    return static_cast<uint32_t>(static_cast<int32_t>(hz * perHz + 0.5f));
}

float readTable(const ModelTable& table, uint32_t phase)
{
    return oscillatormodel::readTable(table.samples.data(), phase);
}

// The oscillator's table logic for a static pitch, run span by span.
class SawModel
{
public:
    SawModel(float sampleRate, int spanLength) : span(spanLength), increment(modelIncrement(0.5f, sampleRate)) {}

    std::vector<float> Render(int samples)
    {
        // At the start the pins' values arrive in pin order: "Waveform" and then "Smooth Peaks"
        // each choose the saw set. The first choice starts a crossfade towards the table for the
        // pitch; the second, during that fade, makes both ends of it the richest table.
        ChooseTableSet();
        ChooseTableSet();
        std::vector<float> out;
        while (static_cast<int>(out.size()) < samples)
            Span(out);
        out.resize(samples);
        return out;
    }

private:
    void ChooseTableSet()
    {
        upper = switchDown = 0xFFFFFFFFu;
        current = next = 0;
        if (fadeLeft == 0)
            SelectTable();
    }

    void SelectTable()
    {
        if (fadeLeft > 0 || (switchDown <= increment && increment <= upper))
            return;
        size_t index = set.size() - 1;
        while (index > 0 && set[index].lower > increment)
            --index;
        next = index;
        fadeLeft = 20;
        weight = 1.0f - static_cast<float>(20 - fadeLeft) * (1.0f / 21.0f);
        upper = set[index].upper;
        switchDown = set[index].switchDown;
    }

    void Span(std::vector<float>& out)
    {
        int i = 0;
        const bool fading = fadeLeft > 0;
        for (; i < span && fadeLeft > 0; ++i, --fadeLeft)
        {
            weight -= 1.0f / 21.0f;
            out.push_back((1.0f - weight) * readTable(set[next], phase) + weight * readTable(set[current], phase));
            phase += increment;
        }
        for (; i < span; ++i)
        {
            out.push_back(readTable(set[fading ? next : current], phase));
            phase += increment;
        }
        if (fading && fadeLeft == 0)
        {
            current = next;
            SelectTable();
        }
    }

    const std::vector<ModelTable> set = smoothedSawTables();
    const int span;
    const uint32_t increment;
    uint32_t phase = 0;
    size_t current = 0;
    size_t next = 0;
    int fadeLeft = 0;
    float weight = 0.0f;
    uint32_t upper = 0;
    uint32_t switchDown = 0;
};

struct Engine
{
    float sampleRate;
    int32_t blockSize;
};

class SawAgainstModel : public ::testing::TestWithParam<Engine>
{
};

TEST_P(SawAgainstModel, EverySampleMatchesTheModel)
{
    const Engine e = GetParam();
    ModuleRig rig(L"Oscillator", e.blockSize, e.sampleRate);
    rig.Open();
    const int samples = 2000;
    auto out = rig.Run(samples, ug_oscillator2::PN_AUDIO_OUT);
    out.resize(samples);
    expectBitwiseEqual(out, SawModel(e.sampleRate, e.blockSize).Render(samples));
}

INSTANTIATE_TEST_SUITE_P(Engines, SawAgainstModel,
                         ::testing::Values(Engine{44100.0f, 96}, Engine{44100.0f, 1}, Engine{44100.0f, 63},
                                           Engine{44100.0f, 441}, Engine{48000.0f, 96}, Engine{48000.0f, 1},
                                           Engine{48000.0f, 63}, Engine{48000.0f, 441}),
                         [](const auto& testCase)
                         {
                             return std::to_string(static_cast<int>(testCase.param.sampleRate)) + "_" +
                                    std::to_string(testCase.param.blockSize);
                         });

// The program renders in blocks of 96 samples at 44.1 kHz; a 32-bit float file keeps every bit.
TEST(SawAgainstModel, RenderedFileMatchesTheModel)
{
    CliRunner cli;
    const std::string file = (cli.folder().path() / "saw.wav").string();
    const auto result = cli.run({"--new",
                                 "--add-module",
                                 "Oscillator",
                                 "0,0",
                                 "--as",
                                 "osc",
                                 "--add-module",
                                 "Wave Recorder",
                                 "100,0",
                                 "--as",
                                 "rec",
                                 "--set-pin",
                                 "$rec:Format",
                                 "1",
                                 "--set-pin",
                                 "$rec:File Name",
                                 file,
                                 "--set-pin",
                                 "$rec:Time Limit",
                                 "0.01",
                                 "--connect",
                                 "$osc:Audio Out",
                                 "$rec:Left (Mono)",
                                 "--autorender"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

    const std::string bytes = fileBytes(file);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(u16(bytes, 20), 3); // IEEE float
    std::vector<float> rendered((bytes.size() - 44) / 4);
    std::memcpy(rendered.data(), bytes.data() + 44, rendered.size() * 4);
    ASSERT_GE(rendered.size(), 400u); // past both crossfades
    expectBitwiseEqual(rendered, SawModel(44100.0f, 96).Render(static_cast<int>(rendered.size())));
}
} // namespace
