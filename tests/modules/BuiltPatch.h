#pragma once
// An engine built from a small DSP description, as the runtime builds one, and driven block by
// block; the test reads the modules' output buffers after each block.

#include "engine/UPlug.h"
#include "engine/ug_base.h"
#include "support/engine/FakeAudioMaster.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wbtest
{
struct BuiltPatch
{
    // `modules` and `lines` are the children of the top container's "Modules" and "Lines".
    BuiltPatch(const std::string& modules, const std::string& lines = "", const std::string& patchManager = "",
               int32_t blockFrames = 64, float sampleRate = 44100.0f)
        : master(blockFrames, sampleRate), blockSize(blockFrames)
    {
        const std::string xml = "<Document><DSP><Container Id=\"1\">" + patchManager + "<Modules>" + modules +
                                "</Modules><Lines>" + lines + "</Lines></Container></DSP></Document>";
        description.Parse(xml.c_str());
        EXPECT_FALSE(description.Error()) << description.ErrorDesc();
        master.SetHostBlockSize(blockSize);
        ok = master.TryBuildDsp(&description, {}).ok;
    }

    ug_base* Module(int32_t handle) { return dynamic_cast<ug_base*>(master.FindModule(handle)); }

    // Starts the engine (on first use) and renders at least `samples` more, answering those samples
    // of each output named by {module handle, pin index}.
    std::map<std::pair<int32_t, int32_t>, std::vector<float>>
    Render(int32_t samples, const std::vector<std::pair<int32_t, int32_t>>& pins)
    {
        if (!started)
        {
            master.Resume();
            started = true;
        }
        std::map<std::pair<int32_t, int32_t>, std::vector<float>> out;
        // A plug's buffer holds one engine block: a longer host block, which the engine splits,
        // cannot be read back from it (record such runs through a Wave Recorder instead).
        if (!pins.empty() && master.GetBlockSize() < blockSize)
        {
            ADD_FAILURE() << "host block " << blockSize << " is longer than the engine's block "
                          << master.GetBlockSize();
            return out;
        }
        for (int32_t done = 0; done < samples; done += blockSize)
        {
            master.ProcessHostBlock(blockSize, nullptr, nullptr, 0, 0);
            for (const auto& pin : pins)
            {
                ug_base* module = Module(pin.first);
                UPlug* plug = module ? module->GetPlug(pin.second) : nullptr;
                const float* buffer = plug ? plug->GetSamplePtr() : nullptr;
                if (!buffer)
                {
                    ADD_FAILURE() << "no buffer on " << pin.first << ":" << pin.second;
                    return out;
                }
                out[pin].insert(out[pin].end(), buffer, buffer + blockSize);
            }
        }
        return out;
    }
    std::vector<float> Render(int32_t samples, int32_t handle, int32_t pin)
    {
        return Render(samples, {{handle, pin}})[{handle, pin}];
    }

    TiXmlDocument description;
    FakeAudioMaster master;
    int32_t blockSize;
    bool ok = false;
    bool started = false;
};

// A "Module" element with pin defaults given as {pin index, value text}.
inline std::string moduleElement(const char* type, int32_t id,
                                 const std::vector<std::pair<int, std::string>>& defaults = {},
                                 const std::string& extraPlugs = "")
{
    std::string plugs;
    for (const auto& [index, value] : defaults)
        plugs += "<Plug Idx=\"" + std::to_string(index) + "\" Default=\"" + value + "\"/>";
    return "<Module Type=\"" + std::string(type) + "\" Id=\"" + std::to_string(id) + "\"><Plugs>" + extraPlugs + plugs +
           "</Plugs></Module>";
}

// Plug entries that copy an auto-duplicating pin, as a document writes one per wired copy.
inline std::string autoCopyPlugs(int32_t count, int32_t pin)
{
    std::string plugs;
    for (int32_t i = 0; i < count; ++i)
        plugs += "<Plug AutoCopy=\"" + std::to_string(pin) + "\"/>";
    return plugs;
}

inline std::string lineElement(int32_t from, int32_t fromPin, int32_t to, int32_t toPin)
{
    return "<Line From=\"" + std::to_string(from) + "\" FromPin=\"" + std::to_string(fromPin) + "\" To=\"" +
           std::to_string(to) + "\" ToPin=\"" + std::to_string(toPin) + "\"/>";
}
} // namespace wbtest
