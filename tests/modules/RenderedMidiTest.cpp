// MIDI patches rendered through the real program: "Trigger to MIDI" plays a note into a
// containerised "Midi to CV" (directly, or through a "MIDI Filter"), the recorder writes 32-bit
// float frames and a small Python step reads them back bit for bit. Also the I/O modules in a
// render: one message for a second "Sound In", "Sound Out" and "VST Input" changing nothing.

#include "support/CliRunner.h"
#include "support/FileBytes.h"
#include "support/StrictJson.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using wbtest::CliRunner;
using wbtest::JsonValue;

namespace
{
// The script reads fixed offsets: format tag and channel count at 20, data size at 40, samples
// from 44. A header of any other layout trips an assert or gives wrong values. Samples are
// unpacked as unsigned integers, not floats, so two values match only when all 32 bits do, and
// -0.0 differs from 0.0. The "From" lists are sorted sets: one entry means the channel held a
// single value from that frame to the end.
const char* const frames = R"PY(#!/usr/bin/env python3
"""Reads a 32-bit float stereo WAVE file with struct and prints one line of JSON: the frame count,
the bit patterns (hex) of both channels in the first frames, and the distinct patterns of each
channel from frame FROM on."""
import json
import struct
import sys


def main():
    path, start = sys.argv[1], int(sys.argv[2])
    data = open(path, "rb").read()
    assert data[0:4] == b"RIFF" and data[8:12] == b"WAVE"
    fmt, channels = struct.unpack("<HH", data[20:24])
    assert fmt == 3 and channels == 2, (fmt, channels)
    size = struct.unpack("<I", data[40:44])[0]
    values = struct.unpack("<%dI" % (size // 4), data[44:44 + size])
    left, right = values[0::2], values[1::2]
    print(json.dumps({"frames": len(left),
                      "left": ["%08x" % v for v in left[:8]],
                      "right": ["%08x" % v for v in right[:8]],
                      "leftFrom": sorted({"%08x" % v for v in left[start:]}),
                      "rightFrom": sorted({"%08x" % v for v in right[start:]})}))


main()
)PY";

// Writes the script into the run's folder on each call, so a test needs no setup before it. `wave`
// is a name inside that folder, while the recorder gets a full path. Output that isn't strict JSON
// throws with the raw text in the message, which fails the calling test.
JsonValue readFrames(const CliRunner& cli, const std::string& wave, int from)
{
    cli.folder().write("frames.py", frames);
    // The name goes between single quotes on a command line, so it must not contain one itself.
    const std::string text = wbtest::captureInFolder(cli, "python3 frames.py '" + wave + "' " + std::to_string(from));
    std::string error;
    auto value = wbtest::parseStrictJson(text, &error);
    if (!value)
        throw std::runtime_error("frames of " + wave + ": " + error + ": " + text);
    return *value;
}

// Keeps the order of the array, so "left" and "right" compare frame by frame and the sorted "From"
// lists compare as sets.
std::vector<std::string> texts(const JsonValue& array)
{
    std::vector<std::string> result;
    for (const JsonValue& v : array.items)
        result.push_back(v.text);
    return result;
}

// "Trigger to MIDI" with its gate up at `pitchVolts` into a containerised "Midi to CV", whose pitch
// and gate a float recorder takes for 50 ms into `wave` (a full path). `between` adds modules on
// the MIDI wire.
std::vector<std::string> notePatch(const std::string& wave, const std::string& pitchVolts,
                                   const std::vector<std::string>& between = {},
                                   const std::string& midiToCv = "Midi to CV",
                                   const std::vector<std::string>& recorded = {"$m:Pitch", "$m:Gate"})
{
    // Each "--as" gives a handle that later arguments use as "$tm", "$m" or "$r", so a module must
    // be added before anything refers to it. "Format" has to stay on the setting that writes
    // 32-bit floats, or the script's format assert fails.
    std::vector<std::string> args{"--new",
                                  "--add-module",
                                  "Trigger to MIDI",
                                  "0,0",
                                  "--as",
                                  "tm",
                                  "--set-pin",
                                  "$tm:Gate",
                                  "10",
                                  "--set-pin",
                                  "$tm:Pitch",
                                  pitchVolts,
                                  "--add-module",
                                  midiToCv,
                                  "0,0",
                                  "--as",
                                  "m",
                                  "--add-module",
                                  "Wave Recorder",
                                  "0,0",
                                  "--as",
                                  "r",
                                  "--set-pin",
                                  "$r:File Name",
                                  wave,
                                  "--set-pin",
                                  "$r:Format",
                                  "1",
                                  "--set-pin",
                                  "$r:Time Limit",
                                  "0.05"};
    // Goes in after "tm" and "m" exist, because the extra modules connect to both. A non-empty
    // `between` replaces the direct wire, so it must bring its own connections from "$tm:MIDI Out"
    // and to "$m:MIDI In".
    args.insert(args.end(), between.begin(), between.end());
    if (between.empty())
        args.insert(args.end(), {"--connect", "$tm:MIDI Out", "$m:MIDI In"});
    // `recorded` needs two entries: the first goes to the left channel, the second to the right.
    // Clearing the selection before picking "$m" puts that module alone into the container, while
    // the MIDI source and the recorder stay outside.
    args.insert(args.end(), {"--connect", recorded[0], "$r:Left (Mono)", "--connect", recorded[1], "$r:Right",
                             "--deselect-all", "--select", "$m", "--containerise", "--autorender"});
    return args;
}

// Bit patterns of the floats 0.6, 1.0 and 0.0. A signal of 6 V is recorded as 0.6, a tenth of its
// voltage, so the 1.0 of an open gate stands for 10 V.
const std::string sixVolts = "3f19999a";
const std::string one = "3f800000";
const std::string zero = "00000000";
} // namespace

TEST(RenderedMidi, TriggerToMidiPlaysMidiToCvInAContainer)
{
    CliRunner cli;
    const auto result = cli.run(notePatch((cli.folder() / "note.wav").string(), "6"));
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(wbtest::lastJsonResult(result.out)["ok"].boolean);
    // soxi reads the header independently of the Python step and prints the channel count with a
    // newline. Its error text is dropped, so a file it can't read shows up as a mismatch here.
    EXPECT_EQ(wbtest::captureInFolder(cli, "soxi -c note.wav 2>/dev/null"), "2\n");

    const JsonValue f = readFrames(cli, "note.wav", 3);
    // 0.05 s at 44100 Hz is 2205 frames; the end may fall up to two frames either way.
    EXPECT_NEAR(f["frames"].number, 2205, 2);
    // The note starts at sample 0: the gate rises three samples later, and the voice's signal
    // leaves the container from then on.
    EXPECT_EQ(texts(f["right"]), (std::vector<std::string>{zero, zero, zero, one, one, one, one, one}));
    EXPECT_EQ(texts(f["rightFrom"]), std::vector<std::string>{one});
    // The pitch is checked from frame 3 on, where the gate is up; its value in the first three
    // frames is left open.
    EXPECT_EQ(texts(f["leftFrom"]), std::vector<std::string>{sixVolts});
}

TEST(RenderedMidi, MidiToCv2PlaysItsVoiceWithATriggerPulse)
{
    CliRunner cli;
    auto result = cli.run(notePatch((cli.folder() / "cv2.wav").string(), "6", {}, "WB MIDI to CV 2"));
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // Reads from frame 0, not 3: this module must have both pitch and gate in place at the very
    // first sample, without the three-sample wait of "Midi to CV".
    JsonValue f = readFrames(cli, "cv2.wav", 0);
    EXPECT_EQ(texts(f["leftFrom"]), std::vector<std::string>{sixVolts});
    EXPECT_EQ(texts(f["rightFrom"]), std::vector<std::string>{one});

    // A second render of the same patch, since the recorder has two inputs: the trigger now takes
    // the place of the pitch on the left.
    result = cli.run(
        notePatch((cli.folder() / "trigger.wav").string(), "6", {}, "WB MIDI to CV 2", {"$m:Trigger", "$m:Gate"}));
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    f = readFrames(cli, "trigger.wav", 23); // 0.5 ms is 22 samples
    // The pulse must be up from frame 0 through the eight frames listed. 0.5 ms at 44100 Hz is
    // 22.05 samples, so frames 0 to 21 are high, and looking from 23 leaves one frame of slack
    // before it must be zero for good.
    EXPECT_EQ(texts(f["left"]), std::vector<std::string>(8, one));
    EXPECT_EQ(texts(f["leftFrom"]), std::vector<std::string>{zero});
}

namespace
{
// A 13.75 Hz square (the oscillator at 0 V) gates "Trigger to MIDI": fourteen notes in a second,
// each restarting a voice of "WB MIDI to CV 2", whose trigger output pulses 0.5 ms (22 samples)
// per note. `polyToMono` routes the trigger through a "WB Poly to Mono" in the container. Answers
// the recorded trigger (left) and gate (right).
struct Recorded
{
    // Both vectors have the same length, and an index means the same frame in each.
    std::vector<float> trigger;
    std::vector<float> gate;
};

// At 13.75 Hz a period lasts about 72.7 ms, or 3207 samples. With the first note at the start, the
// fourteenth begins after 13 periods, near 945 ms, and so still falls within the one-second
// recording.
Recorded fourteenNotes(const CliRunner& cli, const std::string& name, bool polyToMono)
{
    const std::string wave = (cli.folder() / name).string();
    std::vector<std::string> args{"--new",
                                  "--add-module",
                                  "Oscillator",
                                  "0,0",
                                  "--as",
                                  "g",
                                  "--set-pin",
                                  "$g:Pitch",
                                  "0",
                                  "--set-pin",
                                  "$g:Waveform",
                                  "4",
                                  "--add-module",
                                  "Trigger to MIDI",
                                  "0,0",
                                  "--as",
                                  "tm",
                                  "--set-pin",
                                  "$tm:Pitch",
                                  "6",
                                  "--add-module",
                                  "WB MIDI to CV 2",
                                  "0,0",
                                  "--as",
                                  "m",
                                  "--add-module",
                                  "Wave Recorder",
                                  "0,0",
                                  "--as",
                                  "r",
                                  "--set-pin",
                                  "$r:File Name",
                                  wave,
                                  "--set-pin",
                                  "$r:Format",
                                  "1",
                                  "--set-pin",
                                  "$r:Time Limit",
                                  "1",
                                  "--connect",
                                  "$g:Audio Out",
                                  "$tm:Gate",
                                  "--connect",
                                  "$tm:MIDI Out",
                                  "$m:MIDI In",
                                  "--connect",
                                  "$m:Gate",
                                  "$r:Right"};
    // With `polyToMono` both "$m" and "$p" are selected, so the trigger passes through "$p" before
    // it leaves the container. Otherwise "$m" goes in alone and its trigger is wired straight to
    // the recorder.
    if (polyToMono)
        args.insert(args.end(),
                    {"--add-module", "WB Poly to Mono", "0,0", "--as", "p", "--connect", "$m:Trigger", "$p:Input",
                     "--connect", "$p:Output", "$r:Left (Mono)", "--deselect-all", "--select", "$m", "--select", "$p"});
    else
        args.insert(args.end(), {"--connect", "$m:Trigger", "$r:Left (Mono)", "--deselect-all", "--select", "$m"});
    args.insert(args.end(), {"--containerise", "--autorender"});
    const auto result = cli.run(args);
    // Throws because gtest's ASSERT macros work only in functions that return void.
    if (result.exitCode != 0 || !wbtest::lastJsonResult(result.out)["ok"].boolean)
        throw std::runtime_error("render failed: " + result.out + result.err);

    // Finds the data chunk by its tag instead of assuming offset 44. The tag is followed by a
    // 4-byte size, and the samples start 8 bytes after it.
    const std::string bytes = wbtest::fileBytes(wave);
    const size_t data = bytes.find("data");
    if (data == std::string::npos)
        throw std::runtime_error("no data chunk in " + wave);
    // A frame is two 4-byte floats, so 352800 data bytes give 44100 frames.
    const size_t frameCount = wbtest::u32(bytes, data + 4) / 8;
    Recorded recorded{std::vector<float>(frameCount), std::vector<float>(frameCount)};
    for (size_t i = 0; i < frameCount; ++i)
    {
        // In each 8-byte frame the left sample, the trigger, comes first, and the right one, the
        // gate, 4 bytes later. Copying the bytes keeps the exact bits and needs no alignment.
        std::memcpy(&recorded.trigger[i], bytes.data() + data + 8 + 8 * i, 4);
        std::memcpy(&recorded.gate[i], bytes.data() + data + 12 + 8 * i, 4);
    }
    return recorded;
}

// The lengths of the runs of 1.0 in a signal that must be 0 or 1 throughout; a sample of any other
// value ends the answer with a run of length 0.
std::vector<size_t> pulseLengths(const std::vector<float>& signal)
{
    std::vector<size_t> lengths;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        // The comparison is exact, with no tolerance, and NaN fails it too. ADD_FAILURE doesn't
        // stop the test, so returning at the first bad sample keeps the log to one message per
        // signal.
        if (signal[i] != 0.0f && signal[i] != 1.0f)
        {
            ADD_FAILURE() << "sample " << i << ": " << signal[i];
            lengths.push_back(0);
            return lengths;
        }
        if (signal[i] == 0.0f)
            continue;
        // A 1.0 at the start or after a 0.0 opens a new run, so `back()` always has an entry to
        // count in. For example 0 1 1 0 1 gives {2, 1}; a run still open at the end counts with
        // the length it has reached.
        if (i == 0 || signal[i - 1] == 0.0f)
            lengths.push_back(0);
        ++lengths.back();
    }
    return lengths;
}
} // namespace

