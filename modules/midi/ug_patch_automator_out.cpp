/*
 * Turns normalised parameter values into MIDI messages on one output pin. SendAutomation takes the
 * kind of message from the top byte of the automation id, scales the value to 7 or 14 bits and
 * compares it with the caller's lastSent, so an unchanged value is not repeated. Poly pitch and
 * velocities are only stored; a later poly gate reads them to build its note message. Controllers
 * and parameter numbers also pass CanSendControllers, which needs an open module and a connected
 * output.
 */
#include "modules/midi/ug_patch_automator_out.h"

#include "engine/EngineModuleRegistration.h"
#include "engine/UPlug.h"
#include "modules/common/MidiChannelList.h"
#include "modules/common/MidiSend.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t pinMidiOut = 2;

// The parameter's value as the MIDI data is made from it: 0..1, NaN as 0, so that every data byte
// stays below 0x80 and 14-bit values within 0..16383.
float unitValue(float x)
{
    // Written as a negated comparison because every comparison with NaN is false, so NaN ends here
    // as 0 too.
    if (!(x > 0.0f))
        return 0.0f;
    return std::min(x, 1.0f);
}

int32_t to7Bit(float unit)
{
    // Adding a half before truncating rounds to nearest: 0.5 gives 64, and 1.0 gives 127.5, cut to
    // 127.
    return static_cast<int32_t>(unit * 127.0f + 0.5f);
}

int32_t to14Bit(float unit)
{
    // 0.5 gives 8192, the centre of a 14-bit controller or bender; 1.0 gives 16383.
    return static_cast<int32_t>(unit * 16383.0f + 0.5f);
}

int32_t clampIndex(int32_t index)
{
    // The result indexes the 128-entry poly arrays and also serves as a MIDI data byte, so both
    // limits matter.
    return std::clamp(index, 0, 127);
}

// False when the value is what was sent last; otherwise it is remembered as sent.
bool remember(int32_t value, int32_t& lastSent)
{
    if (value == lastSent)
        return false;
    lastSent = value;
    return true;
}
} // namespace

ug_patch_automator_out::ug_patch_automator_out()
{
    SetProcessRoutine(&ug_base::SleepIfIdle);
    for (int32_t key = 0; key < 128; ++key)
    {
        // Until a pitch arrives each slot plays its own number: slot 60 holds 60/127, which to7Bit
        // turns back into 60. The default velocities of 0.5 come out as 64.
        polyNote[key] = static_cast<float>(key) / 127.0f;
        polyVelocityOn[key] = 0.5f;
        polyVelocityOff[key] = 0.5f;
    }
}

