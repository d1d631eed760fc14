// Modules with SDK controllers: what each kind of controller is told at initialisation and when a
// watched parameter changes, what it may ask of its host, and what the module writes for the
// exported plug-in; the test libraries' controllers, and that none of their objects outlives the
// document.

#include "ParameterTestSupport.h"

#include "document/CUG2.h"
#include "document/DspDescription.h"
#include "document/IPatchParameter.h"
#include "moduledb/ModuleFolderScan.h"
#include "moduledb/ModuleRegistration.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/RetiredModules.h"
#include "moduledb/ScannedModuleFolders.h"
#include "support/TempFolder.h"
#include "support/TestPlugins.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using namespace paramtest;
namespace fs = std::filesystem;

namespace
{
// The test controllers are made by plain factory functions that take no arguments, so this pointer
// is how they reach the running test's log. It is null while no CallLog exists, and calls made
// then are dropped.
std::vector<std::string>* calls = nullptr;

// Takes a printf format and its values, so the types passed must match the format. Text beyond 159
// characters is cut off by snprintf, not written past the buffer.
template <class... Values> void record(const char* format, Values... values)
{
    char line[160];
    std::snprintf(line, sizeof line, format, values...);
    if (calls)
        calls->push_back(line);
}

// Collects the calls of one test. Only one may exist at a time, because the destructor sets the
// shared pointer to null and does not restore an earlier log. Tests declare it before the
// ParameterFixture, so it is destroyed after it and calls made while the document is torn down
// still find a log.
struct CallLog
{
    CallLog() { calls = &lines; }
    ~CallLog() { calls = nullptr; }
    std::vector<std::string> lines;
};

// The reference counting and the one face both test controllers answer for.
template <class Interface, class Self> class CountedController : public Interface
{
public:
    // The result is cleared before the id is checked, so a refused query leaves null in it. A
    // successful query adds a reference that the caller must release.
    int32_t queryInterface(const gmpi::MpGuid& iid, void** out) override
    {
        *out = nullptr;
        if (!(iid == Self::faceId()) && !(iid == gmpi::iid::IMpUnknown))
            return -2;
        *out = static_cast<Interface*>(this);
        ++references;
        return 0;
    }
    int32_t addRef() override { return ++references; }
    // Deletes through Self, so the concrete class is destroyed without needing a virtual
    // destructor in the interface. It returns 0 at once, because the count no longer exists after
    // the delete.
    int32_t release() override
    {
        if (--references == 0)
        {
            delete static_cast<Self*>(this);
            return 0;
        }
        return references;
    }
    // Starts at one for whoever receives the new object, so the factory functions hand it over
    // without calling addRef.
    int32_t references = 1;
};

// Records each call as a number naming the operation, followed by its plain arguments. Value
// pointers are left out, so a line shows how many bytes arrived but not which ones.
class Sdk3Controller final : public CountedController<gmpi::IMpController, Sdk3Controller>
{
public:
    static const gmpi::MpGuid& faceId() { return gmpi::iid::IMpController; }
    int32_t setParameter(int32_t handle, int32_t field, int32_t voice, const void*, int32_t size) override
    {
        record("3 %d %d %d %d", handle, field, voice, size);
        // An answer unlike the 0 of the other operations, so that a test can tell when the host
        // passes on the controller's own result.
        return 7;
    }
    int32_t setHost(gmpi::IMpControllerHost* controllerHost) override
    {
        host = controllerHost;
        record("4");
        return 0;
    }
    int32_t preSaveState() override
    {
        record("5");
        return 0;
    }
    int32_t open() override
    {
        record("6");
        return 0;
    }
    int32_t setPinDefault(int32_t kind, int32_t pinId, const char* text) override
    {
        // An empty default still leaves the blank before it, so pin 1 without a default gives "7 0
        // 1 " with a trailing space. Expected lines must include that space.
        record("7 %d %d %s", kind, pinId, text);
        return 0;
    }
    int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void*) override
    {
        record("8 %d %d %d", pinId, voice, size);
        return 0;
    }
    int32_t notifyPin(int32_t pinId, int32_t voice) override
    {
        record("9 %d %d", pinId, voice);
        return 0;
    }
    int32_t onDelete() override
    {
        record("10");
        return 0;
    }
    gmpi::IMpControllerHost* host = nullptr;
};

