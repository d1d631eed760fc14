#pragma once
// "WB Int To List": chooses an item of an enumeration list by an integer index. The list comes
// with the module's pins in the DSP description.

#include "engine/ug_base.h"
#include "modules/conversion/EnumItemTable.h"

#include <cstdint>
#include <string>

class ug_int_to_enum : public ug_base
{
public:
    ug_int_to_enum();
    static ug_base* CreateInstance() { return new ug_int_to_enum(); }          // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    ug_base* Clone() override;                                                 // [build thread]
    void SetupFromXml(IWbAudioMaster* master, TiXmlElement* element) override; // [build thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]

    std::wstring listText; // [build thread] from the DSP description

private:
    int32_t signalIn = 0;
    int16_t listOut = 0;
    EnumItemTable items;
};
