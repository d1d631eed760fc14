#pragma once
// Engine modules for tests: a module that records what the base tells it, and a few module types
// of the tests' own ("Test ..."), registered in the module registry. The helper modules the engine
// makes by type id (converters, adders, voice mutes, latency compensation, the default setter,
// MIDI-CV redirects) are the built-in ones: the engine tests link them.

#include "engine/UPlug.h"
#include "engine/ug_adder2.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "support/engine/FakeAudioMaster.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wbtest
{
// Registers the stand-in module types once per process.
void registerTestModuleTypes();

struct StateChange
{
    int64_t time;
    int32_t plugIndex;
    int32_t state;
    std::vector<float> floatValues; // every float plug's value when the change was announced
};

struct HandledEvent
{
    int64_t time;
    int32_t type;
    int32_t pin;
};

struct RenderCall
{
    int64_t clock;
    int32_t offset;
    int32_t frames;
};

class RecordingModule : public ug_base
{
public:
    RecordingModule() { SetProcessRoutine(&RecordingModule::Render); }
    ug_base* Create() override { return new RecordingModule(); }
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override;
    void HandleEvent(EngineEvent* e) override
    {
        handled.push_back({e->time, e->eventType, e->parm1});
        ug_base::HandleEvent(e);
    }
    void Render(int32_t offset, int32_t frames) { renders.push_back({clock, offset, frames}); }

    // A bare plug with its value storage.
    UPlug* AddTestPlug(PinDirection direction, PinDatatype datatype);

    std::vector<HandledEvent> handled;
    std::vector<StateChange> changes;
    std::vector<RenderCall> renders;
};

// A module that only sleeps when it has nothing to do.
class SleepyModule : public RecordingModule
{
public:
    SleepyModule() { SetProcessRoutine(&ug_base::SleepIfIdle); }
    ug_base* Create() override { return new SleepyModule(); }
};

// A fixture: a container on a fake master, and modules created in it.
class EngineFixture
{
public:
    EngineFixture(int32_t blockSize = 64);
    ~EngineFixture();

    // A module of the class, added to the container and registered under a new handle.
    template <class Module> Module* Add()
    {
        auto* module = new Module();
        Adopt(module);
        return module;
    }
    void Adopt(ug_base* module);
    // A module of a registered type, set up by code.
    ug_base* AddRegistered(const std::wstring& typeId);
    // Every module of the container whose type has this id.
    std::vector<ug_base*> ModulesOfType(const std::wstring& typeId);

    FakeAudioMaster master;
    std::unique_ptr<ug_container> container;
};
} // namespace wbtest