// Uses the same numbers as the SDK3 controller for matching operations. Here the size comes before
// the data pointer, but the recorded order stays id, field, voice, size.
class GmpiController final : public CountedController<gmpi::api::IController, GmpiController>
{
public:
    static const gmpi::MpGuid& faceId() { return gmpi::api::IControllerIid; }
    int32_t setParameter(int32_t id, int32_t field, int32_t voice, int32_t size, const void*) override
    {
        record("3 %d %d %d %d", id, field, voice, size);
        return 0;
    }
    int32_t initialize(gmpi::api::IControllerHost* controllerHost, int32_t) override
    {
        // Kept so that a test can call the host as the controller itself would.
        host = controllerHost;
        record("4");
        return 0;
    }
    int32_t preSaveState() override
    {
        record("5");
        return 0;
    }
    gmpi::api::IControllerHost* host = nullptr;
};

// Converts to the interface before the pointer becomes void*, since whoever receives it can only
// cast it back to the type it had at that moment.
void* makeSdk3Controller()
{
    return static_cast<gmpi::IMpController*>(new Sdk3Controller());
}
void* makeGmpiController()
{
    return static_cast<gmpi::api::IController*>(new GmpiController());
}

// Inputs, inputs, inputs, an output, an input; a parameter and a controller pin bound to it.
Module_Info* sdk3ControlledType()
{
    static std::once_flag once;
    // Registers the type once per process, however many tests ask for it; later calls only look it
    // up.
    std::call_once(once,
                   []
                   {
                       // The audio pins take their ids from their order, A being 0 and D being 4,
                       // with the output at 3 between inputs. The controller pin is numbered
                       // separately, so it is also pin 0. The expected lines in the tests depend
                       // on this order.
                       registerPluginXmlAndFactory(4,
                                                   R"(<PluginList><Plugin id="Test SDK3 Controlled" name="Controlled">
  <Parameters><Parameter id="0" name="Level" datatype="float" default="2"/></Parameters>
  <Audio>
    <Pin name="A" datatype="float" default="1"/>
    <Pin name="B" datatype="float"/>
    <Pin name="C" datatype="string" default="abc"/>
    <Pin name="Out" datatype="float" direction="out"/>
    <Pin name="D" datatype="float"/>
  </Audio>
  <Controller><Pin name="Level" datatype="float" parameterId="0"/></Controller>
</Plugin></PluginList>)",
                                                   &makeSdk3Controller);
                   });
    return ModuleRegistry::instance().findModule(L"Test SDK3 Controlled");
}

// The parameter ids 0 and 3 leave a gap on purpose to the tests: a controller told of a second
// parameter 1 would have been given a position, not the id.
Module_Info* gmpiControlledType()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       registerPluginXmlAndFactory(4,
                                                   R"(<PluginList><Plugin id="Test GMPI Controlled" name="Controlled2">
  <Parameters>
    <Parameter id="0" name="First" datatype="float" default="1"/>
    <Parameter id="3" name="Second" datatype="int" default="4"/>
  </Parameters>
  <Audio><Pin name="Out" datatype="float" direction="out"/></Audio>
</Plugin></PluginList>)",
                                                   &makeGmpiController);
                   });
    return ModuleRegistry::instance().findModule(L"Test GMPI Controlled");
}

// Looks the parameter up by the id in the module's XML, not by its document-wide handle.
IPatchParameter* parameterOf(ParameterFixture& fixture, CUG* module, int id)
{
    return fixture.manager().GetModuleParameter(module, id);
}
} // namespace

