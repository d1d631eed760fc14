/*
 * Runs one module through a block of audio by cutting the block at the times of its queued events.
 * AddPinEvent and ScheduleCall build events, and AddEvent sorts them into a queue whose tail is
 * the earliest. ProcessBlock renders up to each event time with the current process routine, then
 * HandleDueEvents stores the new pin values and HandleEvent announces them. In return,
 * SendPlugValue and SendPendingOutputs pass output values on to other modules. The clock ties this
 * together: it stands at the start of the span being rendered, and queued events are never earlier
 * than it when added.
 */
#include "engine/ug_base.h"

#include "core/NumberUtils.h"
#include "core/TextEncoding.h"
#include "core/my_input_stream.h"
#include "engine/EngineMessages.h"
#include "engine/IWbAudioMaster.h"
#include "engine/IWbShellDsp.h"
#include "engine/UPlug.h"
#include "engine/WbAudioMaster.h"
#include "engine/ug_container.h"
#include "interfaces/IMpUnknown.h"
#include "interfaces/MpBlob.h"
#include "moduledb/InterfaceObjectArray.h"
#include "moduledb/Module_Info.h"

#include <algorithm>
#include <cstring>
#include <cxxabi.h>
#include <typeinfo>

namespace
{
// The Blob2 payload object a pin event carries inline, or null.
gmpi::IMpUnknown* blob2Object(const EngineEvent* e)
{
    // A Blob2 payload is just a pointer, so an event of another size, such as an empty one,
    // carries no object.
    if (e->eventType != UET_EVENT_SETPIN || e->parm2 != static_cast<int32_t>(sizeof(void*)))
        return nullptr;
    gmpi::IMpUnknown* object = nullptr;
    std::memcpy(&object, e->Data(), sizeof(object));
    return object;
}

// Gives back the reference AddPinEvent took, for events that leave the queue without being
// handled.
void releasePayload(const EngineEvent* e, int32_t datatype)
{
    if (datatype == DT_BLOB2)
        if (auto* object = blob2Object(e))
            object->release();
}

} // namespace

ug_base::ug_base()
{
    asModule = this;
}

ug_base::~ug_base()
{
    // The module owns its plugs from AddPlug on.
    for (auto* plug : plugs)
        delete plug;
}

// ---------------------------------------------------------------------------------------------
// Event queue

void ug_base::AddEvent(EngineEvent* e, int32_t datatype)
{
    // A suspended module stays asleep here; Resume wakes it if events are waiting.
    if (sleeping && !IsSuspended())
        Wake();

    // A sender's time may lie before this module's clock (a negative offset, a module woken late);
    // the event is then due now rather than in the past.
    if (e->time < clock)
        e->time = clock;

    // The search starts at the latest event, as new events mostly belong near that end, and stops
    // at the first one not later than e.
    EngineEvent* c = events.head();
    while (c && c->time > e->time)
        c = events.earlier(c);

    // Other events go behind all those of the same time, so they keep their order of arrival. If c
    // is null, e becomes the earliest.
    if (!c || !isPinEventType(e->eventType) || c->time < e->time)
    {
        events.insertBefore(c, e);
        return;
    }

    // Among pin events of one time the lowest pin is handled first, and a newer value for a pin
    // replaces the older one. A graph start ends the search: values at that time follow it.
    for (; c && c->time == e->time; c = events.earlier(c))
    {
        if (c->eventType == UET_GRAPH_START)
            break;
        // Pins 0 and 2 queued for one time and a new event for pin 1: pin 2 is passed over, pin 0
        // stops the search, and the order becomes 0, 1, 2.
        if (isPinEventType(c->eventType) && c->parm1 <= e->parm1)
        {
            events.insertBefore(c, e);
            if (c->parm1 == e->parm1)
            {
                // Both events address the same pin, so the datatype of the new one also tells what
                // the old one carries. The old event is removed only now because it marked the
                // place for the insertion.
                releasePayload(c, datatype);
                events.unlink(c);
                delete c;
            }
            return;
        }
    }
    // No event of this time has a lower or equal pin, so e is handled first among them, though
    // still after a graph start.
    events.insertBefore(c, e);
}

