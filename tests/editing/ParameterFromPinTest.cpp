// A module whose output configures its parameter: from the one pin the output feeds, only while
// the parameter is as its type describes it; two destinations, or values of its own, leave it be.

#include "ParameterTestSupport.h"

#include "document/CLine2.h"

#include "document/IPatchParameter.h"
#include "document/IPlug.h"
#include "moduledb/ModuleRegistration.h"
#include "moduledb/ModuleRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>

using namespace paramtest;

namespace
{
// Wires a knob, whose output is marked to configure its parameter, to a target's float input and
// reads the parameter back as raw field bytes. AddLine also announces the connection, which
// triggers the configuring; AddLineAsIs only makes the line, so a test can send the announcement
// itself through OnPlugMessage. Both types are registered together, once, because the registry is
// shared by the whole process.
Module_Info* configuringType()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       registerPluginXml(R"(<PluginList><Plugin id="Test Configuring" name="Knob">
  <Parameters><Parameter id="0" name="Amount" datatype="float" default="0"/></Parameters>
  <GUI><Pin name="Amount" datatype="float" parameterId="0"/></GUI>
  <Audio><Pin name="Signal Out" datatype="float" direction="out" autoConfigureParameter="true"/></Audio>
</Plugin></PluginList>)");
                       // In this metadata the third entry is the maximum, 12, and the fourth the
                       // minimum, -3.
                       registerPluginXml(R"(<PluginList><Plugin id="Test Configured" name="Target">
  <Audio><Pin name="Pitch" datatype="float" default="5" metadata=",,12,-3"/></Audio>
</Plugin></PluginList>)");
                   });
    return ModuleRegistry::instance().findModule(L"Test Configuring");
}

Module_Info* targetType()
{
    // Called only for its registration, so the target type can be asked for first.
    configuringType();
    return ModuleRegistry::instance().findModule(L"Test Configured");
}

std::wstring shortName(IPatchParameter& parameter)
{
    const std::string bytes = parameter.getFieldBytes(paramfield::shortName, 0, -1);
    std::wstring text;
    // Joins two bytes into one character, low byte first. The casts to uint8_t stop bytes from
    // 0x80 up from being sign-extended, and an odd last byte is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += static_cast<wchar_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    return text;
}

float floatField(IPatchParameter& parameter, int field)
{
    // Stays -1 when the field is not four bytes long, a value none of the tests expects.
    float value = -1.0f;
    const std::string bytes = parameter.getFieldBytes(field, 0, -1);
    if (bytes.size() == 4)
        std::memcpy(&value, bytes.data(), 4);
    return value;
}

IPlug* signalOut(CUG* knob)
{
    // Found by name, because the GUI pin "Amount" comes before it in the pin list.
    return knob->GetPlugByName(L"Signal Out");
}
} // namespace

TEST(ParameterFromPin, TheOnePinFedNamesTheParameterAndGivesItsDefaultAndRange)
{
    ParameterFixture fixture;
    CUG* knob = fixture.add(configuringType());
    CUG* target = fixture.add(targetType());
    // The parameter's new name is built from this title and the pin's name, giving "Osc Pitch".
    target->SetTitle(L"Osc");
    IPatchParameter* parameter = fixture.manager().GetModuleParameter(knob, 0);
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(shortName(*parameter), L"Amount");

    ASSERT_NE(fixture.master()->AddLine(signalOut(knob), target->GetPlug(0), -1), nullptr);
    EXPECT_EQ(shortName(*parameter), L"Osc Pitch");
    EXPECT_EQ(parameter->getNumericValue(paramfield::value, 0, -1), 5.0);
    EXPECT_EQ(floatField(*parameter, paramfield::rangeMaximum), 12.0f);
    EXPECT_EQ(floatField(*parameter, paramfield::rangeMinimum), -3.0f);
}

TEST(ParameterFromPin, TwoDestinationsOrValuesOfItsOwnLeaveTheParameterAsItIs)
{
    ParameterFixture fixture;
    CUG* knob = fixture.add(configuringType());
    CUG* first = fixture.add(targetType());
    CUG* second = fixture.add(targetType());
    IPatchParameter* parameter = fixture.manager().GetModuleParameter(knob, 0);
    ASSERT_NE(parameter, nullptr);

    // Wired to both before anything is announced: the announcement finds two destinations.
    ASSERT_NE(fixture.master()->AddLineAsIs(signalOut(knob), first->GetPlug(0)), nullptr);
    ASSERT_NE(fixture.master()->AddLineAsIs(signalOut(knob), second->GetPlug(0)), nullptr);
    // The message names only the first pin, so the knob has to look at the output's lines to see
    // that there are two.
    knob->OnPlugMessage(signalOut(knob), first->GetPlug(0), plugmsg::connected);
    EXPECT_EQ(shortName(*parameter), L"Amount");
    EXPECT_EQ(parameter->getNumericValue(paramfield::value, 0, -1), 0.0);

    // A value the user gave it is not replaced by the destination's default.
    CUG* other = fixture.add(configuringType());
    CUG* target = fixture.add(targetType());
    IPatchParameter* given = fixture.manager().GetModuleParameter(other, 0);
    const float value = 2.5f;
    given->setField(paramfield::value, &value, 4, 0, -1);
    ASSERT_NE(fixture.master()->AddLine(signalOut(other), target->GetPlug(0), -1), nullptr);
    EXPECT_EQ(given->getNumericValue(paramfield::value, 0, -1), 2.5);
    // The name stays as well: a value of its own stops the whole configuration, not just the
    // default.
    EXPECT_EQ(shortName(*given), L"Amount");
}