TEST(ModuleControllers, AnSdk3ControllerIsToldItsHostEveryPinThenOpened)
{
    CallLog log;
    ParameterFixture fixture;
    auto* module = dynamic_cast<CUG2*>(fixture.add(sdk3ControlledType()));
    ASSERT_NE(module, nullptr);
    ASSERT_NE(module->GetSdk3Controller(), nullptr);
    // The host comes first and the opening last. Between them every audio pin is reported in id
    // order, the output at 3 included, and pins without a default get empty text.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"4", "7 0 0 1", "7 0 1 ", "7 0 2 abc", "7 0 3 ", "7 0 4 ", "6"}));

    // The parameter bound to the controller pin: the pin hears its value, then the parameter's change.
    log.lines.clear();
    IPatchParameter* level = parameterOf(fixture, module, 0);
    ASSERT_NE(level, nullptr);
    const float value = 0.5f;
    level->setField(paramfield::value, &value, 4, 0, -1);
    // The three calls must follow one another directly, since std::search looks for an unbroken
    // run, but other calls may stand before or after them. The last line names the parameter by
    // its handle, not by its module id 0.
    const std::vector<std::string> valueCalls{"8 0 0 4", "9 0 0", "3 " + std::to_string(level->getHandle()) + " 0 0 4"};
    EXPECT_NE(std::search(log.lines.begin(), log.lines.end(), valueCalls.begin(), valueCalls.end()), log.lines.end());
    // Other fields reach the controller's parameter operation alone.
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& l) { return l[0] == '8'; }), 1);
}

TEST(ModuleControllers, TheSdk3HostAnswersForParametersAndPins)
{
    CallLog log;
    ParameterFixture fixture;
    auto* module = dynamic_cast<CUG2*>(fixture.add(sdk3ControlledType()));
    ASSERT_NE(module, nullptr);
    // The module is itself the host its controller talks to.
    gmpi::IMpControllerHost& host = *module;
    IPatchParameter* level = parameterOf(fixture, module, 0);
    ASSERT_NE(level, nullptr);
    const int32_t handle = level->getHandle();

    int32_t moduleHandle = 0;
    EXPECT_EQ(host.getHandle(&moduleHandle), 0);
    EXPECT_EQ(moduleHandle, module->GetHandle());
    // Module handle and parameter id give the parameter's handle, and the next query turns that
    // handle back into the same pair.
    EXPECT_EQ(host.getParameterHandle(module->GetHandle(), 0), handle);
    int32_t owner = -1;
    int32_t id = -1;
    EXPECT_EQ(host.getParameterModuleAndParamId(handle, &owner, &id), 0);
    EXPECT_EQ(owner, module->GetHandle());
    EXPECT_EQ(id, 0);

    const float three = 3.0f;
    EXPECT_EQ(host.setParameter(handle, paramfield::value, 0, &three, 4), 0);
    EXPECT_EQ(level->getNumericValue(paramfield::value, 0, -1), 3.0);
    EXPECT_EQ(host.setParameter(987654, paramfield::value, 0, &three, 4), -1);

    // The setParameter calls above may have reached the controller too, so the log is emptied to
    // leave only what getParameter causes.
    log.lines.clear();
    // The value does not come back as a result: the host delivers it by calling the controller's
    // setParameter, and returns what that call answered.
    EXPECT_EQ(host.getParameter(handle, paramfield::value, 0), 7); // the controller's own answer
    EXPECT_EQ(log.lines, std::vector<std::string>{"3 " + std::to_string(handle) + " 0 0 4"});
    // With an unknown handle the result is 0, where setParameter gives -1.
    EXPECT_EQ(host.getParameter(987654, paramfield::value, 0), 0);

    // Pin values set through a binding; a pin id no parameter is bound to changes nothing.
    const float four = 4.0f;
    EXPECT_EQ(host.setPinValue(0, 0, 4, &four), 0);
    EXPECT_EQ(level->getNumericValue(paramfield::value, 0, -1), 4.0);
    // Offers 3 while the parameter holds 4, so the check that follows would show a write that went
    // through despite the refusal.
    EXPECT_EQ(host.setPinValue(9, 0, 4, &three), -1);
    EXPECT_EQ(level->getNumericValue(paramfield::value, 0, -1), 4.0);

    // Earlier steps may have asked for rebuilds, so only the difference is checked.
    const int rebuilds = fixture.application.rebuildRequests;
    EXPECT_EQ(host.setControllerValue(12), 0);
    EXPECT_EQ(module->GetControllerValue(), 12);
    EXPECT_EQ(fixture.application.rebuildRequests, rebuilds + 1);

    gmpi::IMpControllerIterator* iterator = nullptr;
    ASSERT_EQ(host.createControllerIterator(&iterator), 0);
    EXPECT_EQ(iterator->first(0), 0);
    gmpi::IMpUnknown* item = nullptr;
    ASSERT_EQ(iterator->getItem(&item), 0);
    gmpi::IMpController* found = nullptr;
    static_cast<gmpi::IMpControllerIteratorItem*>(item)->getController(&found);
    EXPECT_EQ(found, module->GetSdk3Controller());
    // The iterator holds just this module's controller, so moving on from the first item already
    // reports the end.
    EXPECT_EQ(iterator->next(), -1);
    EXPECT_EQ(iterator->release(), 0);

    void* face = nullptr;
    EXPECT_EQ(host.queryInterface(gmpi::iid::IMpControllerHost, &face), 0);
    EXPECT_EQ(face, &host);
    // The pointer still holds the host from the query before, so finding null afterwards proves
    // that a refused query clears it.
    EXPECT_EQ(host.queryInterface(gmpi::api::IControllerHostIid, &face), -2);
    EXPECT_EQ(face, nullptr);
}

