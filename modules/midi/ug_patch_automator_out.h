#pragma once
// "MIDI Automator Output": sends the changes of patch parameters that are bound to MIDI as MIDI
// on its "MIDI Out" (controllers, RPN/NRPN, System Exclusive from a template, bender, pressure,
// poly notes), and a program change when every value is sent again. The container adds one where
// a patch manager is and passes it the patch manager's MIDI channel.

#include "engine/IMidiAutomationOutput.h"
#include "engine/IMidiChannelReceiver.h"
#include "engine/ug_base.h"

#include <cstdint>
#include <limits>
#include <string>

class ug_patch_automator_out : public ug_base, public IMidiAutomationOutput, public IMidiChannelReceiver
{
public:
    // Kinds of automation ids (the top byte).
    enum Kind : int32_t
    {
        kindCc = 2,
        kindRpn = 3,
        kindNrpn = 4,
        kindSysex = 5,
        kindBender = 6,
        kindChannelPressure = 7,
        kindPolyPitch = 19,
        kindPolyGate = 20,
        kindPolyVelocityOn = 21,
        kindPolyVelocityOff = 22,
        kindPolyAftertouch = 23,
    };
    static constexpr int32_t sysexLimit = 64; // bytes a template can make

    ug_patch_automator_out();
    static ug_base* CreateInstance() { return new ug_patch_automator_out(); } // [any thread]
    ug_base* Create() override { return CreateInstance(); }                   // [build thread]
    void ListPins(InterfaceObjectArray& pins) override;                       // [any thread]
    int32_t Open() override;                                                  // [audio thread]

    void SendAutomation(float normalised, int32_t index, int32_t automationId, const std::wstring& sysexTemplate,
                        int32_t& lastSent) override;                         // [audio thread]
    void SendProgramChange(int32_t program) override;                        // [audio thread]
    void SetMidiChannel(int32_t channel) override { midiChannel = channel; } // [audio thread]

    // The System Exclusive message a template makes for a value (0..1) on a channel; `value` is the
    // value of the template's last "v", "M" or "L" (none: -1). Returns the byte count.
    static int32_t BuildSysex(const std::wstring& sysexTemplate, float normalised, uint8_t channel,
                              uint8_t (&bytes)[sysexLimit], int32_t& value);

private:
    uint8_t StatusChannel() const;
    void Send(const uint8_t* bytes, int32_t size);
    void SendController(uint8_t controller, int32_t value);
    bool CanSendControllers();

    UPlug* midiOut = nullptr;
    int64_t lastSendTime = 0;
    int32_t midiChannel = 0; // values below 1 send on the first channel
    float polyNote[128];
    float polyVelocityOn[128];
    float polyVelocityOff[128];
    int32_t lastParameterNumberId = std::numeric_limits<int32_t>::max();
};
