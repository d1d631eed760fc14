#pragma once
// The event-value feedback delays (text, MIDI, double, bool, float, int, int64, blob): one
// template over the datatype code it carries and the half (0 the registered in-half, 1 the
// out-half that emits one block later).

#include "engine/ug_base.h"

template <int Datatype, int Half> class ug_feedback_delay_base : public ug_base
{
public:
    ug_feedback_delay_base() { SetProcessRoutine(&ug_base::SleepIfIdle); }
    static ug_base* CreateInstance() { return new ug_feedback_delay_base(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                   // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                       // [any thread]
};

template <int Datatype, int Half> void ug_feedback_delay_base<Datatype, Half>::ListPins(InterfaceObjectArray& pins)
{
    constexpr auto carried = static_cast<PinDatatype>(Datatype);
    if constexpr (Half == 0)
    {
        AddInterfaceObject(pins, nullptr, L"In", DR_IN, carried, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, carried, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"", DR_OUT, DT_MIDI, L"", L"", 0x100, L"", nullptr); // link to the out-half
    }
    else
    {
        AddInterfaceObject(pins, nullptr, L"", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr); // link from the in-half
        AddInterfaceObject(pins, nullptr, L"Out", DR_OUT, carried, L"", L"", 0, L"", nullptr);
        AddInterfaceObject(pins, nullptr, L"", DR_OUT, DT_MIDI, L"", L"", 0x100, L"", nullptr);
    }
}