TEST(ModuleControllers, TheChildControllerEntryListsTheInputsWithGapsMarked)
{
    CallLog log;
    ParameterFixture fixture;
    CUG* module = fixture.add(sdk3ControlledType());
    TiXmlElement controllers("ChildControllers");
    module->ExportDspXml(&controllers, dspmode::childControllers);
    const TiXmlElement* entry = controllers.FirstChildElement("ChildController");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(entry->Attribute("Type")), "Test SDK3 Controlled");
    EXPECT_EQ(std::string(entry->Attribute("Handle")), std::to_string(module->GetHandle()));
    std::vector<std::string> pins;
    for (const TiXmlElement* pin = entry->FirstChildElement("Pins")->FirstChildElement("Pin"); pin;
         pin = pin->NextSiblingElement("Pin"))
    {
        // Joins only the attributes that are present, in a fixed order. An empty default would
        // appear as "default= ", so it can be told from a missing one.
        std::string line;
        for (const char* name : {"idx", "type", "default"})
            if (const char* value = pin->Attribute(name))
                line += std::string(name) + "=" + value + " ";
        pins.push_back(line);
    }
    // Five pins give four entries, because the output is left out. D's entry therefore carries
    // idx=4; by counting entries alone it would pass for pin 3. No entry may have a type attribute
    // either, as it would show up in the text.
    EXPECT_EQ(pins, (std::vector<std::string>{"default=1 ", "idx=1 ", "default=abc ", "idx=4 "}));

    // Other passes write no entry.
    TiXmlElement engine("DSP");
    module->ExportDspXml(&engine, dspmode::engine);
    EXPECT_EQ(engine.FirstChildElement("ChildController"), nullptr);

    // Drops the calls from initialisation and export, so the list below holds exactly what these
    // two steps cause: preSaveState first, then onDelete.
    log.lines.clear();
    module->ResetViewState();
    module->Delete();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"5", "10"}));
}

