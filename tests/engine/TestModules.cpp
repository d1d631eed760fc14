#include "TestModules.h"

#include "engine/EngineModuleRegistration.h"
#include "moduledb/InterfaceObjectArray.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/PinFlags.h"

#include <cassert>
#include <mutex>
#include <stdexcept>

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

namespace
{
struct PinSpec
{
    const wchar_t* name;
    PinDirection direction;
    PinDatatype datatype;
    const wchar_t* defaultText;
    int32_t flags;
};

// A stand-in that lists the pins of a table, on top of the base the engine expects of it.
template <class Base, const auto& Pins> class Described : public Base
{
public:
    ug_base* Create() override { return new Described(); }
    void ListPins(InterfaceObjectArray& list) override
    {
        for (const PinSpec& pin : Pins)
            AddInterfaceObject(list, nullptr, pin.name, pin.direction, pin.datatype, pin.defaultText, L"", pin.flags,
                               L"", nullptr);
    }
};

// A module whose extra pins are tied to pins of another module.
class TestIoModule : public RecordingModule
{
public:
    TestIoModule() { flags |= UGF_TIED_PINS; }
    ug_base* Create() override { return new TestIoModule(); }
};

// The delay's input is pin 0, where a loop may close.
constexpr PinSpec feedbackDelayPins[] = {
    {L"In", DR_IN, DT_FSAMPLE, L"", 0},
    {L"Out", DR_OUT, DT_FSAMPLE, L"", 0},
};
constexpr PinSpec oscillatorPins[] = {
    {L"Pitch", DR_IN, DT_FSAMPLE, L"5", 0},
    {L"Shape", DR_IN, DT_ENUM, L"2", 0},
    {L"Audio Out", DR_OUT, DT_FSAMPLE, L"", 0},
};
// A GUI pin listed before the DSP pins: plugs keep the database's pin numbering.
constexpr PinSpec guiFirstPins[] = {
    {L"Panel", DR_IN, DT_FLOAT, L"", pinflag::guiPin},
    {L"Level", DR_IN, DT_FLOAT, L"3", 0},
    {L"Mode", DR_IN, DT_ENUM, L"2", 0},
};
constexpr PinSpec stereoPins[] = {
    {L"In", DR_IN, DT_FSAMPLE, L"", 0},
    {L"Left", DR_OUT, DT_FSAMPLE, L"", 0},
    {L"Right", DR_OUT, DT_FSAMPLE, L"", 0},
};

// A module whose set-up fails the way a library error would.
class ThrowingModule : public RecordingModule
{
public:
    ug_base* Create() override { return new ThrowingModule(); }
    void SetupFromXml(IWbAudioMaster*, TiXmlElement*) override { throw std::runtime_error("set-up failed"); }
};

// A module whose processing throws, as library code called from a module might.
class ThrowingWhileRunningModule : public RecordingModule
{
public:
    ThrowingWhileRunningModule() { SetProcessRoutine(&ThrowingWhileRunningModule::Fail); }
    ug_base* Create() override { return new ThrowingWhileRunningModule(); }
    void Fail(int32_t, int32_t) { throw std::runtime_error("a library failed"); }
};

// A module whose set-up throws something that is not a standard exception.
class OddlyThrowingModule : public RecordingModule
{
public:
    ug_base* Create() override { return new OddlyThrowingModule(); }
    void SetupFromXml(IWbAudioMaster*, TiXmlElement*) override { throw 42; }
};

// Registers a test module type under its own id, never a product's: a test that needs a product
// type uses the product's class.
template <class Module> void registerType(const wchar_t* id, const wchar_t* name, int32_t flags = 0)
{
    auto& registry = ModuleRegistry::instance();
    assert(!registry.findModule(id) && "test types take ids of their own");
    auto type = std::make_unique<Module_Info>(
        id, name, L"Test", []() -> ug_base* { return new Module(); }, flags);
    listPinsFromDspInstance(*type);
    registry.registerModule(std::move(type));
}
} // namespace

void registerTestModuleTypes()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       registerType<Described<RecordingModule, feedbackDelayPins>>(L"Test Feedback Delay",
                                                                                   L"Feedback Delay", 0x20000);
                       registerType<Described<RecordingModule, oscillatorPins>>(L"Test Oscillator", L"Oscillator");
                       registerType<TestIoModule>(L"Test IO", L"IO");
                       registerType<Described<RecordingModule, guiFirstPins>>(L"Test GUI First", L"GUI First");
                       registerType<Described<RecordingModule, stereoPins>>(L"Test Stereo", L"Stereo");
                       registerType<ThrowingModule>(L"Test Throwing", L"Throwing");
                       registerType<OddlyThrowingModule>(L"Test Oddly Throwing", L"Oddly Throwing");
                       registerType<ThrowingWhileRunningModule>(L"Test Throwing While Running", L"Throwing");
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
