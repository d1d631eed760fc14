// The parameter's link with its engine twin: the "ppc" value message of the current program's
// changed voices, messages written at once, the engine's messages, and the grab indicator.

#include "editing/PatchParameter_base.h"

#include "core/NumberUtils.h"
#include "core/ParameterFieldType.h"
#include "core/QueClientList.h"
#include "core/QueMessage.h"
#include "core/my_input_stream.h"
#include "core/my_output_stream.h"
#include "document/ApplicationBase.h"
#include "editing/CPatchManager.h"

#include <algorithm>
#include <climits>

namespace
{
const int32_t idLern = fourCharCode("lern");
const int32_t idPpc = 0x70706300; // "ppc" and a zero byte
const int32_t idPpca = fourCharCode("ppca");

constexpr int grabTimerPeriodMs = 50;
// Four ticks count down to 0 and the fifth clears the grab, so one message keeps the indicator on
// for about 250 ms.
constexpr int32_t grabTicks = 4;
} // namespace

// Null without a patch manager; the queue and waiting-list getters pass the null on, and senders
// take it as having no engine.
ApplicationBase* PatchParameter_base::getApplication() const
{
    return patchManager ? patchManager->GetApplication() : nullptr;
}

gmpi::hosting::IWriteableQue* PatchParameter_base::queueToEngine() const
{
    ApplicationBase* application = getApplication();
    return application ? application->GetQueToDsp() : nullptr;
}

gmpi::hosting::QueClientList* PatchParameter_base::engineWaitingList() const
{
    ApplicationBase* application = getApplication();
    return application ? application->GetDspQueWaitingList() : nullptr;
}

void PatchParameter_base::requestEngineSend()
{
    gmpi::hosting::QueClientList* list = engineWaitingList();
    if (!list)
        return;
    // The parameter may still wait in a different list; it leaves that one first, so it is never
    // queued in both.
    if (inList && waitingList_ && waitingList_ != list)
        waitingList_->remove(this);
    waitingList_ = list;
    list->requestSend(this);
}

// Bypasses the waiting list and the dirty flags. Without a queue the message is dropped, not kept
// for later.
void PatchParameter_base::sendImmediate(int32_t messageId, const std::string& payload)
{
    if (gmpi::hosting::IWriteableQue* queue = queueToEngine())
        gmpi::hosting::writeQueMessage(*queue, GetHandle(), messageId, payload.data(),
                                       static_cast<int32_t>(payload.size()));
}

// The program argument is ignored: only the current program's value is marked. The bytes are
// fetched later in writeMessage, so several changes before then go out as one entry with the
// latest value.
void PatchParameter_base::sendValuesToEngine(int /*program*/, int voice)
{
    PatchStorageBase* s = store(voice);
    const int32_t current = getCurrentProgram();
    if (!s || !engineWaitingList() || !s->InRange(current))
        return;
    s->dirty[static_cast<size_t>(current)] = true;
    requestEngineSend();
}

// Must count exactly as writeMessage writes. Two changed voices of a polyphonic float take 2 * (4
// + 4) bytes plus 4 for the closing -1, 20 in all; a single float that is not polyphonic takes 4.
int32_t PatchParameter_base::queryMessageLength(int32_t /*availableBytes*/)
{
    const int32_t current = getCurrentProgram();
    int64_t length = 0;
    for (const auto& s : valueStores)
    {
        if (!s->InRange(current) || !s->dirty[static_cast<size_t>(current)])
            continue;
        int32_t size = 0;
        s->GetValueRaw(current, size);
        length += size + (isVariableSize() ? 4 : 0) + (isPolyphonic ? 4 : 0);
    }
    if (isPolyphonic)
        length += 4;
    // Summed in 64 bits and held at INT32_MAX, as large blobs in many voices could overflow an
    // int32.
    return static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
}