void ug_base::AddPinEvent(int64_t time, int32_t pinIndex, int32_t datatype, const void* data, int32_t size)
{
    // A suspended module handles no events, so outdated values would pile up. MIDI is exempt,
    // since a later message does not replace an earlier one.
    if (IsSuspended() && datatype != DT_MIDI)
        PurgePinEvents(pinIndex, datatype);

    if (size < 0 || !data)
        size = 0;

    auto* e = new EngineEvent(time, datatype == DT_MIDI ? UET_EVENT_MIDI : UET_EVENT_SETPIN, pinIndex, size);
    // Up to 8 bytes, enough for a double or a pointer, travel inside the event from parm3 on;
    // larger payloads get their own memory.
    if (size > 8)
    {
        e->extraData = new char[size];
        std::memcpy(e->extraData, data, size);
    }
    else if (size > 0)
    {
        std::memcpy(&e->parm3, data, size);
    }
    // The event holds its own reference, so the object outlives the sender's while the event is
    // queued.
    if (datatype == DT_BLOB2)
        if (auto* object = blob2Object(e))
            object->addRef();

    AddEvent(e, datatype);
}

void ug_base::ScheduleCall(int64_t time, DeferredCall routine)
{
    static_assert(sizeof(routine) == 2 * sizeof(int32_t), "a routine address travels in two parameters");
    auto* e = new EngineEvent(time, UET_DEFERRED_CALL);
    // The address fills parm2 and parm3; HandleEvent copies it back the same way.
    std::memcpy(&e->parm2, &routine, sizeof(routine));
    AddEvent(e);
}

// Drops the pin's events that a newer due one has made obsolete. With the block starting at 1000
// and events at 900, 950 and 1100, only 900 goes: 950 is the value in force now, and 1100 is still
// to come.
void ug_base::PurgePinEvents(int32_t pinIndex, int32_t datatype)
{
    const int64_t blockStart = audioMaster ? audioMaster->GetBlockStartClock() : clock;

    auto isDueEventOfPin = [&](const EngineEvent* e)
    { return isPinEventType(e->eventType) && e->parm1 == pinIndex && e->time <= blockStart; };

    EngineEvent* newest = events.head();
    while (newest && !isDueEventOfPin(newest))
        newest = events.earlier(newest);
    if (!newest)
        return;

    for (EngineEvent* e = events.earlier(newest); e;)
    {
        // Read before e may be deleted.
        EngineEvent* next = events.earlier(e);
        // No time check is needed: the queue is ordered, so everything beyond the newest due event
        // is due as well.
        if (isPinEventType(e->eventType) && e->parm1 == pinIndex)
        {
            releasePayload(e, datatype);
            events.unlink(e);
            delete e;
        }
        e = next;
    }
}

