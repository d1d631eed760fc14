// The container: its DSP pins from a static record, its GUI pins from its
// properties functions, and the newer SDK container "ContainerX".

#include "moduledb/builtin/BuiltinDescriptions.h"

#include "moduledb/ModuleRegistration.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/PinFlags.h"

namespace
{
using namespace pinflag;

// The texts are std::wstring, so this array is filled by code that runs at start-up. It has to
// stand above containerRegistered, whose initialiser hands it to the registry through
// containerRecord. Polyphony starts at 6 within 1 to 128.
const StaticPinRecord containerPins[] = {
    {L"Spare", 0, 5, L"0", L"", isContainerIoPlug | flag0x40 | autoDuplicate | autoRename,
     L"Connection to a module inside"},
    {L"Polyphony", 0, 0, L"6", L"range 1,128", isMinimised | isPrivate, L""},
    {L"MIDI Automation", 0, 4, L"", L"", isMinimised | isPrivate, L""},
    {L"Show Controls", 0, 0, L"0", L"Off,On Panel,On Module", isMinimised | isPrivate, L""},
};

// The last field has to match the number of entries in containerPins, because the pointer carries
// no length: a fifth pin needs a 5 here.
const StaticModuleRecord containerRecord = {"Container", 403, 0, nullptr, 0x100, containerPins, 4};

// Nothing reads this constant; it exists so that its initialiser runs before main. Initialisers in
// one file run from top to bottom, but the language fixes no order between files.
[[maybe_unused]] const bool containerRegistered = ModuleRegistry::instance().registerStaticModule(containerRecord);
[[maybe_unused]] const bool containerPropertiesRegistered =
    ModuleRegistry::instance().registerModuleProperties(containerModuleProperties, containerPinProperties);
// The text is defined further down, yet it is valid here: a constant pointer to a literal is set
// before any start-up code runs.
[[maybe_unused]] const int containerXRegistered =
    registerPluginXmlAndFactory(subtype::gui, builtinxml::containerX, nullptr);
} // namespace

void containerModuleProperties(ModulePropertiesRecord& record)
{
    record.id = "Container";
    record.categoryAndName = L"Container";
    record.flags = 0x180;
}

// Sets only what differs from the defaults of StaticPinRecord, so the caller has to pass a fresh
// record each time. In a reused one, the direction 1 of pin 0 would stay set for pins 1 to 3.
bool containerPinProperties(int index, StaticPinRecord& record)
{
    switch (index)
    {
    case 0:
        record.name = L"Controls on Parent";
        record.direction = 1;
        record.flags = redrawOnChange | isMinimised;
        break;
    case 1:
        record.name = L"Controls on Module";
        record.flags = redrawOnChange | noAutomation;
        break;
    case 2:
        record.name = L"Visible";
        break;
    case 3:
        record.name = L"Ignore Program Change";
        record.flags = noAutomation;
        break;
    // Also taken for a negative index; the record is then left untouched.
    default:
        return false;
    }
    // Shared by the four pins, and needed because a fresh record has datatype 0.
    record.datatype = 4;
    return true;
}

const char* const builtinxml::containerX = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="ContainerX" name="Container" category="Debug" graphicsApi="GmpiGui">
    <!--
    <Audio>
      <Pin name="Spare" datatype="float" rate="audio" />
      <Pin name="Polyphony" datatype="enum" />
      <Pin name="MIDI Automation" datatype="bool" />
      <Pin name="Show Controls" datatype="enum" />
    </Audio>
    -- obsolete --
    -->
    <GUI>
      <Pin name="Controls on Parent" datatype="bool" direction="out" isMinimised="true" />
      <Pin name="Controls on Module" datatype="bool" noAutomation="true" />
      <Pin name="Visible" datatype="bool" />
      <Pin name="Ignore Program Change" datatype="bool" noAutomation="true" />
    </GUI>
  </Plugin>
</PluginList>
)XML";
