/*
 * Polls a queue of time-stamped MIDI messages once per span and turns each stamp into an offset
 * within that span. Each message first updates the MPE zone state, which then helps choose the
 * converter it goes through; both converters come back through Send to the output pin. open() has
 * to succeed first, because Pump uses the host module and the sample limits it sets.
 */
#include "modules/io/MidiIn.h"

#include "core/Midi14Bit.h"
#include "engine/IWbAudioMaster.h"
#include "engine/ug_base.h"
#include "moduledb/ModuleRegistration.h"
#include "modules/io/DriverIoModule.h"

#include <algorithm>

MidiIn::MidiIn()
    : plain_([this](gmpi::midi::message_view m, int64_t t) { Send(m, t); }),
      mpe_([this](gmpi::midi::message_view m, int64_t t) { Send(m, t); })
{
    initializePin(midiData_);
    initializePin(activity_);
    initializePin(mpeMode_);
}

void* MidiIn::CreateInstance()
{
    // The cast comes before the conversion to void*: with several bases, the address depends on
    // which one is meant, and void* no longer tells.
    return static_cast<gmpi::IMpPlugin2*>(new MidiIn());
}

int32_t MidiIn::open()
{
    // Built in: the host is the engine module that runs this object.
    hostModule_ = dynamic_cast<ug_base*>(host_);
    // Refusal comes before registration, so a module that cannot run is never registered with the
    // audio master.
    if (!hostModule_ || !hostModule_->audioMaster || refusesOversampling(*hostModule_))
        return -1;
    hostModule_->audioMaster->RegisterSpecialIoModule(hostModule_, this);
    setSubProcess(&MidiIn::Pump);
    setSleep(false);
    const float rate = getSampleRate();
    // Both limits are truncated to whole samples: 48000 Hz gives a spacing of 4 and a look-ahead
    // of 4800.
    spacing_ = static_cast<int32_t>(rate * 0.0001f);
    lookAhead_ = static_cast<int32_t>(rate * 0.1f);
    return MpBase2::open();
}

void MidiIn::Send(gmpi::midi::message_view message, int64_t offset)
{
    // The offset counts from the start of the span, so the span's position in the block is added.
    midiData_.send(message.begin(), message.size(), getBlockPosition() + static_cast<int32_t>(offset));
}

void MidiIn::WatchZones(const uint8_t* bytes, int32_t size)
{
    if (size < 3 || (bytes[0] != 0xB0 && bytes[0] != 0xBF))
        return;
    const bool lowerChannel = bytes[0] == 0xB0;
    uint16_t& selected = selectedParameter_[lowerChannel ? 0 : 1];
    const uint8_t value = bytes[2] & 0x7F;
    switch (bytes[1])
    {
    case 101:
        Set14BitMsbUnsigned(selected, value);
        break;
    case 100:
        Set14BitLsb(selected, value);
        break;
    case 99:
    case 98:
        selected = 0xFFFF;
        break;
    case 6:
        // Data entry counts only while parameter 6 is selected on the same channel. A value of 5
        // on channel 1 cuts an upper zone of 12 to 10; values above 15 would make the limit
        // negative, so it stops at 0.
        if (selected != 6)
            break;
        // The zone's members; the other zone keeps at most 15 - v (as the module always has).
        if (lowerChannel)
        {
            lowerZone_ = value;
            upperZone_ = std::max(0, std::min(upperZone_, 15 - value));
        }
        else
        {
            upperZone_ = value;
            lowerZone_ = std::max(0, std::min(lowerZone_, 15 - value));
        }
        mpeActive_ = lowerZone_ != 0 || upperZone_ != 0;
        break;
    default:
        break;
    }
}

void MidiIn::Pump(int sampleFrames)
{
    const int64_t spanStart = hostModule_->audioMaster->GetBlockStartClock() + getBlockPosition();
    int64_t earliest = 0;
    bool any = false;
    while (earliest < sampleFrames && !queue_.empty())
    {
        const MidiFifo::Entry entry = queue_.front();
        // A late message moves up to the earliest free offset. With a spacing of 4, messages due
        // at 10 and 11 go out at 10 and 14.
        int64_t offset = std::max(earliest, entry.time - spanStart);
        if (offset >= sampleFrames)
        {
            if (offset < lookAhead_)
                break;         // due in a later span
            offset = earliest; // stamped too far ahead: now
        }
        // Runs before the converter is chosen, so a message that sets up a zone already goes
        // through the MPE converter itself.
        WatchZones(entry.bytes, entry.size);
        const gmpi::midi::message_view message(entry.bytes, entry.size);
        if (mpeMode_.getValue() || mpeActive_)
            mpe_.processMidi(message, offset);
        else
            plain_.processMidi(message, offset);
        queue_.pop();
        any = true;
        earliest = offset + spacing_;
    }
    // Rises by one per call, however many messages were sent.
    if (any)
        activity_.setValue(activity_.getValue() + 1, getBlockPosition());
}

namespace
{
// The type is described by SDK XML (moduledb/builtin); this attaches its DSP factory.
[[maybe_unused]] const int registered = registerPluginFactory(subtype::dsp, L"MIDI In", &MidiIn::CreateInstance);
} // namespace