void PatchParameter_base::writeMessage(gmpi::hosting::my_output_stream& stream, int32_t payloadLength)
{
    const int32_t current = getCurrentProgram();
    stream.writeValue(GetHandle());
    stream.writeValue(idPpc);
    stream.writeValue(payloadLength);
    int64_t written = isPolyphonic ? 4 : 0; // the closing -1 always fits
    for (int32_t voice = 0; voice < static_cast<int32_t>(valueStores.size()); ++voice)
    {
        PatchStorageBase& s = *valueStores[static_cast<size_t>(voice)];
        if (!s.InRange(current) || !s.dirty[static_cast<size_t>(current)])
            continue;
        int32_t size = 0;
        const void* data = s.GetValueRaw(current, size);
        const int64_t entry = size + (isVariableSize() ? 4 : 0) + (isPolyphonic ? 4 : 0);
        // Checked before any byte of the entry is written, so an entry is never split. With a
        // payload of 20 and three 8-byte entries, 4 + 8 + 8 fits and the third voice waits.
        if (written + entry > payloadLength)
        {
            // The rest follows in a later message.
            requestEngineSend();
            break;
        }
        if (isPolyphonic)
            stream.writeValue(voice);
        if (isVariableSize())
            stream.writeValue(size);
        if (size > 0)
            stream.write(data, size);
        // Cleared only once the bytes are written; voices left out by the break stay dirty for the
        // next message.
        s.dirty[static_cast<size_t>(current)] = false;
        written += entry;
    }
    if (isPolyphonic)
        stream.writeValue(int32_t{-1});
}

void PatchParameter_base::OnUiMsg(int32_t id, gmpi::hosting::my_input_stream& stream, int32_t length)
{
    int32_t remaining = std::max(length, 0);
    if (id == idLern)
    {
        int32_t learned = 0;
        if (readInt32(stream, remaining, learned))
        {
            automation = learned;
            notifyFieldChanged(FT_AUTOMATION, 0);
        }
    }
    else if (id == idPpc)
    {
        if (remaining < 1)
            return;
        // The flag holds the sender's byte only while readValue stores the values, and goes back
        // to 0 afterwards.
        stream.read(&incomingFlag, 1);
        --remaining;
        readValue(stream, remaining);
        incomingFlag = 0;
    }
    else if (id == idPpca)
    {
        if (remaining < 4)
            return;
        float x = 0.0f;
        stream.read(&x, 4);
        // The value is normalised, so it takes the same mapping as an editor write. Unlike "ppc",
        // it neither sets suppressEngineSend nor starts the grab indicator.
        setNormalized(x, false);
    }
}

// False means the data is short or malformed and reading must stop, since the start of the next
// entry is unknown.
bool PatchParameter_base::readVoiceEntry(gmpi::hosting::my_input_stream& stream, int32_t& remaining, int32_t voice)
{
    int32_t count = 0;
    if (isVariableSize())
    {
        // The count comes from the message, so it is checked against the bytes left before a
        // buffer of that size is made.
        if (!readInt32(stream, remaining, count) || count < 0 || count > remaining)
            return false;
    }
    else
    {
        count = static_cast<int32_t>(defaultValueBytes().size());
        if (count > remaining)
            return false;
    }
    std::string bytes(static_cast<size_t>(count), '\0');
    if (count > 0)
        stream.read(bytes.data(), count);
    remaining -= count;
    // Tested only after the bytes are read, so the next entry still starts at the right place.
    if (!store(voice))
        return true; // a voice this parameter does not have: consumed and dropped
    // Covers just this one write, whose value came from the engine; it must be cleared again
    // before other writes follow.
    suppressEngineSend = true;
    setField(FT_VALUE, bytes.data(), count, voice, -1);
    suppressEngineSend = false;
    return true;
}

// Expects a voice number before each entry even if the parameter is not polyphonic, unlike
// writeMessage. Ends at -1, at the end of the data or at a bad entry, and starts the grab
// indicator in each case.
void PatchParameter_base::readValue(gmpi::hosting::my_input_stream& stream, int32_t& remaining)
{
    int32_t voice = 0;
    while (readInt32(stream, remaining, voice) && voice != -1)
        if (!readVoiceEntry(stream, remaining, voice))
            break;
    startGrabIndicator();
}

void PatchParameter_base::startGrabIndicator()
{
    if (!grabbed)
    {
        grabbed = true;
        grabCountdown = grabTicks;
        startTimer(grabTimerPeriodMs);
        notifyFieldChanged(FT_GRAB, 0);
    }
    else if (grabCountdown > 0)
    {
        // A further message only winds the countdown back to four, with no second timer start or
        // notification. Once it has reached 0, the next tick ends the grab regardless.
        grabCountdown = grabTicks;
    }
}

bool PatchParameter_base::onTimer()
{
    if (grabCountdown > 0)
    {
        --grabCountdown;
        return true;
    }
    if (grabbed)
    {
        // Cleared before the notification so observers see the grab ended; the false returned
        // below stops the timer until the next grab.
        grabbed = false;
        notifyFieldChanged(FT_GRAB, 0);
    }
    return false;
}
