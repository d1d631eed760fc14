// Renders through the real program: the render verb records an oscillator into a WAVE file, sox
// reads it back and a small Python analysis measures it.

#include "support/CliRunner.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using wbtest::captureInFolder;
using wbtest::CliRunner;
using wbtest::JsonValue;

namespace
{
// Measures a rendered file; sox does the reading. Prints one JSON object (see its doc string).
const char* const analysis = R"PY(#!/usr/bin/env python3
"""Measures a rendered WAVE file for the render tests; sox does the reading.

usage: render_analysis.py FILE SKIP
Prints one line of JSON: the sample rate, the frame count, the peak level, the frequency from
rising zero crossings, the amplitude at that frequency, the highest harmonic above -60 dB of it, and
the largest amplitudes on a 15 Hz grid between the harmonics below it (aliases) and from half a
60 Hz above it up to half the sample rate (60 Hz: outside the window's main lobe).
Frames before SKIP are left out (start-up fades). Amplitudes are of a sine of that peak level.
"""
import json
import math
import struct
import subprocess
import sys


def read_samples(path):
    rate = float(subprocess.run(["soxi", "-r", path], check=True, capture_output=True, text=True).stdout)
    raw = subprocess.run(["sox", path, "-t", "f32", "-e", "floating-point", "-c", "1", "-"],
                         check=True, capture_output=True).stdout
    return rate, list(struct.unpack("<%df" % (len(raw) // 4), raw))


def zero_crossing_frequency(x, rate):
    crossings = [i - 1 + x[i - 1] / (x[i - 1] - x[i]) for i in range(1, len(x)) if x[i - 1] < 0.0 <= x[i]]
    if len(crossings) < 2:
        return 0.0
    return rate * (len(crossings) - 1) / (crossings[-1] - crossings[0])


def amplitude(x, f, rate):
    # Single-bin DFT under a Blackman-Harris window (side lobes below -92 dB), scaled so that a sine
    # of amplitude a reads a.
    n = len(x)
    w = 2.0 * math.pi * f / rate
    re = im = norm = 0.0
    for i, v in enumerate(x):
        t = 2.0 * math.pi * i / (n - 1)
        h = 0.35875 - 0.48829 * math.cos(t) + 0.14128 * math.cos(2 * t) - 0.01168 * math.cos(3 * t)
        re += v * h * math.cos(w * i)
        im += v * h * math.sin(w * i)
        norm += h
    return 2.0 * math.hypot(re, im) / norm


def main():
    path, skip = sys.argv[1], int(sys.argv[2])
    rate, samples = read_samples(path)
    x = samples[skip:skip + 4096]
    f0 = zero_crossing_frequency(x, rate)
    result = {"rate": rate, "frames": len(samples), "peak": max((abs(v) for v in samples), default=0.0),
              "frequency": f0, "fundamental": amplitude(x, f0, rate) if f0 > 0 else 0.0}
    if f0 > 0:
        # The strongest harmonic decides where the band ends: above it only noise is allowed.
        harmonics = [(k, amplitude(x, k * f0, rate)) for k in range(1, int(0.5 * rate / f0) + 1)]
        top = max(k for k, a in harmonics if a > 1e-3 * result["fundamental"])
        grid = [(top * f0 + 60.0) + 15.0 * i for i in range(int((0.5 * rate - top * f0 - 60.0) / 15.0) + 1)]
        between = [f for f in (15.0 * i for i in range(2, int((top + 0.5) * f0 / 15.0)))
                   if abs(f / f0 - round(f / f0)) * f0 > 60.0]
        result["topHarmonic"] = top
        result["worstBetweenHarmonics"] = max((amplitude(x, f, rate) for f in between), default=0.0)
        result["worstAboveTop"] = max((amplitude(x, f, rate) for f in grid), default=0.0)
    print(json.dumps(result))


if __name__ == "__main__":
    main()
)PY";

// Runs the Python script on one rendered file and returns its JSON. The frame count and peak cover
// the whole file, while the frequency and amplitudes come from at most 4096 frames after the
// skipped ones. A file of 256 frames or fewer leaves no window to measure, so it reads a frequency
// of 0 and carries no harmonic fields.
JsonValue analyse(const CliRunner& cli, const std::string& wave)
{
    // The script has to be in the runner's folder before the command below names it by its bare
    // file name.
    cli.folder().write("analysis.py", analysis);
    // Skipping 256 frames puts the window at frames 256 to 4351, so a render needs 4352 frames to
    // fill it; the shortest one here, 0.25 s at 44100 Hz, has 11025. The name goes between single
    // quotes and must not contain one.
    const std::string text = captureInFolder(cli, "python3 analysis.py '" + wave + "' 256");
    std::string error;
    auto value = wbtest::parseStrictJson(text, &error);
    // Output that is not strict JSON ends the test with an exception carrying both the parse error
    // and the captured text.
    if (!value)
        throw std::runtime_error("analysis of " + wave + ": " + error + ": " + text);
    return *value;
}

// Sets no pin, so pitch and waveform are the module's own defaults.
TEST(RenderedOscillator, SawAtTheDefaultPitchIs440HzWithNothingAboveTheBandLimit)
{
    CliRunner cli;
    const auto result = cli.run({"--new", "--add-module", "Oscillator", "--as", "osc", "--render-audio", "saw.wav",
                                 "--from", "$osc:Audio Out", "--duration", "0.5"});
    // An ASSERT stops the test here, so a failed render is reported with the program's output and
    // not as an unreadable file.
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const JsonValue render = wbtest::lastJsonResult(result.out);
    EXPECT_EQ(render["cmd"].text, "render-audio");
    EXPECT_TRUE(render["ok"].boolean);
    EXPECT_EQ(captureInFolder(cli, "soxi -r saw.wav"), "44100\n");
    EXPECT_EQ(captureInFolder(cli, "soxi -c saw.wav"), "1\n");

    const JsonValue a = analyse(cli, "saw.wav");
    EXPECT_NEAR(a["frames"].number, 22050, 2); // the time limit ends the file at its sample
    EXPECT_NEAR(a["frequency"].number, 440.0, 0.05);
    // A saw between -0.5 and 0.5 has a fundamental of 2 * 0.5 / pi, about 0.318.
    EXPECT_NEAR(a["fundamental"].number, 0.32, 0.01);
    // the table of a 440 Hz saw ends at harmonic 36; between the harmonics and above the band there
    // is only the 16-bit file's noise (aliasing would stand 30 dB above the fundamental's -60 dB)
    EXPECT_EQ(a["topHarmonic"].integer(), 36);
    // The limit sits just under the script's threshold for a harmonic, 0.32 * 1e-3 = 3.2e-4. With
    // harmonic 36 at 15840 Hz, the check above the band runs from 15900 Hz up to 22050 Hz.
    EXPECT_LT(a["worstBetweenHarmonics"].number, 3e-4);
    EXPECT_LT(a["worstAboveTop"].number, 3e-4);
}

TEST(RenderedOscillator, SineAtSixVoltsIs880Hz)
{
    CliRunner cli;
    const auto result =
        cli.run({"--new", "--add-module", "Oscillator", "--as", "osc", "--set-pin", "$osc:Pitch", "6", "--set-pin",
                 "$osc:Waveform", "0", "--render-audio", "sine.wav", "--from", "$osc:Audio Out", "--duration", "0.5"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const JsonValue a = analyse(cli, "sine.wav");
    EXPECT_NEAR(a["frequency"].number, 880.0, 0.05);
    // At about 50.1 samples per period the nearest sample can miss the crest by half a step, which
    // lowers the peak by at most 0.001; the tolerance covers that.
    EXPECT_NEAR(a["peak"].number, 0.5, 2e-3);
    // Harmonics 2 to 25, all that fit below 22050 Hz, must stay at or below a thousandth of the
    // fundamental.
    EXPECT_EQ(a["topHarmonic"].integer(), 1);
}

// The noise is seeded by the module's handle, which the saved document keeps.
TEST(RenderedOscillator, WhiteNoiseIsTheSameForTheSameDocumentAcrossRuns)
{
    CliRunner cli;
    const auto made = cli.run({"--new", "--add-module", "Oscillator", "--as", "osc", "--set-pin", "$osc:Waveform", "5",
                               "--save-as", "noise.wirebench"});
    ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
    // The handle is read from the second JSON line; at() throws if the program printed fewer.
    const int64_t handle = wbtest::jsonLines(made.out).at(1)["handle"].integer();
    // The renders below are separate commands without --as, so they address the module by its
    // handle.
    const std::string from = std::to_string(handle) + ":Audio Out";
    for (const char* file : {"a.wav", "b.wav"})
    {
        const auto run = cli.run({"noise.wirebench", "--render-audio", file, "--from", from, "--duration", "0.25"});
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }
    const std::string first = cli.folder().read("a.wav");
    // 11025 mono frames of 16 bits take 22050 bytes, so this rules out two empty or cut-off files
    // comparing equal.
    EXPECT_GT(first.size(), 20000u);
    // Compares the whole files byte for byte, headers included.
    EXPECT_EQ(cli.folder().read("b.wav"), first);
    // Two silent renders would also be identical; the peak shows that there is noise in them.
    EXPECT_GT(analyse(cli, "a.wav")["peak"].number, 0.4);
}
} // namespace
