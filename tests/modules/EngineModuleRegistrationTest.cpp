// The two registration forms that take a type's pins from one temporary instance of its engine
// class.

#include "engine/EngineModuleRegistration.h"

#include "engine/ug_base.h"
#include "moduledb/InterfaceObjectArray.h"
#include "moduledb/MessageCapture.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/PinFlags.h"

#include <gtest/gtest.h>

namespace
{
// Counts its instances so a test can see that the temporary one is gone.
class ug_probe : public ug_base
{
public:
    ug_probe() { ++alive; }
    ~ug_probe() override { --alive; }
    static ug_base* CreateInstance() { return new ug_probe(); }
    ug_base* Create() override { return CreateInstance(); }
    // One pin of each kind that a registration treats differently: audio, parameter, host control
    // and GUI. Their ids are the positions in this list, 0 to 3. The audio pin hands over the
    // address of its buffer pointer as the last argument, the parameter pin the address of its
    // variable as the second.
    void ListPins(InterfaceObjectArray& pins) override
    {
        AddInterfaceObject(pins, nullptr, L"Signal", DR_IN, DT_FSAMPLE, L"2.5", L"", 0, L"Audio in", &signal);
        AddInterfaceObject(pins, &level, L"Level", DR_IN, DT_FLOAT, L"0", L"", pinflag::parameterBound, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"Polyphony", DR_IN, DT_INT, L"", L"", pinflag::hostControlBound, L"",
                           nullptr);
        AddInterfaceObject(pins, nullptr, L"Readout", DR_OUT, DT_TEXT, L"", L"", pinflag::guiPin, L"", nullptr);
    }

    // Shared by all instances and changed in the constructor and destructor alone, so tests
    // compare it before and after a registration; equal values mean that the temporary instance
    // was deleted.
    static inline int alive = 0;

private:
    float* signal = nullptr;
    float level = 0.0f;
};

// Registers under test ids and takes them out again, so the built-in types stay as they are.
class EngineModuleRegistration : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The registry is shared by the whole test program, so an id left behind would make its
        // next registration a duplicate. The loop also runs for ids the finished test did not
        // register, so removing an unknown id has to be harmless.
        for (const wchar_t* id : {L"test: probe", L"test: legacy probe", L"test: no factory"})
            ModuleRegistry::instance().removeModule(id);
    }
};
} // namespace

TEST_F(EngineModuleRegistration, NamedFormTakesThePinsOfOneTemporaryInstance)
{
    const int before = ug_probe::alive;
    EXPECT_EQ(registerModuleNamed(L"test: probe", L"Probe", L"Test/Probes", &ug_probe::CreateInstance, 0x100),
              RegisterOutcome::inserted);
    EXPECT_EQ(ug_probe::alive, before);

    const Module_Info* record = ModuleRegistry::instance().findModule(L"test: probe");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getName(), L"Probe");
    EXPECT_EQ(record->getCategory(), L"Test/Probes");
    EXPECT_EQ(record->getFlags(), 0x100 | moduleflag::listsOwnPins);
    EXPECT_TRUE(record->hasDsp);
    EXPECT_EQ(record->getDspFactory(), &ug_probe::CreateInstance);

    // Four pins were listed: the one with guiPin goes to the GUI list, the other three to the DSP
    // list.
    ASSERT_EQ(record->getDspPins().size(), 3u);
    ASSERT_EQ(record->getGuiPins().size(), 1u);
    const InterfaceObject* signal = record->getDspPin(0);
    EXPECT_EQ(signal->getName(), L"Signal");
    EXPECT_EQ(signal->getDefault(), L"2.5");
    EXPECT_EQ(signal->getFlags(), pinflag::audioNotLinear);
    EXPECT_EQ(signal->getNotes(), L"Audio in");
    // The temporary instance had a buffer member here; its address is dropped, since it would
    // dangle once that instance is deleted.
    EXPECT_EQ(signal->getBufferMember(), nullptr);

    const InterfaceObject* level = record->getDspPin(1);
    // Parameter ids count on their own: pin 1 is the first one bound to a parameter and gets id 0.
    // The parameter takes its name and datatype from the pin.
    EXPECT_EQ(level->getParameterId(), 0);
    EXPECT_EQ(level->getVariableAddress(), nullptr);
    const ParameterDescription* parameter = record->getParameter(0);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->name, L"Level");
    EXPECT_EQ(parameter->datatype, DT_FLOAT);

    EXPECT_EQ(record->getDspPin(2)->getHostControl(), 21); // "Polyphony"

    // The id stays the position in the class's list, so the single GUI pin is found under 3, not
    // 0.
    const InterfaceObject* readout = record->getGuiPin(3);
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->getFlags(), pinflag::guiPin | pinflag::listedGuiPin);
}

TEST_F(EngineModuleRegistration, LegacyFormLeavesNamesToTheLegacyTables)
{
    EXPECT_EQ(registerModuleLegacy(L"test: legacy probe", 464, 144, &ug_probe::CreateInstance, 0x180),
              RegisterOutcome::inserted);
    const Module_Info* record = ModuleRegistry::instance().findModule(L"test: legacy probe");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getName(), L"");
    EXPECT_EQ(record->getCategory(), L"");
    EXPECT_EQ(record->getLegacyNameId(), 464);
    EXPECT_EQ(record->getLegacyGroupId(), 144);
    EXPECT_EQ(record->getFlags(), 0x180 | moduleflag::listsOwnPins);
    EXPECT_EQ(record->getDspPins().size() + record->getGuiPins().size(), 4u);
}

TEST_F(EngineModuleRegistration, WithoutAFactoryThereAreNoPins)
{
    EXPECT_EQ(registerModuleLegacy(L"test: no factory", 32829, 32829, nullptr, 0x100), RegisterOutcome::inserted);
    const Module_Info* record = ModuleRegistry::instance().findModule(L"test: no factory");
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->getDspPins().empty());
    EXPECT_TRUE(record->getGuiPins().empty());
    EXPECT_TRUE(record->hasDsp);
    // 0x1000 is added to the 0x100 passed in although no factory is given, so the flags alone do
    // not show that pins can be listed.
    EXPECT_EQ(record->getFlags(), 0x1100);
}

TEST_F(EngineModuleRegistration, SecondRegistrationOfAnIdIsReportedAndDiscarded)
{
    // Must exist before the second registration to catch its message; the count of one below also
    // shows that the first registration reports nothing.
    MessageCapture capture;
    const int before = ug_probe::alive;
    ASSERT_EQ(registerModuleNamed(L"test: probe", L"First", L"", &ug_probe::CreateInstance, 0x100),
              RegisterOutcome::inserted);
    EXPECT_EQ(registerModuleLegacy(L"test: probe", 464, 144, &ug_probe::CreateInstance, 0x180),
              RegisterOutcome::duplicate);
    EXPECT_EQ(ug_probe::alive, before);

    const Module_Info* record = ModuleRegistry::instance().findModule(L"test: probe");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getName(), L"First");
    // The second form's 464 must not leak into the record kept from the first.
    EXPECT_EQ(record->getLegacyNameId(), 0);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0].text, L"RegisterModule Error. Module found twice. test: probe");
}

TEST_F(EngineModuleRegistration, AnEmptyIdRegistersNothing)
{
    const std::size_t before = ModuleRegistry::instance().modules().size();
    EXPECT_EQ(registerModuleNamed(L"", L"Nameless", L"", &ug_probe::CreateInstance, 0x100), RegisterOutcome::emptyId);
    EXPECT_EQ(ModuleRegistry::instance().modules().size(), before);
}