// Between notes the module rests and sleeps; its trigger must stay at 0 V meanwhile.
TEST(RenderedMidi, FourteenNotesGiveFourteenTriggerPulsesOfHalfAMillisecond)
{
    CliRunner cli;
    const Recorded r = fourteenNotes(cli, "pulses.wav", false);
    // Nearly the full second must be there, or the last notes could be missing; it also makes
    // reading `gate[0]` below valid.
    ASSERT_GE(r.trigger.size(), 44000u);
    EXPECT_EQ(pulseLengths(r.trigger), std::vector<size_t>(14, 22));
    size_t rises = 0;
    for (size_t i = 1; i < r.gate.size(); ++i)
        rises += r.gate[i - 1] == 0.0f && r.gate[i] == 1.0f;
    // The loop compares each frame with the one before it, so a gate already up in frame 0 is not
    // counted there and is added here.
    EXPECT_EQ(rises + (r.gate[0] == 1.0f), 14u) << "one gate per note";
}

// The notes walk the container's nine voices and then reuse them: "WB Poly to Mono" must pass on
// every note's voice, a reused one too, so its output is the same trigger as a direct wire gives.
TEST(RenderedMidi, FourteenNotesPassThroughPolyToMonoWhenVoicesAreReused)
{
    CliRunner cli;
    const Recorded direct = fourteenNotes(cli, "direct.wav", false);
    const Recorded mono = fourteenNotes(cli, "mono.wav", true);
    ASSERT_GE(mono.trigger.size(), 44000u);
    // Fourteen notes on nine voices leave five that land on a voice already used. Checking the
    // pulses themselves matters because the comparison below would also hold if both renders were
    // wrong in the same way.
    EXPECT_EQ(pulseLengths(mono.trigger), std::vector<size_t>(14, 22));
    // Compares sample by sample, so a delay of even one sample through "WB Poly to Mono" fails.
    EXPECT_EQ(mono.trigger, direct.trigger);
}

