#include "TestModules.h"

#include "moduledb/InterfaceObjectArray.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/PinFlags.h"

#include <mutex>

namespace wbtest
{
void RecordingModule::OnPlugStateChange(int64_t time, UPlug* plug, int32_t state)
{
    StateChange change{time, plug->index, state, {}};
    for (auto* p : plugs)
        if (p->datatype == DT_FLOAT && p->valuePtr)
            change.floatValues.push_back(p->Value<float>());
    changes.push_back(change);
}

UPlug* RecordingModule::AddTestPlug(PinDirection direction, PinDatatype datatype)
{
    auto* plug = new UPlug(this, direction, datatype);
    AddPlug(plug);
    plug->CreateBuffer();
    return plug;
}

void TestLatencyAdjust::ListPins(InterfaceObjectArray& pins)
{
    AddInterfaceObject(pins, nullptr, L"In", DR_IN, DT_FSAMPLE, L"", L"", pinflag::linearInput, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
}

namespace
{
class TestAdder : public ug_adder2
{
public:
    ug_base* Create() override { return new TestAdder(); }
    void ListPins(InterfaceObjectArray& pins) override
    {
        AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, DT_FSAMPLE, L"0", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"In", DR_IN, DT_FSAMPLE, L"0", L"",
                           pinflag::isAdderInputPin | pinflag::linearInput, L"", nullptr);
    }
};

class IntToFloat : public RecordingModule
{
public:
    ug_base* Create() override { return new IntToFloat(); }
    void ListPins(InterfaceObjectArray& pins) override
    {
        AddInterfaceObject(pins, nullptr, L"In", DR_IN, DT_INT, L"7", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, DT_FLOAT, L"", L"", 0, L"", nullptr);
    }
};

class VoltsToFloat2 : public RecordingModule
{
public:
    ug_base* Create() override { return new VoltsToFloat2(); }
    void ListPins(InterfaceObjectArray& pins) override
    {
        AddInterfaceObject(pins, nullptr, L"Volts", DR_IN, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"Mode", DR_IN, DT_ENUM, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"Rate", DR_IN, DT_FLOAT, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"Float", DR_OUT, DT_FLOAT, L"", L"", 0, L"", nullptr);
    }
};

class FloatToVolts : public RecordingModule
{
public:
    ug_base* Create() override { return new FloatToVolts(); }
    void ListPins(InterfaceObjectArray& pins) override
    {
        AddInterfaceObject(pins, nullptr, L"Smoothing", DR_IN, DT_ENUM, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"Float", DR_IN, DT_FLOAT, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"Volts", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
    }
};

class DefaultSetter : public RecordingModule
{
public:
    DefaultSetter() { flags |= UGF_DEFAULT_SETTER; }
    ug_base* Create() override { return new DefaultSetter(); }
};

class EventLatencyAdjust : public TestLatencyAdjust
{
public:
    ug_base* Create() override { return new EventLatencyAdjust(); }
    void ListPins(InterfaceObjectArray&) override {}
};

// A feedback delay: its input pin 0 may close a loop.
class TestFeedbackDelay : public RecordingModule
{
public:
    ug_base* Create() override { return new TestFeedbackDelay(); }
    void ListPins(InterfaceObjectArray& pins) override
    {
        AddInterfaceObject(pins, nullptr, L"In", DR_IN, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
    }
};

class Oscillator : public RecordingModule
{
public:
    ug_base* Create() override { return new Oscillator(); }
    void ListPins(InterfaceObjectArray& pins) override
    {
        AddInterfaceObject(pins, nullptr, L"Pitch", DR_IN, DT_FSAMPLE, L"5", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"Shape", DR_IN, DT_ENUM, L"2", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"Audio Out", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
    }
};

// Registers a stand-in under the id. A description the module database already holds keeps its
// pins and gets the stand-in as its engine class; one that cannot make an engine module in this
// test program (a module-SDK type without its host) is replaced.
class TestVoiceMute : public RecordingModule
{
public:
    ug_base* Create() override { return new TestVoiceMute(); }
    void ListPins(InterfaceObjectArray& pins) override
    {
        AddInterfaceObject(pins, nullptr, L"Input1", DR_IN, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"VoiceActive", DR_IN, DT_FLOAT, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"Output", DR_OUT, DT_FSAMPLE, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"legacyMode", DR_IN, DT_BOOL, L"", L"", 0, L"", nullptr);
    }
};

// A module whose extra pins are tied to pins of another module.
class TestIoModule : public RecordingModule
{
public:
    TestIoModule() { flags |= UGF_TIED_PINS; }
    ug_base* Create() override { return new TestIoModule(); }
};

template <class Module> void registerType(const wchar_t* id, const wchar_t* name, int32_t flags = 0)
{
    auto& registry = ModuleRegistry::instance();
    DspFactory factory = []() -> ug_base* { return new Module(); };
    if (Module_Info* existing = registry.findModule(id))
    {
        if (existing->getClassType() == 1)
        {
            if (!existing->getDspFactory())
                existing->setDspFactory(factory);
            return;
        }
        registry.removeModule(id);
    }
    auto type = std::make_unique<Module_Info>(id, name, L"Test", factory, flags);
    Module instance;
    InterfaceObjectArray pins;
    instance.ListPins(pins);
    type->addListedPins(pins);
    registry.registerModule(std::move(type));
}
} // namespace

void registerTestModuleTypes()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       registerType<TestAdder>(L"Float Adder2", L"Adder");
                       registerType<IntToFloat>(L"WB IntToFloat", L"Int to Float");
                       registerType<VoltsToFloat2>(L"VoltsToFloat2", L"Volts to Float");
                       registerType<FloatToVolts>(L"FloatToVolts", L"Float to Volts");
                       registerType<DefaultSetter>(L"WB Default Setter", L"");
                       registerType<TestLatencyAdjust>(L"WB LatencyAdjust", L"LA");
                       registerType<EventLatencyAdjust>(L"WB LatencyAdjust-eventbased2", L"LA");
                       registerType<TestFeedbackDelay>(L"Test Feedback Delay", L"Feedback Delay", 0x20000);
                       registerType<Oscillator>(L"Test Oscillator", L"Oscillator");
                       registerType<TestVoiceMute>(L"WB Voice Mute", L"Voice Mute");
                       registerType<TestIoModule>(L"Test IO", L"IO");
                   });
}

EngineFixture::EngineFixture(int32_t blockSize) : master(blockSize), container(std::make_unique<ug_container>())
{
    registerTestModuleTypes();
    container->audioMaster = &master;
    container->patchManagerContainer = container.get();
    master.RegisterModule(container.get(), 1);
}

EngineFixture::~EngineFixture() = default;

void EngineFixture::Adopt(ug_base* module)
{
    module->audioMaster = &master;
    module->patchManagerContainer = container.get();
    container->AddUG(module);
    master.RegisterDynamicModule(module);
}

ug_base* EngineFixture::AddRegistered(const std::wstring& typeId)
{
    Module_Info* type = ModuleRegistry::instance().findModule(typeId);
    if (!type)
        return nullptr;
    ug_base* module = type->createDspModule();
    container->AddUG(module);
    module->SetupDynamic();
    return module;
}

std::vector<ug_base*> EngineFixture::ModulesOfType(const std::wstring& typeId)
{
    std::vector<ug_base*> found;
    std::vector<ug_base*> all;
    container->CollectModules(all);
    for (auto* module : all)
        if (module->moduleType && module->moduleType->getId() == typeId)
            found.push_back(module);
    return found;
}
} // namespace wbtest
