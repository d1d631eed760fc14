// Module plug-in files run in the engine: the test libraries' gain, oscillator, filter and shell
// delay over a matrix of block sizes, each through the host of its interface; a type whose factory
// makes nothing gives no module; no plug-in object outlives its engine modules.

#include "ModuleRig.h"
#include "SignalAnalysis.h"

#include "core/TextEncoding.h"
#include "engine/ug_gmpi.h"
#include "engine/ug_plugin3.h"
#include "moduledb/ModuleFolderScan.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "moduledb/RetiredModules.h"
#include "moduledb/ScannedModuleFolders.h"
#include "support/TempFolder.h"
#include "support/TestPlugins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

using namespace wbtest;
namespace fs = std::filesystem;

namespace
{
// Gives each test its own folder with copies of the test plug-ins, scanned into the registry. The
// registry is shared by the whole process, so the destructor has to take the modules out again
// before the next test scans its own copies.
class PluginFileModules : public ::testing::Test
{
protected:
    PluginFileModules()
    {
        for (const char* name : {"Plain.wbm", "Section.gmpi", "Bundle.gmpi", "Shell.wbm"})
            fs::copy(builtTestPlugin(name), modules / name, fs::copy_options::recursive);
        addScannedModuleFolder(modules.wstring());
        scanModuleFolder(modules.wstring(), moduleFileExtensions, {}, true);
        scanModuleFolder(modules.wstring(), moduleFileExtensions, {}, false);
    }
    ~PluginFileModules() override
    {
        retireFileModules(false);
        retireFileModules(true);
        clearRetiredModules();
        clearScannedModuleFolders();
    }

    // A bundle is a folder with the library inside it under the same name, so "Section.gmpi" may
    // become "Section.gmpi/Contents/x86_64-linux/Section.gmpi". A plug-in that is a single file is
    // its own library.
    fs::path Library(const char* name) const
    {
        const fs::path path = modules / name;
        return fs::is_directory(path) ? path / "Contents/x86_64-linux" / name : path;
    }

    // Must stay declared before `modules`, whose initialiser creates a subfolder in it.
    TempFolder temp;
    fs::path modules = [this]
    {
        fs::create_directories(temp / "modules");
        return temp / "modules";
    }();
};

// Depends on the sample time alone, so a test can work out the expected output at any time,
// whatever the block size. It swings between about -0.3 and 0.5.
float testSignal(int64_t t)
{
    return 0.4f * static_cast<float>(std::sin(0.01 * static_cast<double>(t))) + 0.1f;
}
} // namespace

TEST_F(PluginFileModules, PlainGainScalesItsSignalAndSleepsWhenTheSignalIsStatic)
{
    for (int32_t blockSize : {1, 63, 441})
    {
        {
            // The inner scope ends the rig, and with it the engine module, before the live plug-in
            // objects are counted.
            ModuleRig rig(L"WBT Plain Gain", blockSize);
            ASSERT_NE(dynamic_cast<ug_plugin3<gmpi::IMpPlugin2>*>(rig.module), nullptr);
            rig.StreamAudio(0, testSignal);
            rig.SetFloat(1, 2.0f);
            rig.ConnectOutput(2);
            rig.Open();
            const std::vector<float> out = rig.Run(1000, 2);
            for (size_t t = 0; t < out.size(); ++t)
                ASSERT_EQ(out[t], testSignal(static_cast<int64_t>(t)) * 0.2f) << blockSize << " at " << t;

            // A static signal: the output is its constant times the gain, and the module sleeps.
            rig.SetAudio(0, 0.5f);
            // At least three whole blocks plus 500 samples, 503 for a block of 1 and 1823 for 441,
            // leave the module time to settle and fall asleep at every block size. With the gain
            // pin at 2 the factor is 0.2, so 0.5 comes out as 0.1.
            rig.Run(blockSize * 3 + 500, 2);
            EXPECT_TRUE(rig.Asleep()) << blockSize;
            EXPECT_EQ(rig.OutputBuffer(2)[0], 0.1f);
        }
        EXPECT_EQ(liveObjectsIn(Library("Plain.wbm")), 0);
    }
}