TEST(RenderedMidi, AMidi2ConverterInMidiOneModeChangesNothing)
{
    CliRunner cli;
    const std::vector<std::string> converter{
        "--add-module", "WB MIDI2 Converter", "0,0",         "--as",      "c",
        "--set-pin",    "$c:Output Mode",     "0",           "--connect", "$tm:MIDI Out",
        "$c:MIDI In",   "--connect",          "$c:MIDI Out", "$m:MIDI In"};
    auto result = cli.run(notePatch((cli.folder() / "direct.wav").string(), "6"));
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    result = cli.run(notePatch((cli.folder() / "converted.wav").string(), "6", converter));
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string direct = wbtest::fileBytes(cli.folder() / "direct.wav");
    // 44 bytes is the header alone. Without this check two recordings with no samples would
    // compare equal and the test would prove nothing.
    ASSERT_GT(direct.size(), 44u);
    // The whole files must match, header included, so the converter may neither change the note
    // nor shift it by a sample.
    EXPECT_EQ(wbtest::fileBytes(cli.folder() / "converted.wav"), direct);
}

TEST(RenderedMidi, AMidiFilterBetweenPassesOnlyNotesInItsRange)
{
    // The notes lie 12 per volt: 5 V plays note 69 and 6 V note 81, so a lower limit of 70
    // separates them.
    const std::vector<std::string> filter{"--add-module", "MIDI Filter", "0,0",         "--as",      "f",
                                          "--set-pin",    "$f:Note Lo",  "70",          "--connect", "$tm:MIDI Out",
                                          "$f:MIDI In",   "--connect",   "$f:MIDI Out", "$m:MIDI In"};
    CliRunner cli;
    auto result = cli.run(notePatch((cli.folder() / "low.wav").string(), "5", filter)); // note 69: below "Note Lo"
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    JsonValue f = readFrames(cli, "low.wav", 0);
    // The gate must stay at zero from the first frame to the last, so not even a short blip of the
    // blocked note gets through.
    EXPECT_EQ(texts(f["rightFrom"]), std::vector<std::string>{zero});

    result = cli.run(notePatch((cli.folder() / "high.wav").string(), "6", filter)); // note 81 passes
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    // Frame 3 is where the gate is up without a filter as well, so the filter may not delay the
    // note beyond that.
    f = readFrames(cli, "high.wav", 3);
    EXPECT_EQ(texts(f["rightFrom"]), std::vector<std::string>{one});
    EXPECT_EQ(texts(f["leftFrom"]), std::vector<std::string>{sixVolts});
}