void ug_patch_automator_out::ListPins(InterfaceObjectArray& pins)
{
    // "Channel" and "Send All On Patch Change" are kept for the document only.
    AddInterfaceObject(pins, nullptr, L"Channel", DR_IN, DT_ENUM, L"0", midiChannelList, 3, L"MIDI Channel selection",
                       nullptr);
    AddInterfaceObject(pins, nullptr, L"Hidden Input", DR_IN, DT_MIDI, L"0", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Hidden Output", DR_OUT, DT_MIDI, L"0", L"", 256, L"", nullptr);
    AddInterfaceObject(pins, nullptr, L"Send All On Patch Change", DR_IN, DT_BOOL, L"0", L"", 0x40000, L"", nullptr);
}

int32_t ug_patch_automator_out::Open()
{
    midiOut = GetPlug(pinMidiOut);
    return ug_base::Open();
}

uint8_t ug_patch_automator_out::StatusChannel() const
{
    // The number goes into the status byte's low nibble unshifted: 5 gives nibble 5, and 16 wraps
    // to 0.
    return midiChannel > 0 ? static_cast<uint8_t>(midiChannel & 0x0F) : 0;
}

void ug_patch_automator_out::Send(const uint8_t* bytes, int32_t size)
{
    sendMidi(midiOut ? midiOut : GetPlug(pinMidiOut), clock, bytes, size);
}

void ug_patch_automator_out::SendController(uint8_t controller, int32_t value)
{
    const uint8_t bytes[3] = {static_cast<uint8_t>(0xB0 | StatusChannel()), controller,
                              static_cast<uint8_t>(value & 0x7F)};
    Send(bytes, 3);
}

// Tells whether a controller may go out now, and records the time if so. Equal times pass, so
// several controllers can be sent at the same clock; only a clock behind the last send is refused.
bool ug_patch_automator_out::CanSendControllers()
{
    if (!midiOut || midiOut->connections.empty() || !(flags & UGF_OPEN))
        return false;
    Wake();
    if (lastSendTime > clock)
        return false;
    lastSendTime = clock;
    return true;
}

// Reads the template one nibble at a time, two characters to a byte. A hex digit is taken as it
// stands; a letter stands for a whole 7-bit value, giving bits 4 to 6 in the high place and bits 0
// to 3 in the low place. With a value of 0.5, "F0 43 vv F7" has v = 64 (0x40) and makes F0 43 40
// F7.
int32_t ug_patch_automator_out::BuildSysex(const std::wstring& sysexTemplate, float normalised, uint8_t channel,
                                           uint8_t (&bytes)[sysexLimit], int32_t& value)
{
    const float unit = unitValue(normalised);
    const int32_t w7 = to7Bit(unit);
    const int32_t w14 = to14Bit(unit);
    value = -1;
    int32_t count = 0;
    bool highNibble = true;
    uint8_t current = 0;
    for (const wchar_t c : sysexTemplate)
    {
        if (count >= sysexLimit)
            break;
        int32_t x = 0;
        bool letter = true;
        if (c >= L'0' && c <= L'9')
        {
            x = c - L'0';
            letter = false;
        }
        else if (c >= L'A' && c <= L'F')
        {
            x = c - L'A' + 10;
            letter = false;
        }
        else if (c == L'm')
        {
            x = channel & 0x0F;
        }
        else if (c == L'v')
        {
            x = value = w7;
        }
        else if (c == L'M')
        {
            // M is the upper seven bits and L, through the nibble masks, the lower seven. "MMLL"
            // at 0.5 (8192) makes 40 00 and reports 8192, so the caller compares all 14 bits.
            x = value = w14 >> 7;
        }
        else if (c == L'L')
        {
            x = value = w14;
        }
        else if (c == L'S')
        {
            // Checksum over the finished bytes from index 5 on: it brings their sum to a multiple
            // of 128. A sum of 191 gives 65, since 191 + 65 = 256. Both characters of "SS" see the
            // same sum, because no byte is added between them.
            int32_t sum = 0;
            for (int32_t i = 5; i < count; ++i)
                sum += bytes[i];
            x = (128 - sum) & 0x7F;
        }
        else
        {
            // Skips the nibble toggle below, so spacing never shifts the pairing.
            continue; // blanks and anything else
        }

        if (highNibble)
        {
            current = static_cast<uint8_t>((letter ? (x >> 4) & 7 : x) << 4);
        }
        else
        {
            // A byte is stored only with its second nibble, so an odd one at the end is dropped.
            bytes[count++] = static_cast<uint8_t>(current | (x & 0x0F));
        }
        highNibble = !highNibble;
    }
    return count;
}

void ug_patch_automator_out::SendAutomation(float normalised, int32_t index, int32_t automationId,
                                            const std::wstring& sysexTemplate, int32_t& lastSent)
{
    const float unit = unitValue(normalised);
    // For example 0x02000007 is kind 2, controller 7.
    const int32_t kind = automationId >> 24;
    const uint8_t ch = StatusChannel();
    const int32_t slot = clampIndex(index);

    switch (kind)
    {
    case kindCc:
    {
        // Asked before the value is remembered: a refused value is not marked as sent and can
        // still go out later.
        if (!CanSendControllers())
            return;
        const auto controller = static_cast<uint8_t>(automationId & 0x7F);
        // Remembered on a 14-bit scale with the lower seven bits zero: 100 is kept as 12800 and
        // shifted back to 100 for sending.
        const int32_t w = to7Bit(unit) * 128;
        if (!remember(w, lastSent))
            return;
        SendController(controller, w >> 7);
        // Controller 6 is the coarse half of data entry; sending 38 as 0 resets the fine half with
        // it.
        if (controller == 6)
            SendController(38, 0);
        return;
    }
    case kindRpn:
    case kindNrpn:
    {
        if (!CanSendControllers())
            return;
        const int32_t number = automationId & 0x3FFF;
        // The number is selected only when it differs from the last one, and the whole id is
        // compared, so an RPN and an NRPN of equal number stay distinct. Number 300 goes out as 2
        // and 44. The initial maximum matches no id of these two kinds, so the first use always
        // selects.
        if (automationId != lastParameterNumberId)
        {
            const bool rpn = kind == kindRpn;
            SendController(rpn ? 101 : 99, number >> 7);
            SendController(rpn ? 100 : 98, number & 0x7F);
            lastParameterNumberId = automationId;
        }
        const int32_t w = to14Bit(unit);
        if (!remember(w, lastSent))
            return;
        SendController(6, w >> 7);
        SendController(38, w & 0x7F);
        return;
    }
    case kindSysex:
    {
        uint8_t bytes[sysexLimit];
        int32_t value = -1;
        const int32_t count = BuildSysex(sysexTemplate, unit, ch, bytes, value);
        // A template without a value letter leaves -1 and is sent on every call, as there is
        // nothing to compare.
        if (value >= 0 && !remember(value, lastSent))
            return;
        Wake();
        lastSendTime = clock;
        if (count > 0)
            Send(bytes, count);
        return;
    }
    case kindBender:
    {
        const int32_t w14 = to14Bit(unit);
        if (!remember(w14, lastSent))
            return;
        Wake();
        lastSendTime = clock;
        // The bender carries its low seven bits first: the centre, 8192, is sent as 0x00 0x40.
        const uint8_t bytes[3] = {static_cast<uint8_t>(0xE0 | ch), static_cast<uint8_t>(w14 & 0x7F),
                                  static_cast<uint8_t>((w14 >> 7) & 0x7F)};
        Send(bytes, 3);
        return;
    }
    case kindChannelPressure:
    {
        const int32_t w7 = to7Bit(unit);
        if (!remember(w7, lastSent))
            return;
        Wake();
        const uint8_t bytes[2] = {static_cast<uint8_t>(0xD0 | ch), static_cast<uint8_t>(w7)};
        Send(bytes, 2);
        return;
    }
    case kindPolyPitch:
        // Nothing is sent here; the pitch waits for the slot's next gate change.
        polyNote[slot] = unit;
        return;
    case kindPolyVelocityOn:
        polyVelocityOn[slot] = unit;
        return;
    case kindPolyVelocityOff:
        polyVelocityOff[slot] = unit;
        return;
    case kindPolyGate:
    {
        // Tests the raw value, so anything above 0 opens the gate, however small; NaN closes it.
        // Repeated values on the same side of 0 send nothing.
        const int32_t state = normalised > 0.0f ? 127 : 0;
        if (!remember(state, lastSent))
            return;
        Wake();
        const auto note = static_cast<uint8_t>(clampIndex(to7Bit(polyNote[slot])));
        const bool on = state != 0;
        const uint8_t bytes[3] = {static_cast<uint8_t>((on ? 0x90 : 0x80) | ch), note,
                                  static_cast<uint8_t>(to7Bit(on ? polyVelocityOn[note] : polyVelocityOff[note]))};
        Send(bytes, 3);
        return;
    }
    case kindPolyAftertouch:
    {
        const int32_t w7 = to7Bit(unit);
        if (!remember(w7, lastSent))
            return;
        Wake();
        const uint8_t bytes[3] = {static_cast<uint8_t>(0xA0 | ch), static_cast<uint8_t>(slot),
                                  static_cast<uint8_t>(w7)};
        Send(bytes, 3);
        return;
    }
    default:
        return; // glide start pitch, poly trigger, voice id, none: nothing to send
    }
}

// No value is remembered here, so every call sends. Numbers wrap at 128: 130 goes out as 2.
void ug_patch_automator_out::SendProgramChange(int32_t program)
{
    Wake();
    // Always on the first channel: the channel setting is not applied to program changes.
    const uint8_t bytes[2] = {0xC0, static_cast<uint8_t>(program & 0x7F)};
    Send(bytes, 2);
}

namespace
{
[[maybe_unused]] const RegisterOutcome registered =
    registerModuleLegacy(L"MIDI Automator Output", 491, 32829, &ug_patch_automator_out::CreateInstance, 0);
} // namespace