void ug_base::SetPinValueFromEvent(const EngineEvent* e)
{
    UPlug* plug = GetPlug(e->parm1);
    if (!plug || !plug->valuePtr)
        return;

    const void* payload = e->Data();
    // A negative size would turn into a huge length in the string and blob cases.
    const int32_t size = std::max(e->parm2, 0);
    switch (plug->datatype)
    {
    case DT_ENUM:
        // The low 16 bits keep the sign: -1 arrives as 0xffffffff, is masked to 0xffff and becomes
        // -1 again.
        plug->Value<int16_t>() = static_cast<int16_t>(e->parm3 & 0xffff);
        break;
    case DT_TEXT:
        plug->Value<std::wstring>() = fromUtf16Bytes(payload, size);
        break;
    case DT_DOUBLE:
        std::memcpy(plug->valuePtr, payload, sizeof(double));
        break;
    case DT_BOOL:
        // A one-byte payload is read as that byte alone; SendPlugValue sends a whole word, of
        // which any non-zero value means true.
        plug->Value<uint8_t>() = size == 1 ? *static_cast<const uint8_t*>(payload) : (e->parm3 != 0 ? 1 : 0);
        break;
    case DT_FLOAT:
    case DT_INT:
        std::memcpy(plug->valuePtr, &e->parm3, sizeof(int32_t));
        break;
    case DT_BLOB:
        plug->Value<MpBlob>().setValueRaw(size, payload);
        break;
    case DT_STRING_UTF8:
        plug->Value<std::string>().assign(static_cast<const char*>(payload), size);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Processing

void ug_base::ProcessBlock(int32_t bufferOffset, int32_t sampleFrames)
{
    // With the clock at 1000, 96 frames and one event at 1040, the routine renders 40 frames at
    // offset 0, the event is handled, and the routine, perhaps a new one, renders 56 frames at
    // offset 40.
    const int64_t end = clock + sampleFrames;
    int32_t remaining = sampleFrames;

    while (!events.empty())
    {
        const EngineEvent* earliest = events.tail();
        // The end is exclusive: an event exactly there belongs to the first instant of the next
        // block.
        if (earliest->time >= end)
            break;

        // An event at or before the clock needs no rendering first.
        const int32_t n = earliest->time > clock ? static_cast<int32_t>(earliest->time - clock) : 0;
        if (n > 0)
        {
            (this->*processRoutine)(bufferOffset, n);
            clock += n;
            remaining -= n;
            bufferOffset += n;
        }

        // The clock has now reached the earliest event, so at least that one leaves the queue and
        // the loop moves on.
        HandleDueEvents();
    }

    if (remaining > 0)
        (this->*processRoutine)(bufferOffset, remaining);
    clock = end;
}

void ug_base::HandleDueEvents()
{
    // Every value that changes at this instant is in place before any of them is announced.
    for (auto* e = events.tail(); e && e->time <= clock; e = events.later(e))
        if (e->eventType == UET_EVENT_SETPIN)
            SetPinValueFromEvent(e);

    // The tail is read afresh each time, because a handler may queue further events.
    while (auto* e = events.tail())
    {
        if (e->time > clock)
            break;
        // Unlinked before it is handled: if the handler queues a value for the same pin and time,
        // AddEvent would otherwise delete this event while it is in use.
        events.unlink(e);
        HandleEvent(e);
        delete e;
    }
}

void ug_base::DoNothing(int32_t, int32_t) {}

void ug_base::SleepIfIdle(int32_t, int32_t)
{
    // An event queued for later keeps the module awake, so that ProcessBlock still runs when it
    // falls due.
    if (events.empty() && !sleeping)
    {
        if (audioMaster)
            audioMaster->SleepModule(this);
        sleeping = 1;
    }
}

void ug_base::HandleEvent(EngineEvent* e)
{
    switch (e->eventType)
    {
    case UET_EVENT_SETPIN:
    case UET_EVENT_STREAMING_START:
    case UET_EVENT_STREAMING_STOP:
    {
        UPlug* plug = GetPlug(e->parm1);
        if (!plug)
            return;
        // A new value and the end of streaming are both announced as ST_ONE_OFF.
        const uint8_t state = e->eventType == UET_EVENT_STREAMING_START ? ST_RUN : ST_ONE_OFF;
        plug->streamingState = state;
        OnPlugStateChange(e->time, plug, state);
        // ST_ONE_OFF lasts only for the callback, after which the pin counts as static; a started
        // stream stays in ST_RUN.
        if (e->eventType != UET_EVENT_STREAMING_START)
            plug->streamingState = ST_STATIC;
        return;
    }
    case UET_DEFERRED_CALL:
    {
        DeferredCall routine = nullptr;
        std::memcpy(&routine, &e->parm2, sizeof(routine));
        if (routine)
            routine(this, e);
        return;
    }
    // These four share the voice lookup below.
    case UET_SUSPEND_VOICE:
    case UET_VOICE_OUTPUT_STATUS:
    case UET_VOICE_PEAK:
    case UET_VOICE_STATIC:
        break;
    default:
        return;
    }

    // Voice events index the parent container's voices; anything outside them is dropped.
    const int32_t voiceIndex = e->parm3;
    if (!parentContainer || voiceIndex < 0 || voiceIndex >= parentContainer->VoiceCount())
        return;
    Voice* voice = (*parentContainer)[voiceIndex];

    switch (e->eventType)
    {
    case UET_SUSPEND_VOICE:
        parentContainer->SuspendVoice(e->time, voiceIndex);
        break;
    case UET_VOICE_OUTPUT_STATUS:
        // A running output is not silent; for other states the silence begins at the event's time.
        voice->silentSince = e->parm1 == ST_RUN ? Voice::never : e->time;
        break;
    case UET_VOICE_PEAK:
        std::memcpy(&voice->peak, &e->parm2, sizeof(float));
        // A silence already under way keeps its start, or each peak report would restart it. This
        // must precede CheckSuspend, which is called on the updated voice.
        if (e->parm1 != ST_RUN && voice->silentSince == Voice::never)
            voice->silentSince = e->time;
        voice->CheckSuspend(e->time);
        break;
    case UET_VOICE_STATIC:
        voice->CheckSuspend(e->time);
        break;
    }
}

void ug_base::SendPlugValue(int64_t time, UPlug* plug)
{
    const void* data = nullptr;
    int32_t size = 0;
    int32_t word = 0;
    // Declared outside the switch because data points into it until Transmit is called.
    std::string bytes;

    // A pin without a value still transmits, with size 0 and no data.
    if (plug->valuePtr)
    {
        switch (plug->datatype)
        {
        case DT_ENUM:
            // Widened to a full word, the form in which SetPinValueFromEvent reads it from parm3.
            word = plug->Value<int16_t>();
            data = &word;
            size = sizeof(word);
            break;
        case DT_TEXT:
            bytes = toUtf16Bytes(plug->Value<std::wstring>());
            data = bytes.data();
            size = static_cast<int32_t>(bytes.size());
            break;
        case DT_DOUBLE:
            data = plug->valuePtr;
            size = sizeof(double);
            break;
        case DT_BOOL:
            word = plug->Value<uint8_t>();
            data = &word;
            size = sizeof(word);
            break;
        case DT_FLOAT:
        case DT_INT:
            data = plug->valuePtr;
            size = sizeof(int32_t);
            break;
        case DT_BLOB:
        {
            const auto& blob = plug->Value<MpBlob>();
            data = blob.getData();
            size = static_cast<int32_t>(blob.getSize());
            break;
        }
        case DT_STRING_UTF8:
        {
            const auto& text = plug->Value<std::string>();
            data = text.data();
            size = static_cast<int32_t>(text.size());
            break;
        }
        case DT_BLOB2:
            data = plug->valuePtr;
            // The pointer itself is the payload, with the size blob2Object checks for.
            size = sizeof(void*);
            break;
        default:
            break;
        }
    }
    plug->Transmit(time, size, data);
}

// Has the signature of a DeferredCall, so it can be queued with ScheduleCall and send all marked
// outputs in one go.
void ug_base::SendPendingOutputs(ug_base* module, EngineEvent*)
{
    for (auto* plug : module->plugs)
    {
        if (plug->direction != DR_OUT || !(plug->flags & PF_VALUE_CHANGED))
            continue;
        // Cleared before sending, so a mark set again during the send is not lost.
        plug->flags &= ~PF_VALUE_CHANGED;
        // Audio travels in buffers, so only the state is sent for these pins.
        if (plug->datatype == DT_FSAMPLE)
            plug->TransmitState(module->clock, ST_ONE_OFF);
        else
            module->SendPlugValue(module->clock, plug);
    }
}

// ---------------------------------------------------------------------------------------------
// Clock and engine

int32_t ug_base::GetBlockPosition()
{
    // Clock 1040 in a block that began at 1000 gives 40. Needs an audio master.
    return static_cast<int32_t>(clock - audioMaster->GetBlockStartClock());
}

float ug_base::GetSampleRate()
{
    return audioMaster->GetSampleRate();
}

WbAudioMaster* ug_base::GetTopAudioMaster()
{
    // An oversampler is both a module and the master of the modules inside it: walk outwards
    // through such masters to the engine master.
    IWbAudioMaster* master = audioMaster;
    // The depth limit ends the walk even if masters refer to each other in a circle; the answer is
    // then null.
    for (int depth = 0; master && depth < 64; ++depth)
    {
        if (auto* top = dynamic_cast<WbAudioMaster*>(master))
            return top;
        auto* module = dynamic_cast<ug_base*>(master);
        master = module ? module->audioMaster : nullptr;
    }
    return nullptr;
}

void ug_base::ResetSleepCountdown()
{
    // One block is the time a routine needs to fill its whole output buffer with a settled value
    // before sleeping.
    sleepCountdown = audioMaster->GetBlockSize();
}

void ug_base::ForwardCpuTime()
{
    if (cpuPeak == 0.0f && cpuSum == 0.0f)
        return;
    // The parent passes this on with its own sum, so it must be forwarded after its children for
    // the time to rise through all levels in one pass.
    if (cpuParent)
        cpuParent->cpuSum += cpuSum;
    if (probe)
    {
        // Copies report to the probe of the first in their clone chain, or to their own if that
        // one has none. Times add up there, while the peak is the largest of any copy.
        ModuleMonitor* headProbe = cloneHead->probe ? cloneHead->probe.get() : probe.get();
        headProbe->cpuTotal += cpuSum;
        headProbe->cpuPeak = std::max(headProbe->cpuPeak, cpuPeak);
    }
    cpuPeak = 0.0f;
    cpuSum = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

int32_t ug_base::Open()
{
    sleepCountdown = audioMaster->GetBlockSize();
    audioMaster->WakeModule(this);
    for (auto* plug : plugs)
        if (plug->boundMember)
            std::memcpy(plug->boundMember, &plug->storage.word, sizeof(plug->storage.word));
    flags |= UGF_OPEN;
    // AddEvent moves the time up to the clock if that is already later. Pin values queued
    // afterwards for the same time are handled after the graph start.
    AddEvent(new EngineEvent(0, UET_GRAPH_START));
    return 0;
}

void ug_base::Close()
{
    flags &= ~UGF_OPEN;
}

void ug_base::Resume()
{
    if (!IsSuspended())
        return;
    // Must come before anything is queued again, since AddEvent does not wake a suspended module.
    flags &= ~UGF_SUSPENDED;
    if (sleeping)
    {
        // It slept before and nothing has arrived, so it goes on sleeping.
        if (events.empty())
            return;
        Wake();
    }
    else
    {
        audioMaster->WakeModule(this);
    }
    // An unfinished countdown starts over, giving the routine a full block to fill its output
    // again.
    if (sleepCountdown > 0)
        ResetSleepCountdown();
}

bool ug_base::AssignPlugBuffer(void* holderMemory, UPlug* plug)
{
    plug->valuePtr = holderMemory;
    if (plug->boundMember)
        std::memcpy(plug->boundMember, &plug->storage.word, sizeof(plug->storage.word));
    return true;
}

IDspPatchManager* ug_base::GetPatchManager()
{
    return parentContainer ? parentContainer->GetPatchManager() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Messages

void ug_base::OnUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length)
{
    // Woken first, so that the module runs to act on what the message changes.
    if (sleeping && !IsSuspended())
        Wake();
    HandleUiMsg(msgId, stream, length);
}

void ug_base::HandleUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length)
{
    if (msgId != fourCharCode("setd"))
        return;

    // Payload: int32 pin index, int32 character count, the UTF-16 characters. Every read stays
    // within the announced length, and the whole payload is consumed whatever it holds.
    int32_t header[2] = {-1, -1};
    if (length < static_cast<int32_t>(sizeof(header)))
    {
        stream.skip(length);
        return;
    }
    stream.read(header, sizeof(header));
    int32_t left = length - static_cast<int32_t>(sizeof(header));
    const int32_t pinIndex = header[0];
    const int32_t count = header[1];
    // Comparing with left / 2 avoids doubling an unchecked count, which could overflow. For a
    // length of 20, 12 bytes are left: 6 characters fit, and a count of 7 discards the message.
    if (count < 0 || count > left / 2)
    {
        stream.skip(left);
        return;
    }
    std::string units(static_cast<size_t>(count) * 2, '\0');
    stream.read(units.data(), static_cast<int32_t>(units.size()));
    stream.skip(left - static_cast<int32_t>(units.size()));

    UPlug* plug = GetPlug(pinIndex);
    if (!plug)
        return;
    const std::string text = wideToUtf8(fromUtf16Bytes(units));
    // The text is also recorded under this module's handle and pin, where the shell keeps such a
    // map.
    if (audioMaster)
        if (auto* shell = audioMaster->GetShell())
            if (auto* defaults = shell->GetPinDefaultMap())
                (*defaults)[pinDefaultKey(handle, pinIndex)] = text;
    plug->SetValueFromEditor(text);
}

void ug_base::ShowMessage(const std::wstring& text, int32_t code)
{
    if (!audioMaster)
        return;
    // Without a shell or a queue to the editor the message is dropped silently.
    auto* shell = audioMaster->GetShell();
    auto* queue = shell ? shell->GetQueToGui() : nullptr;
    if (queue)
        writeMessageBox(*queue, GetModuleName(false) + L" : " + text, code);
}

std::wstring ug_base::GetModuleName(bool withHandle)
{
    std::wstring name;
    if (moduleType)
    {
        name = moduleType->getName();
        if (name.empty())
            name = moduleType->getId();
    }
    else
    {
        // Without a type description the C++ class name serves, in its mangled form if demangling
        // fails.
        const char* mangled = typeid(*this).name();
        int status = 0;
        char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        name = utf8ToWide(status == 0 && demangled ? demangled : mangled);
        // The demangler allocates the result with malloc, and free accepts null.
        std::free(demangled);
    }
    if (withHandle)
        name += L"[" + std::to_wstring(handle) + L"]";
    return name;
}

// ---------------------------------------------------------------------------------------------
// Pins

void ug_base::AddPlug(UPlug* plug)
{
    // The index is the position in plugs, which GetPlug relies on, so plugs must not be reordered.
    // An id of -1 means none was given.
    plug->index = static_cast<int16_t>(plugs.size());
    if (plug->pinId == -1)
        plug->pinId = plug->index;
    plugs.push_back(plug);
}

UPlug* ug_base::GetPlugByName(std::wstring_view name)
{
    // The names are looked up in a fresh pin list, whose positions must match those in plugs.
    // Plugs added beyond that list, like the further inputs of ug_adder2, cannot be found by name.
    InterfaceObjectArray pins;
    ListPins(pins);
    for (size_t i = 0; i < pins.size(); ++i)
        if (pins[i]->getName() == name)
            return GetPlug(static_cast<int32_t>(i));
    return nullptr;
}

void ug_base::CreatePlugBuffers()
{
    for (auto* plug : plugs)
        plug->CreateBuffer();
}

void ug_base::CreateAudioBuffers()
{
    for (auto* plug : plugs)
        if (plug->datatype == DT_FSAMPLE)
            plug->CreateBuffer();
}

void ug_base::SetPolyphonic(bool on)
{
    if (on)
        flags |= UGF_POLYPHONIC;
    else
        flags &= ~UGF_POLYPHONIC;
}

void AddInterfaceObject(InterfaceObjectArray& pins, void* boundVariable, std::wstring_view name, PinDirection direction,
                        PinDatatype datatype, std::wstring_view defaultText, std::wstring_view metadata, int32_t flags,
                        std::wstring_view notes, void* bufferMember)
{
    // The views are copied into strings, so a caller may pass temporary text.
    pins.push_back(createInterfaceObject(boundVariable, std::wstring(name), direction, datatype,
                                         std::wstring(defaultText), std::wstring(metadata), flags, std::wstring(notes),
                                         bufferMember));
}
