#pragma once
// A container on the fake engine master with a real patch manager made from a "PatchManager"
// element, and helpers to read what the parameters sent to the editor.

#include "TestModules.h"

#include "core/NumberUtils.h"
#include "engine/DspPatchManager.h"
#include "engine/dsp_patch_parameter.h"

#include <cstring>
#include <string>
#include <tinyxml.h>
#include <vector>

namespace wbtest
{
inline std::string int32Bytes(int32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

struct PatchManagerFixture
{
    explicit PatchManagerFixture(const std::string& patchManagerXml, const ContainerPresets& presets = {})
    {
        TiXmlDocument document;
        document.Parse(patchManagerXml.c_str());
        auto made = DspPatchManager::CreateFromXml(engine.container.get(), document.FirstChildElement(), presets);
        manager = made.get();
        engine.container->patchManager = std::move(made);
    }

    template <class P = dsp_patch_parameter_base> P* Parameter(int32_t handle)
    {
        return dynamic_cast<P*>(manager->FindParameterByHandle(handle));
    }

    // An output plug of a recording module, bound to the parameter, and the input it feeds.
    UPlug* Bind(dsp_patch_parameter_base* p, PinDatatype datatype)
    {
        if (!source)
        {
            source = engine.Add<RecordingModule>();
            sink = engine.Add<RecordingModule>();
        }
        UPlug* out = source->AddTestPlug(DR_OUT, datatype);
        UPlug* in = sink->AddTestPlug(DR_IN, datatype);
        source->Connect(out, in);
        p->ConnectPin(out);
        return in;
    }

    struct Sent
    {
        int64_t time;
        int32_t pin;
        float value; // the payload read as a float (4-byte values)
    };
    // The pin-value events waiting at the sink, earliest first.
    std::vector<Sent> SentValues()
    {
        std::vector<Sent> sent;
        if (!sink)
            return sent;
        for (EngineEvent* e = sink->events.tail(); e; e = sink->events.later(e))
        {
            float value = 0.0f;
            if (e->parm2 == 4)
                std::memcpy(&value, e->Data(), 4);
            sent.push_back({e->time, e->parm1, value});
        }
        return sent;
    }

    std::vector<QueueMessage> Messages() { return readMessages(engine.master.shell.queue); }
    std::vector<QueueMessage> MessagesWithId(const char* id)
    {
        std::vector<QueueMessage> found;
        const int32_t code = std::strlen(id) == 3 ? 0x70706300 : fourCharCode(id);
        for (auto& m : Messages())
            if (m.id == code)
                found.push_back(m);
        return found;
    }

    EngineFixture engine;
    DspPatchManager* manager = nullptr;
    RecordingModule* source = nullptr;
    RecordingModule* sink = nullptr;
};

// A "PatchManager" element holding the parameter elements.
inline std::string patchManagerXml(const std::string& parameters, int channel = -1)
{
    return "<PatchManager MidiChannel=\"" + std::to_string(channel) + "\"><Parameters>" + parameters +
           "</Parameters></PatchManager>";
}
} // namespace wbtest
