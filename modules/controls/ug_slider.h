#pragma once
// "Slider": outputs the value set on the panel as a voltage, gliding so that steps do not click.

#include "modules/controls/ug_control.h"

#include <cstdint>

class ug_slider : public ug_control
{
public:
    static ug_base* CreateInstance() { return new ug_slider(); }               // [any thread]
    ug_base* Create() override { return CreateInstance(); }                    // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                        // [any thread]
    int32_t Open() override;                                                   // [build thread]
    void OnPlugStateChange(int64_t time, UPlug* plug, int32_t state) override; // [audio thread]
    void Glide(int32_t offset, int32_t count);                                 // [audio thread]

    static constexpr int32_t signalOutPin = 6;
    static constexpr int32_t patchValuePin = 12;

private:
    float* outputSamples = nullptr;
    float patchValue = 0.0f; // volts
    int16_t appearance = 0;
    double increment = 0.0;
    double current = 1.7976931348623157e308; // the largest double: no value has arrived yet
    double target = 0.0;
    double rate = 0.0; // fraction of the remaining distance per sample for small moves
    double maximumRate = 0.0;
    // The editor's settings, unused here.
    bool showReadout = false;
    bool showTitleOnPanel = false;
};
