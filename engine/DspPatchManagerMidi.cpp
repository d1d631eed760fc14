// MIDI and host automation of the patch manager. Every message is checked against its length
// before a byte of it is read: MIDI is outside input.
#include "engine/DspPatchManager.h"

#include "core/HostControls.h"
#include "core/Midi14Bit.h"
#include "engine/VoiceControlState.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/ug_container.h"

#include <algorithm>
#include <cstring>

namespace
{
// The unsigned cast keeps the shift from copying the sign bit: 0x02000040 gives 2, and an id with
// its top bit set gives 128 or more, not a negative kind.
constexpr int32_t kindOf(int32_t automationId)
{
    return static_cast<int32_t>(static_cast<uint32_t>(automationId) >> 24);
}

constexpr int32_t ccId(int32_t controller)
{
    return static_cast<int32_t>(0x02000000u | (static_cast<uint32_t>(controller) & 0x7Fu));
}

constexpr int32_t perKeyKey(int32_t automationId)
{
    return static_cast<int32_t>(static_cast<uint32_t>(automationId) & 0xFFFF0000u);
}

// Kinds 2, 3 and 4 are the controller, RPN and NRPN ids that OnControlChange makes. Kind 5, sent
// by OnSysex, and the per-key kinds from 18 up cannot be learned.
bool learnable(int32_t kind)
{
    return kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 7;
}
} // namespace

// Of the 120 controllers that the reset loop visits, 19 are kept and 101 go to 0.
bool DspPatchManager::KeptByMidi2Reset(int32_t c)
{
    return c == 0 || c == 7 || c == 10 || c == 32 || (c >= 70 && c <= 79) || (c >= 91 && c <= 95);
}

void DspPatchManager::Automate(ug_container* target, int64_t time, int32_t automationId, float normalised)
{
    SetAutomationValue(target, time, automationId, normalised, true, true);
}

void DspPatchManager::SetAutomationValue(ug_container* target, int64_t time, int32_t automationId, float normalised,
                                         bool applyToHostControls, bool applyToOthers)
{
    const int32_t kind = kindOf(automationId);
    // Learning comes before the lookups: it may change automationMap, so the iterator ranges must
    // be taken afterwards.
    if (learnTarget && learnable(kind))
        learnTarget->SetMidiController(automationId, true); // also clears learnTarget

    ug_container* scope = target ? target : container;
    const int32_t h = scope ? scope->handle : -1;
    const bool perKey = kind >= 18;
    const int32_t key = automationId & 0x7F;

    // Polyphonic parameters are bound without a key, so the id is masked to find them and the key
    // picks the slot: 0x1200003C looks up 0x12000000 and sets slot 60. Only those of the target
    // container respond.
    if (perKey)
    {
        const auto [first, last] = automationMap.equal_range(perKeyKey(automationId));
        for (auto it = first; it != last; ++it)
            if (it->second->isPolyphonic && it->second->moduleHandle == h)
                it->second->SetNormalisedValueAt(time, key, normalised, dsp_patch_parameter_base::fromAutomation);
    }

    // The two flags count for these three ids alone, the last two being controllers 64 and 69.
    // Automate passes true for both.
    const bool sharedController =
        automationId == 0x06000000 || automationId == 0x02000040 || automationId == 0x02000045;
    const auto [first, last] = automationMap.equal_range(automationId);
    for (auto it = first; it != last; ++it)
    {
        dsp_patch_parameter_base* p = it->second;
        if (p->isPolyphonic)
            continue;
        // A module-scoped host control tied to some other handle stays untouched; one with module
        // handle -1 responds for any target.
        if (isModuleScopedHostControl(p->hostControl) && p->moduleHandle != -1 && p->moduleHandle != h)
            continue;
        if (sharedController)
        {
            const bool isHostControl = p->hostControl != -1;
            if (!(isHostControl ? applyToHostControls : applyToOthers))
                continue;
        }
        p->SetNormalisedValueAt(time, perKey ? key : 0, normalised, dsp_patch_parameter_base::fromAutomation);
    }
}

void DspPatchManager::OnMidi(VoiceControlState* state, int64_t time, const uint8_t* bytes, int32_t size,
                             bool noAutomation)
{
    if (!bytes || size < 1)
        return;
    ug_container* target = state && state->container ? state->container : container;
    // A MIDI 1.0 status byte has its top bit set, so its high nibble is 8 or more; 0 to 5 marks a
    // MIDI 2.0 packet, which takes at least 4 bytes.
    if (size < 4 || (bytes[0] >> 4) > 5)
        OnMidi1(target, time, bytes, size, noAutomation);
    else
        OnMidi2(target, time, bytes, size, noAutomation);
}

void DspPatchManager::OnMidi1(ug_container* target, int64_t time, const uint8_t* b, int32_t n, bool noAutomation)
{
    if ((b[0] & 0xF0) == 0xB0)
    {
        if (n >= 3)
            OnControlChange(target, time, b[1] & 0x7F, b[2] & 0x7F, noAutomation);
    }
    else if (b[0] == 0xF0)
    {
        OnSysex(target, time, b, n, noAutomation);
    }
}

