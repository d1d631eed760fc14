/*
 * Filters incoming MIDI by channel and hands what matches to the voice handling of the enclosing
 * container. Open must run first, because it sets the container that OnMidiData and the voice
 * control state rely on; without one, messages are dropped.
 */
#include "modules/midi/ug_midi_to_cv_redirect.h"

#include "engine/IDspPatchManager.h"
#include "engine/UPlug.h"
#include "engine/UmpPacket.h"
#include "engine/ug_container.h"
#include "moduledb/ModuleRegistry.h"

namespace
{
constexpr int32_t channelPin = 1;
} // namespace

int32_t ug_midi_to_cv_redirect::Open()
{
    // "Channel" (set on the MIDI-to-CV module and forwarded here) keeps its value in midiChannel.
    if (UPlug* channel = GetPlug(channelPin); channel && channel->datatype == DT_ENUM)
    {
        // A value the pin already holds is taken over before midiChannel becomes its buffer.
        if (channel->HasValueStorage())
            midiChannel = channel->Value<int16_t>();
        AssignPlugBuffer(&midiChannel, channel);
    }
    container = parentContainer;
    voiceControlState.container = parentContainer;
    if (container && container->HasOwnPatchManager())
        container->GetPatchManager()->SetHasMidiCvRedirect();
    return ug_midi_device::Open();
}

void ug_midi_to_cv_redirect::OnMidiData(int32_t size, const uint8_t* bytes)
{
    if (!container || !bytes || size <= 0)
        return;
    // Packets that are not channel voice messages keep channel 0, so they pass only if the setting
    // is 0 or -1.
    int32_t channel = 0;
    if (Midi1To2Converter::isUmp(gmpi::midi::message_view(bytes, size)))
    {
        const auto header = gmpi::midi_2_0::decodeHeader(gmpi::midi::message_view(bytes, size));
        if (header.messageType == gmpi::midi_2_0::channelVoiceMessageType)
            channel = header.channel;
    }
    else
    {
        if (size < gmpi::midi_2_0::midi1MessageSize(bytes[0]))
            return; // cut short
        // The low four bits of the status byte are the channel: 0x93 gives 3.
        channel = bytes[0] & 0x0F;
    }
    // A setting of -1 lets all channels through.
    if (midiChannel != -1 && channel != midiChannel)
        return;
    container->ReceiveMidi(&voiceControlState, clock, bytes, size);
}

namespace
{
[[maybe_unused]] const bool factoryAttached =
    ModuleRegistry::instance().attachDspFactory(L"WB MIDICVRedirect", &ug_midi_to_cv_redirect::CreateInstance);
} // namespace
