// Rendered bytes are part of what the program promises: the same document gives the same samples
// on every run, after every change that only makes rendering faster, and whichever variant of the
// C library's maths functions the machine picks. Fifteen small patches (every oscillator form,
// envelopes, each filter, the gain curves) and the 16-voice benchmark patch are rendered here and
// their sample bytes compared with the bytes these documents rendered to when they were recorded.

#include "support/CliRunner.h"
#include "support/FileBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using wbtest::CliRunner;

namespace
{
struct Patch
{
    std::string name;
    std::string left;
    std::string right; // empty for a mono recording
    std::vector<std::string> verbs;
    uint64_t expected; // FNV-1a of the recorded sample bytes
};

// Each patch's aliases carry its own prefix, so that all live in one document.
const std::vector<Patch>& patches()
{
    static const std::vector<Patch> list = {
        {"saw", "$a:Audio Out", "", {"--add-module", "Oscillator", "0,0", "--as", "a"}, 0x05daf0d518a3b1a2ull},
        {"sine6",
         "$b:Audio Out",
         "",
         {"--add-module", "Oscillator", "0,0", "--as", "b", "--set-pin", "$b:Waveform", "0", "--set-pin", "$b:Pitch",
          "6"},
         0x505653d06f972796ull},
        {"ramp_pm",
         "$c:Audio Out",
         "",
         {"--add-module",
          "Oscillator",
          "0,0",
          "--as",
          "cm",
          "--set-pin",
          "$cm:Waveform",
          "0",
          "--set-pin",
          "$cm:Pitch",
          "4",
          "--add-module",
          "Oscillator",
          "0,0",
          "--as",
          "c",
          "--set-pin",
          "$c:Waveform",
          "2",
          "--connect",
          "$cm:Audio Out",
          "$c:Phase Mod"},
         0xaabb8afeddc55fb1ull},
        {"pulse_sync",
         "$d:Audio Out",
         "",
         {"--add-module",
          "Oscillator",
          "0,0",
          "--as",
          "dm",
          "--set-pin",
          "$dm:Pitch",
          "3.5",
          "--add-module",
          "Oscillator",
          "0,0",
          "--as",
          "d",
          "--set-pin",
          "$d:Waveform",
          "4",
          "--set-pin",
          "$d:Pitch",
          "5.3",
          "--connect",
          "$dm:Audio Out",
          "$d:Sync"},
         // X-Fade on under a streaming Sync: each sync fade steps its weight down by 0.2 from a
         // quarter of the samples left, also where a block boundary splits the fade.
         0xde1b177cf730457dull},
        {"tri_sweep",
         "$e:Audio Out",
         "",
         {"--add-module",
          "Oscillator",
          "0,0",
          "--as",
          "em",
          "--set-pin",
          "$em:Waveform",
          "1",
          "--set-pin",
          "$em:Pitch",
          "0",
          "--add-module",
          "Oscillator",
          "0,0",
          "--as",
          "e",
          "--set-pin",
          "$e:Waveform",
          "3",
          "--connect",
          "$em:Audio Out",
          "$e:Pitch"},
         // The sweep passes table bounds in consecutive blocks: each fade that the rest of a span
         // starts leaves from the table just faded in.
         0x3ae40345c23ee4fbull},
        {"tone", "$f:Signal Out", "", {"--add-module", "1 KHz Tone", "0,0", "--as", "f"}, 0x943b756e1aafbba7ull},
        {"pd",
         "$g:Audio Out",
         "",
         {"--add-module", "Phase Dist Osc", "0,0", "--as", "g", "--set-pin", "$g:Wave2", "2"},
         0x0f8e912fa6a013beull},
        {"adsr_vca",
         "$hv:Output",
         "",
         {"--add-module",
          "Oscillator",
          "0,0",
          "--as",
          "hg",
          "--set-pin",
          "$hg:Pitch",
          "-2",
          "--set-pin",
          "$hg:Waveform",
          "4",
          "--add-module",
          "Oscillator",
          "0,0",
          "--as",
          "ho",
          "--add-module",
          "ADSR",
          "0,0",
          "--as",
          "he",
          "--add-module",
          "VCA",
          "0,0",
          "--as",
          "hv",
          "--connect",
          "$hg:Audio Out",
          "$he:Gate",
          "--connect",
          "$ho:Audio Out",
          "$hv:Signal",
          "--connect",
          "$he:Signal Out",
          "$hv:Volume"},
         0x10aba5790309f61eull},
        {"sv_hp_bp",
         "$i:Hi Pass",
         "$i:Band Pass",
         {"--add-module", "Oscillator", "0,0", "--as", "io", "--add-module", "SV Filter", "0,0", "--as", "i",
          "--set-pin", "$i:Resonance", "8", "--connect", "$io:Audio Out", "$i:Signal"},
         0x55d83c39d2534e14ull},
        {"sv_lp_sweep",
         "$j:Low Pass",
         "$j:Band Reject",
         {"--add-module",
          "Oscillator",
          "0,0",
          "--as",
          "jo",
          "--add-module",
          "Oscillator",
          "0,0",
          "--as",
          "jm",
          "--set-pin",
          "$jm:Pitch",
          "1",
          "--set-pin",
          "$jm:Waveform",
          "0",
          "--add-module",
          "SV Filter",
          "0,0",
          "--as",
          "j",
          "--connect",
          "$jo:Audio Out",
          "$j:Signal",
          "--connect",
          "$jm:Audio Out",
          "$j:Pitch"},
         0xe24882b81743684dull},
        {"moog",
         "$k:Output",
         "",
         {"--add-module", "Oscillator", "0,0", "--as", "ko", "--add-module", "Moog Filter", "0,0", "--as", "k",
          "--set-pin", "$k:Pitch", "4", "--connect", "$ko:Audio Out", "$k:Signal"},
         0x7ea2beb67c78be4dull},
        {"onepole",
         "$l:Output",
         "$lh:Output",
         {"--add-module", "Oscillator",    "0,0",       "--as",      "lo",
          "--add-module", "1 Pole LP",     "0,0",       "--as",      "l",
          "--add-module", "1 Pole HP",     "0,0",       "--as",      "lh",
          "--connect",    "$lo:Audio Out", "$l:Signal", "--connect", "$lo:Audio Out",
          "$lh:Signal"},
         0xb754cd38ac55e9b7ull},
        {"pan",
         "$m:Left Out",
         "$m:Right Out",
         {"--add-module",
          "Oscillator",
          "0,0",
          "--as",
          "mo",
          "--add-module",
          "Oscillator",
          "0,0",
          "--as",
          "mm",
          "--set-pin",
          "$mm:Pitch",
          "0",
          "--set-pin",
          "$mm:Waveform",
          "0",
          "--add-module",
          "Pan",
          "0,0",
          "--as",
          "m",
          "--connect",
          "$mo:Audio Out",
          "$m:Input",
          "--connect",
          "$mm:Audio Out",
          "$m:Pan"},
         0xce302c16a4843cc0ull},
        {"xmix",
         "$n:Signal Out",
         "",
         {"--add-module",
          "Oscillator",
          "0,0",
          "--as",
          "na",
          "--add-module",
          "Oscillator",
          "0,0",
          "--as",
          "nb",
          "--set-pin",
          "$nb:Waveform",
          "3",
          "--add-module",
          "Oscillator",
          "0,0",
          "--as",
          "nm",
          "--set-pin",
          "$nm:Pitch",
          "0",
          "--set-pin",
          "$nm:Waveform",
          "0",
          "--add-module",
          "X-Mix",
          "0,0",
          "--as",
          "n",
          "--connect",
          "$na:Audio Out",
          "$n:Input A",
          "--connect",
          "$nb:Audio Out",
          "$n:Input B",
          "--connect",
          "$nm:Audio Out",
          "$n:Mix"},
         0x21ae697e5ebb3b44ull},
        {"allpass",
         "$p:Output",
         "",
         {"--add-module", "Oscillator", "0,0", "--as", "po", "--add-module", "All Pass", "0,0", "--as", "p",
          "--connect", "$po:Audio Out", "$p:Signal"},
         0x4c7d193527be192cull},
    };
    return list;
}

uint64_t fnv1a(const std::string& bytes, size_t from, size_t count)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = from; i < from + count && i < bytes.size(); ++i)
    {
        hash ^= static_cast<unsigned char>(bytes[i]);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// The sample bytes of a file the recorder wrote (after its 44-byte header), checked against the
// frame count the header gives.
void expectSamples(const std::string& path, uint32_t frameBytes, uint32_t frames, uint64_t expected)
{
    SCOPED_TRACE(path);
    const std::string bytes = wbtest::fileBytes(path);
    ASSERT_EQ(wbtest::u32(bytes, 40), frames * frameBytes);
    ASSERT_EQ(bytes.size(), 44u + frames * frameBytes);
    EXPECT_EQ(fnv1a(bytes, 44, frames * frameBytes), expected);
}

// Every patch records one second at 44.1 kHz into a 32-bit float file (44099 frames: the recorder
// stops one sample before its limit).
void renderPatches(const CliRunner& cli, const std::vector<std::string>& environment)
{
    std::vector<std::string> args = {"--new"};
    for (const Patch& patch : patches())
    {
        args.insert(args.end(), patch.verbs.begin(), patch.verbs.end());
        const std::string recorder = "rec" + patch.name;
        const std::string file = (cli.folder().path() / (patch.name + ".wav")).string();
        args.insert(args.end(),
                    {"--add-module", "Wave Recorder", "900,0", "--as", recorder, "--set-pin",
                     "$" + recorder + ":Format", "1", "--set-pin", "$" + recorder + ":File Name", file, "--set-pin",
                     "$" + recorder + ":Time Limit", "1", "--connect", patch.left, "$" + recorder + ":Left (Mono)"});
        if (!patch.right.empty())
            args.insert(args.end(), {"--connect", patch.right, "$" + recorder + ":Right"});
    }
    args.push_back("--autorender");
    const auto result = cli.run(args, {}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

    for (const Patch& patch : patches())
        expectSamples((cli.folder().path() / (patch.name + ".wav")).string(), patch.right.empty() ? 4 : 8, 44099,
                      patch.expected);
}

// 16 voices of Oscillator -> SV Filter (cutoff moved by an ADSR) -> VCA (ADSR), gated by a slow
// pulse and summed, built by verbs and rendered by render-audio: two seconds at 48 kHz, 16 bit.
void renderVoices(const CliRunner& cli, const std::vector<std::string>& environment)
{
    std::vector<std::string> args = {
        "--new",     "--add-module",   "Oscillator", "0,0",          "--as", "gate", "--set-pin", "$gate:Pitch", "-3",
        "--set-pin", "$gate:Waveform", "4",          "--add-module", "VCA",  "0,0",  "--as",      "mix"};
    for (int v = 1; v <= 16; ++v)
    {
        const std::string n = std::to_string(v);
        char pitch[16];
        std::snprintf(pitch, sizeof(pitch), "%g", 3.0 + (v - 1) * 0.25);
        args.insert(args.end(), {"--add-module",
                                 "Oscillator",
                                 "0,0",
                                 "--as",
                                 "osc" + n,
                                 "--set-pin",
                                 "$osc" + n + ":Pitch",
                                 pitch,
                                 "--add-module",
                                 "ADSR",
                                 "0,0",
                                 "--as",
                                 "fenv" + n,
                                 "--set-pin",
                                 "$fenv" + n + ":Decay",
                                 "3",
                                 "--set-pin",
                                 "$fenv" + n + ":Overall Level",
                                 "8",
                                 "--add-module",
                                 "SV Filter",
                                 "0,0",
                                 "--as",
                                 "filter" + n,
                                 "--set-pin",
                                 "$filter" + n + ":Resonance",
                                 "3",
                                 "--add-module",
                                 "ADSR",
                                 "0,0",
                                 "--as",
                                 "aenv" + n,
                                 "--add-module",
                                 "VCA",
                                 "0,0",
                                 "--as",
                                 "vca" + n});
        args.insert(args.end(), {"--connect", "$gate:Audio Out",           "$fenv" + n + ":Gate",
                                 "--connect", "$gate:Audio Out",           "$aenv" + n + ":Gate",
                                 "--connect", "$osc" + n + ":Audio Out",   "$filter" + n + ":Signal",
                                 "--connect", "$fenv" + n + ":Signal Out", "$filter" + n + ":Pitch",
                                 "--connect", "$filter" + n + ":Low Pass", "$vca" + n + ":Signal",
                                 "--connect", "$aenv" + n + ":Signal Out", "$vca" + n + ":Volume",
                                 "--connect", "$vca" + n + ":Output",      "$mix:Signal"});
    }
    const std::string file = (cli.folder().path() / "voices.wav").string();
    args.insert(args.end(), {"--render-audio", file, "--from", "$mix:Output", "--duration", "2", "--rate", "48000"});
    const auto result = cli.run(args, {}, environment);
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;
    expectSamples(file, 2, 95999, 0x2a08e484dbf4eb19ull);
}

TEST(RenderBytes, PatchesRenderTheRecordedBytes)
{
    CliRunner cli;
    renderPatches(cli, {});
}

TEST(RenderBytes, SixteenVoicesRenderTheRecordedBytes)
{
    CliRunner cli;
    renderVoices(cli, {});
}

// The C library picks sin and cos by processor (a fused multiply-add variant where the processor
// has one); the wave tables built from them must not depend on that choice.
TEST(RenderBytes, SameBytesWithoutTheMathLibrarysFusedMultiplyAddVariants)
{
    const std::vector<std::string> masked = {"GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA,-FMA4,-AVX512F"};
    CliRunner cli;
    renderPatches(cli, masked);
    CliRunner voices;
    renderVoices(voices, masked);
}
} // namespace