TEST(ModuleControllers, AGmpiControllerKnowsParametersByTheirModuleId)
{
    CallLog log;
    ParameterFixture fixture;
    auto* module = dynamic_cast<CUG2*>(fixture.add(gmpiControlledType()));
    ASSERT_NE(module, nullptr);
    ASSERT_NE(module->GetGmpiController(), nullptr);
    EXPECT_EQ(module->GetSdk3Controller(), nullptr);
    // After the host, each parameter's starting value is sent under its module id, 0 and then 3.
    // Both the float and the int are 4 bytes long.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"4", "3 0 0 0 4", "3 3 0 0 4"}));

    log.lines.clear();
    IPatchParameter* second = parameterOf(fixture, module, 3);
    ASSERT_NE(second, nullptr);
    const int32_t nine = 9;
    second->setField(paramfield::value, &nine, 4, 0, -1);
    EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), "3 3 0 0 4"), log.lines.end());

    // The cast is valid because this type's factory only ever makes a GmpiController.
    auto* controller = static_cast<GmpiController*>(module->GetGmpiController());
    const int32_t five = 5;
    // This host takes the module's own parameter id, where the SDK3 host takes a handle. Id 8,
    // tried below, is not declared by the module and is refused.
    EXPECT_EQ(controller->host->setParameter(3, paramfield::value, 0, 4, &five), 0);
    EXPECT_EQ(second->getFieldBytes(paramfield::value, 0, -1), bytesOf(five));
    EXPECT_EQ(controller->host->setParameter(8, paramfield::value, 0, 4, &five), -1);
}

namespace
{
// Copies the built test libraries into a temporary folder, registers that folder and scans it, so
// their modules can be found in the registry. Logs and live object counts are then asked for by
// the path of the copy.
class PluginControllers : public ::testing::Test
{
protected:
    PluginControllers()
    {
        for (const char* name : {"Plain.wbm", "Section.gmpi"})
            fs::copy(wbtest::builtTestPlugin(name), folder / name);
        addScannedModuleFolder(folder.wstring());
        scanModuleFolder(folder.wstring(), moduleFileExtensions, {}, false);
    }
    ~PluginControllers() override
    {
        // Retires the modules that came from files before the retired list is cleared. All this
        // runs before the members are destroyed, so the temporary folder still exists.
        retireFileModules(false);
        clearRetiredModules();
        clearScannedModuleFolders();
    }
    std::string Log(const char* library) const { return wbtest::takeCallLog(folder / library); }

    // Must stay declared before folder, whose initialiser uses it; members are initialised in the
    // order of declaration.
    wbtest::TempFolder temp;
    // Creates the directory during member initialisation, so it is there when the constructor body
    // copies the libraries into it.
    fs::path folder = [this]
    {
        fs::create_directories(temp / "modules");
        return temp / "modules";
    }();
};
} // namespace

TEST_F(PluginControllers, TheTestLibrariesControllersHearTheirModules)
{
    {
        // The inner scope destroys the document before the counts at the end are taken.
        ParameterFixture fixture;
        CUG* gain = fixture.add(ModuleRegistry::instance().findModule(L"WBT Plain Gain"));
        ASSERT_NE(dynamic_cast<CUG2*>(gain), nullptr);
        const std::string h = std::to_string(gain->GetHandle());
        EXPECT_EQ(Log("Plain.wbm"), "sdk3 4 host handle=" + h +
                                        "\nsdk3 7 kind=0 pin=0 default=\nsdk3 7 kind=0 pin=1 default=5\n"
                                        "sdk3 7 kind=0 pin=2 default=\nsdk3 6\n");
        CUG* osc = fixture.add(ModuleRegistry::instance().findModule(L"WBT Section Osc"));
        EXPECT_EQ(Log("Section.gmpi"), "gmpi 4 handle=" + std::to_string(osc->GetHandle()) +
                                           "\ngmpi 3 parameter=0 field=0 voice=0 size=4\n");
        // Shows that the count does notice living objects; without this, the zeros below could
        // pass with a counter that never moves.
        EXPECT_GT(wbtest::liveObjectsIn(folder / "Plain.wbm"), 0);
    }
    EXPECT_EQ(wbtest::liveObjectsIn(folder / "Plain.wbm"), 0);
    EXPECT_EQ(wbtest::liveObjectsIn(folder / "Section.gmpi"), 0);
}
