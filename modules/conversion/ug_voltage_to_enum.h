#pragma once
// "Voltage To List" and "Voltage To List2": choose an item of an enumeration list by a voltage,
// with hysteresis: the chosen item holds while the input stays inside a window around it. The
// list comes with the module's pins in the DSP description.

#include "engine/ug_base.h"
#include "modules/conversion/EnumItemTable.h"

#include <cstdint>
#include <string>

class ug_voltage_to_enum : public ug_base
{
public:
    ug_voltage_to_enum();
    static ug_base* CreateInstance() { return new ug_voltage_to_enum(); }      // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    ug_base* Clone() override;                                                 // [build thread]
    void SetupFromXml(IWbAudioMaster* master, TiXmlElement* element) override; // [build thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [audio thread]
    // [audio thread] Places the input window in which item `index` stays chosen.
    virtual void SetWindow(int64_t index);

    // [audio thread] Process routine while the input streams.
    void Track(int32_t bufferOffset, int32_t sampleFrames);

    std::wstring listText; // [build thread] from the DSP description

protected:
    // [audio thread] Chooses the item for input x at sample time `time`.
    void Convert(int64_t time, float x);

    float* signalIn = nullptr;
    float lowerBound = 1e8f;
    float upperBound = 1e8f;
    int16_t listOut = 0;
    float itemCount = 0.0f;
    EnumItemTable items;
};

// The window reaches two thirds of an item's spacing past the item.
class ug_voltage_to_enum2 : public ug_voltage_to_enum
{
public:
    static ug_base* CreateInstance() { return new ug_voltage_to_enum2(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                // [build thread]
    void SetWindow(int64_t index) override;                                // [audio thread]
};