void DspPatchManager::OnControlChange(ug_container* target, int64_t time, int32_t c, int32_t v, bool noAutomation)
{
    switch (c)
    {
    // Choosing an NRPN cancels the RPN and the reverse, so data entry has at most one target.
    case 98: // NRPN LSB
        Set14BitLsb(nrpnNumber, v);
        rpnNumber = -1;
        return;
    case 99: // NRPN MSB
        Set14BitMsb(nrpnNumber, v);
        rpnNumber = -1;
        return;
    case 100: // RPN LSB
        Set14BitLsb(rpnNumber, v);
        nrpnNumber = -1;
        return;
    case 101: // RPN MSB
        Set14BitMsb(rpnNumber, v);
        nrpnNumber = -1;
        return;
    default:
        break;
    }

    int32_t id = 0;
    float value = 0.0f;
    if (c == 6 || c == 38) // data entry
    {
        // Bit 14 keeps RPN values apart from NRPN values: RPN 0 is stored under 16384, NRPN 0
        // under 0. With neither chosen the key stays -1.
        const int32_t key = nrpnNumber >= 0 ? nrpnNumber : (rpnNumber | 0x4000);
        int32_t& stored = parameterNumberValues[key];
        auto acc = static_cast<int16_t>(stored);
        if (c == 6)
            Set14BitMsb(acc, v);
        else
            Set14BitLsb(acc, v);
        stored = acc;
        controllerValues[6] = static_cast<int16_t>(acc);
        value = static_cast<float>(acc) / 16383.0f;
        if (rpnNumber >= 0)
            id = 0x03000000 | rpnNumber;
        else if (nrpnNumber >= 0)
            id = 0x04000000 | nrpnNumber;
        else
            id = 0x02000006;
    }
    else
    {
        // Equals v / 127: 64 gives 8192 / 16256, about 0.504, and 127 gives exactly 1.
        value = std::min(static_cast<float>(v * 128) / 16256.0f, 1.0f);
        id = ccId(c);
    }
    if (!noAutomation)
        Automate(target, time, id, value);

    // The stored values are cleared even under noAutomation, which holds back just the zeros for
    // controllers 0 to 119.
    if (c == 121) // Reset All Controllers
    {
        std::memset(controllerValues, 0, sizeof(controllerValues));
        if (!noAutomation)
            for (int32_t controller = 0; controller <= 119; ++controller)
                Automate(target, time, ccId(controller), 0.0f);
    }
}

void DspPatchManager::OnSysex(ug_container* target, int64_t time, const uint8_t* b, int32_t n, bool noAutomation)
{
    // The 20-byte controller form.
    if (n >= 5 && b[1] == 0x7F && b[2] == 0x00 && b[3] == 0x70 && b[4] == 0x00)
    {
        if (n < 20 || (b[8] & 0xF0) != 0xB0 || b[10] != 0xFF || noAutomation)
            return;
        // A little-endian word: the top 12 bits give the controller, of which ccId keeps 7, and
        // the low 12 the value. Bytes 00 08 70 00 make 0x00700800, controller 7 at 2048 / 4095,
        // about 0.5.
        const uint32_t w = static_cast<uint32_t>(b[12]) | static_cast<uint32_t>(b[13]) << 8 |
                           static_cast<uint32_t>(b[14]) << 16 | static_cast<uint32_t>(b[15]) << 24;
        Automate(target, time, ccId(static_cast<int32_t>(w >> 20)), static_cast<float>(w & 0xFFF) / 4095.0f);
        return;
    }

    // Manufacturer id: one byte, or three beginning with 0. The value is the last data byte before
    // the checksum and the end byte, so a whole message has at least one data byte.
    if (n < 2)
        return;
    int32_t manufacturer = b[1];
    int32_t idBytes = 1;
    if (b[1] == 0)
    {
        if (n < 4)
            return;
        manufacturer = (b[2] << 8) + b[3];
        idBytes = 3;
    }
    // Start byte, id, one data byte, checksum and end byte make at least 5 bytes with a short id
    // and 7 with a long one. At that minimum, b[n - 3] is the byte right after the id.
    if (manufacturer != 0x41 || n < 1 + idBytes + 3)
        return;
    Automate(target, time, 0x05000000, static_cast<float>(b[n - 3] & 0x7F) / 127.0f);
}

void DspPatchManager::OnMidi2(ug_container* target, int64_t time, const uint8_t* b, int32_t n, bool noAutomation)
{
    // MIDI 2.0 channel-voice messages are 8 bytes; any other size for type 4 is malformed.
    const int32_t messageType = b[0] >> 4;
    if (messageType != 4 || n != 8)
        return;
    const int32_t status = b[1] >> 4;
    if (status == 0x2) // registered per-channel controller
    {
        if (b[2] != 0 || b[3] != 0)
            return; // only pitch-bend sensitivity
        // Takes the top 14 of the 32 value bits, the same range as RPN 0 from MIDI 1.0 data entry,
        // whose id it shares: FF FF gives 16383 and thus 1.
        const uint32_t top14 = (static_cast<uint32_t>(b[4]) << 6) | (static_cast<uint32_t>(b[5]) >> 2);
        Automate(target, time, 0x03000000, static_cast<float>(top14) / 16383.0f);
    }
    else if (status == 0xB) // control change
    {
        const int32_t c = b[2] & 0x7F;
        // The lowest byte is dropped because a float holds 24 significant bits; FF FF FF gives
        // 16777215 and thus exactly 1.
        const uint32_t top24 =
            (static_cast<uint32_t>(b[4]) << 16) | (static_cast<uint32_t>(b[5]) << 8) | static_cast<uint32_t>(b[6]);
        if (noAutomation)
            return;
        Automate(target, time, ccId(c), static_cast<float>(top24) / 16777215.0f);
        if (c == 121)
        {
            std::memset(controllerValues, 0, sizeof(controllerValues));
            for (int32_t controller = 0; controller <= 119; ++controller)
                if (!KeptByMidi2Reset(controller))
                    Automate(target, time, ccId(controller), 0.0f);
        }
    }
}