TEST_F(PluginFileModules, SectionOscPlaysItsPitchAtTheHostsRate)
{
    for (float sampleRate : {44100.0f, 48000.0f})
        for (int32_t blockSize : {63, 441})
        {
            {
                ModuleRig rig(L"WBT Section Osc", blockSize, sampleRate);
                ASSERT_NE(dynamic_cast<ug_gmpi*>(rig.module), nullptr);
                // Pitch 6 is one octave above the 440 Hz of pitch 5, which gives the 880 Hz
                // expected below.
                rig.SetFloat(0, 6.0f);
                rig.ConnectOutput(1);
                rig.Open();
                const std::vector<float> out = rig.Run(static_cast<int32_t>(sampleRate / 10), 1);
                const double step = 2.0 * std::numbers::pi * 880.0 / sampleRate;
                // A step of 97 samples is no multiple of the period, about 50 samples at 44.1 kHz,
                // so the checks land on different phases of the sine.
                for (size_t t = 0; t < out.size(); t += 97)
                    ASSERT_NEAR(out[t], 0.5 * std::sin(step * static_cast<double>(t)), 1e-4)
                        << sampleRate << " Hz, block " << blockSize << ", at " << t;
                EXPECT_NEAR(zeroCrossingFrequency(out, sampleRate), 880.0, 0.5);
            }
            EXPECT_EQ(liveObjectsIn(Library("Section.gmpi")), 0);
        }
}

TEST_F(PluginFileModules, BundleFilterRunsThroughTheOlderFace)
{
    for (int32_t blockSize : {1, 63, 441})
    {
        {
            ModuleRig rig(L"WBT Bundle Filter", blockSize);
            ASSERT_NE(dynamic_cast<ug_plugin3<gmpi::IMpPlugin>*>(rig.module), nullptr);
            rig.SetAudio(0, 1.0f); // 10 V: a step from 0 to 1
            rig.SetFloat(1, 1000.0f);
            rig.ConnectOutput(2);
            rig.Open();
            const std::vector<float> out = rig.Run(500, 2);
            // The smoothing factor of a one-pole low pass at 1000 Hz, about 0.133. From a state of
            // 0 the step response therefore begins 0.133, 0.248 and creeps towards 1.
            const double k = 1.0 - std::exp(-2.0 * std::numbers::pi * 1000.0 / 44100.0);
            double state = 0.0;
            for (size_t t = 0; t < out.size(); ++t)
            {
                // The reference runs in double and is narrowed only for the comparison, which
                // allows a few float steps of difference.
                state += k * (1.0 - state);
                ASSERT_FLOAT_EQ(out[t], static_cast<float>(state)) << blockSize << " at " << t;
            }
        }
        EXPECT_EQ(liveObjectsIn(Library("Bundle.gmpi")), 0);
    }
}

TEST_F(PluginFileModules, ShellDelayHoldsItsSignalBackEightSamples)
{
    // With blocks of 63 the eight held samples have to survive each block boundary: output 63, the
    // first of the second block, is input 55 from the block before.
    ModuleRig rig(L"WBT Shell Delay", 63);
    rig.StreamAudio(0, testSignal);
    rig.ConnectOutput(1);
    rig.Open();
    const std::vector<float> out = rig.Run(300, 1);
    for (size_t t = 0; t < 8; ++t)
        EXPECT_EQ(out[t], 0.0f);
    // Output 8 is input 0. Before that the delay has nothing to give but silence.
    for (size_t t = 8; t < out.size(); ++t)
        ASSERT_EQ(out[t], testSignal(static_cast<int64_t>(t) - 8)) << t;
}

TEST_F(PluginFileModules, ATypeWhoseFactoryMakesNothingHasNoEngineModule)
{
    // The scan does register the type, so the lookup succeeds; only making the module fails. The
    // last check shows that the failed attempt leaves no object behind.
    Module_Info* noise = ModuleRegistry::instance().findModule(L"WBT Section Noise");
    ASSERT_NE(noise, nullptr);
    EXPECT_EQ(noise->createDspModule(), nullptr);
    EXPECT_EQ(liveObjectsIn(Library("Section.gmpi")), 0);
}