TEST(RenderedMidi, TwoSoundInsAreReportedOnce)
{
    CliRunner cli;
    // The tone is there to give the render a source; neither "Sound In" is connected to anything.
    // The message must not turn the run into a failure, so the exit code is still 0.
    const auto result = cli.run({"--new", "--add-module", "Sound In", "0,0", "--add-module", "Sound In", "0,0",
                                 "--add-module", "1 KHz Tone", "0,0", "--as", "t", "--render-audio", "t.wav", "--from",
                                 "$t:Signal Out", "--duration", "0.01"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    const std::string message = "You can't use more than 1 Sound In Module, please delete one.\n";
    size_t count = 0;
    // Each search resumes one character after the last hit, so repeated messages are counted one
    // by one.
    for (size_t at = result.out.find(message); at != std::string::npos; at = result.out.find(message, at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << result.out;
}

TEST(RenderedMidi, SoundOutAndVstInputLeaveTheRecordingAsItWas)
{
    CliRunner cli;
    const std::vector<std::string> tone{"--new", "--add-module", "1 KHz Tone", "0,0", "--as", "t"};
    // The empty string is the slot for the file name, which `run` fills in for each render.
    const std::vector<std::string> render{"--render-audio", "", "--from", "$t:Signal Out", "--duration", "0.05"};
    auto run = [&](const std::string& wave, const std::vector<std::string>& extra)
    {
        std::vector<std::string> args = tone;
        // The extra modules go after the tone, because they connect to "$t", and before the render
        // arguments.
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), render.begin(), render.end());
        // `render` has six entries and goes in last, so the fifth from the end is its second
        // entry, the file name, whatever the length of `extra`.
        args[args.size() - 5] = wave;
        const auto result = cli.run(args);
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_TRUE(wbtest::lastJsonResult(result.out)["ok"].boolean) << result.out;
        return wbtest::fileBytes(cli.folder() / wave);
    };
    const std::string plain = run("plain.wav", {});
    ASSERT_GT(plain.size(), 44u);
    // The stop waits for "Sound Out" to fade out; the file ends where the recorder ends it.
    EXPECT_EQ(run("soundout.wav",
                  {"--add-module", "Sound Out", "0,0", "--as", "so", "--connect", "$t:Signal Out", "$so:Out"}),
              plain);

    // "VST Input" gets no host channels in this program: it renders silence.
    const auto result = cli.run({"--new", "--add-module", "VST Input", "0,0", "--as", "v", "--render-audio", "vst.wav",
                                 "--from", "$v:Audio", "--duration", "0.01"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_TRUE(wbtest::lastJsonResult(result.out)["ok"].boolean);
    const std::string vst = wbtest::fileBytes(cli.folder() / "vst.wav");
    ASSERT_GT(vst.size(), 44u);
    // Finding no non-zero byte after the 44-byte header means that all samples are exactly zero.
    // An empty data part would give the same answer, which is why the size is checked first.
    EXPECT_EQ(vst.find_first_not_of('\0', 44), std::string::npos);
}
