/*
 * Holds a plug's value, its wires and the sending of changes. A value lives in a variable of the
 * module or in the plug's own storage, and PF_OWNS_STORAGE tells the destructor whether there is
 * something to free. Control values travel as pin events, one per wire; audio travels by a buffer
 * pointer that both ends share, with events just for its streaming state. Setting a value from
 * outside first walks forward plugs and wires to the output that really supplies it. Wires are
 * listed at both ends, so the two lists must be changed together.
 */
#include "engine/UPlug.h"

#include "core/Base64.h"
#include "core/NumberUtils.h"
#include "core/TextEncoding.h"
#include "engine/FeedbackTrace.h"
#include "engine/IWbAudioMaster.h"
#include "engine/WbAudioMaster.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/ug_patch_param_setter.h"
#include "interfaces/MpBlob.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/Module_Info.h"
#include "moduledb/PinFlags.h"

#include <algorithm>
#include <cstring>

namespace
{
// A delay the latency pass put between a source and an input; never part of the document.
bool compensatesLatency(const ug_base* module)
{
    if (!module->moduleType)
        return false;
    const std::wstring& id = module->moduleType->getId();
    return id == L"WB LatencyAdjust" || id == L"WB LatencyAdjust-eventbased2";
}

// Walks along forward plugs and wires stop after this many steps: a miswired graph may hold a
// cycle, and these walks run on the audio thread.
constexpr int maxWalkSteps = 1024;

// An engine holds a plug for every pin of every module: one plug, one 128-byte allocation.
static_assert(sizeof(UPlug) <= 120);

void removeFirst(PlugList& list, UPlug* plug)
{
    // Takes out a single entry and ignores a missing one, so of two parallel wires one remains.
    auto it = std::find(list.begin(), list.end(), plug);
    if (it != list.end())
        list.erase(it);
}

// Audio buffers are handed out in whole vectors of four samples.
int32_t audioBufferLength(int32_t blockSize)
{
    // 0 and 1 give 4, 6 gives 8, and 64 stays 64.
    return std::max(4, (blockSize + 3) & ~3);
}
} // namespace

UPlug::UPlug(ug_base* plugOwner, const InterfaceObject& description)
    : owner(plugOwner), direction(description.getDirection()), datatype(description.getDatatype())
{
    // When the description names a variable of the module, CreateBuffer later finds this pointer
    // set and allocates nothing for a control value.
    valuePtr = description.getVariableAddress();
    boundMember = description.getBufferMember();
    pinId = description.getPinId();
    // The sense is reversed: the description marks linear inputs, the plug marks those that are
    // not.
    if (!description.hasFlag(pinflag::linearInput))
        flags |= PF_NONLINEAR;
    if (description.hasFlag(pinflag::isAdderInputPin))
        flags |= PF_ADDER;
    if (description.hasFlag(pinflag::parameterBound))
        flags |= PF_PARAMETER_LINKED;
    if (description.hasFlag(pinflag::hostControlBound))
        flags |= PF_HOST_CONTROL;
}

UPlug::UPlug(ug_base* plugOwner, const UPlug& prototype)
    : owner(plugOwner), direction(prototype.direction), datatype(prototype.datatype), pinId(prototype.pinId),
      flags(prototype.flags)
{
    // Neither the value pointer nor the wires are copied, and the storage stays the prototype's.
    // With the ownership bit kept, the new plug's destructor would delete something it never
    // allocated.
    flags &= ~(PF_OWNS_STORAGE | PF_VALUE_CHANGED);
}

UPlug::UPlug(ug_base* plugOwner, PinDirection plugDirection, PinDatatype plugDatatype)
    : owner(plugOwner), direction(plugDirection), datatype(plugDatatype)
{
}

UPlug::~UPlug()
{
    // Other plugs' lists are not touched here, so the wires have to be undone before the plug is
    // destroyed.
    if (!(flags & PF_OWNS_STORAGE))
        return;
    switch (datatype)
    {
    case DT_TEXT:
        delete static_cast<std::wstring*>(storage.object);
        break;
    case DT_DOUBLE:
        delete static_cast<double*>(storage.object);
        break;
    case DT_BLOB:
        delete static_cast<MpBlob*>(storage.object);
        break;
    case DT_STRING_UTF8:
        delete static_cast<std::string*>(storage.object);
        break;
    case DT_MIDI:
        // CreateBuffer sets the ownership bit on MIDI inputs too but allocates for outputs alone.
        if (direction == DR_OUT)
            delete static_cast<UPlug**>(storage.object);
        break;
    case DT_FSAMPLE:
        // An input merely shares the buffer of the output that feeds it.
        if (direction == DR_OUT)
            delete[] storage.buffer;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Values

void UPlug::CreateBuffer()
{
    if (datatype == DT_FSAMPLE)
    {
        // The value of an audio plug is the pointer to its samples, so valuePtr is the address of
        // that pointer. No samples are allocated here; an output is entered with the master
        // instead.
        if (!valuePtr)
            valuePtr = &storage.word;
        if (direction == DR_OUT)
            if (auto* top = owner->GetTopAudioMaster())
                top->AddAudioOutput(this);
        return;
    }
    // The value is bound to a variable of the module, which also frees it.
    if (valuePtr)
        return;

    switch (datatype)
    {
    case DT_ENUM:
    case DT_BOOL:
    case DT_FLOAT:
    case DT_INT:
    case DT_BLOB2:
        // These types fit into the storage word itself, so the ownership bit stays clear and
        // nothing is freed.
        valuePtr = &storage.word;
        return;
    case DT_TEXT:
        storage.object = new std::wstring();
        break;
    case DT_DOUBLE:
        storage.object = new double(0.0);
        break;
    case DT_BLOB:
        storage.object = new MpBlob();
        break;
    case DT_STRING_UTF8:
        storage.object = new std::string();
        break;
    case DT_MIDI:
        flags |= PF_OWNS_STORAGE;
        if (direction == DR_OUT)
        {
            storage.object = new UPlug*(nullptr);
            valuePtr = storage.object;
        }
        return;
    default:
        return;
    }
    flags |= PF_OWNS_STORAGE;
    valuePtr = storage.object;
}

void UPlug::CopyValue(const UPlug& other)
{
    // The types of both plugs must agree: the copy goes by this plug's type and reads the other's
    // memory as the same.
    if (!valuePtr || !other.valuePtr)
        return;
    switch (datatype)
    {
    case DT_ENUM:
        std::memcpy(valuePtr, other.valuePtr, sizeof(int16_t));
        break;
    case DT_TEXT:
        Value<std::wstring>() = *static_cast<const std::wstring*>(other.valuePtr);
        break;
    case DT_DOUBLE:
        std::memcpy(valuePtr, other.valuePtr, sizeof(double));
        break;
    case DT_BOOL:
        std::memcpy(valuePtr, other.valuePtr, 1);
        break;
    case DT_FLOAT:
    case DT_INT:
        std::memcpy(valuePtr, other.valuePtr, sizeof(int32_t));
        break;
    case DT_STRING_UTF8:
        Value<std::string>() = *static_cast<const std::string*>(other.valuePtr);
        break;
    case DT_FSAMPLE:
        // Shares the samples without copying them and without taking ownership. Types not listed,
        // such as DT_BLOB and DT_MIDI, are left as they are.
        storage.buffer = other.storage.buffer;
        break;
    default:
        break;
    }
}

void UPlug::SetValueFromText(const std::string& text)
{
    // Stores the value without sending any event; telling the receivers is up to the caller, as in
    // SetValueFromEditor.
    if (datatype == DT_FSAMPLE)
    {
        const float level = voltsTextToLevel(text);
        if (!(flags & PF_OWNS_STORAGE))
        {
            // A plug that is given a value at run time gets a buffer of its own, shared with its
            // inputs; the master's buffer it may have had stays with the master.
            const int32_t length = audioBufferLength(owner->audioMaster ? owner->audioMaster->GetBlockSize() : 0);
            storage.buffer = new float[length];
            // The whole buffer takes the level, including the samples that round the block up to a
            // multiple of four.
            std::fill(storage.buffer, storage.buffer + length, level);
            flags |= PF_OWNS_STORAGE;
            if (!valuePtr)
                valuePtr = &storage.word;
            // The module reads its samples through its own copy of the pointer, which would
            // otherwise still lead to the old buffer.
            if (boundMember)
                std::memcpy(boundMember, &storage.word, sizeof(storage.word));
            for (auto* to : connections)
            {
                to->storage.buffer = storage.buffer;
                if (to->boundMember)
                    std::memcpy(to->boundMember, &storage.word, sizeof(storage.word));
                // The receiver's buffer has just been exchanged, so whatever offset it worked out
                // for the old one no longer holds.
                to->owner->InvalidateBufferOffset();
            }
            return;
        }
        // The plug's own buffer is refilled in place, which keeps the pointers its inputs hold
        // valid. The length is worked out again, so the block size must still be the one it was
        // allocated for.
        const int32_t length = audioBufferLength(owner->audioMaster ? owner->audioMaster->GetBlockSize() : 0);
        std::fill(storage.buffer, storage.buffer + length, level);
        return;
    }

    if (!valuePtr)
        return;
    switch (datatype)
    {
    case DT_ENUM:
        Value<int16_t>() = static_cast<int16_t>(cStrToInt(text.c_str()));
        break;
    case DT_TEXT:
        Value<std::wstring>() = utf8ToWide(text);
        break;
    case DT_DOUBLE:
        Value<double>() = cStrToDouble(text.c_str());
        break;
    case DT_BOOL:
        // Any number other than zero is stored as 1, so "2" reads back as 1.
        Value<uint8_t>() = cStrToInt(text.c_str()) != 0 ? 1 : 0;
        break;
    case DT_FLOAT:
        Value<float>() = narrowToFloat(cStrToDouble(text.c_str()));
        break;
    case DT_INT:
        Value<int32_t>() = cStrToInt(text.c_str());
        break;
    case DT_BLOB:
    {
        const std::string bytes = base64Decode(text);
        Value<MpBlob>().setValueRaw(static_cast<int64_t>(bytes.size()), bytes.data());
        break;
    }
    case DT_STRING_UTF8:
        Value<std::string>() = text;
        break;
    default:
        break;
    }
}

void UPlug::SetValueFromEditor(const std::string& text)
{
    UPlug* plug = this;
    int steps = 0;
    // Passes through inputs that hand their value on and ends at an output or at the last input of
    // the chain.
    while (plug->direction == DR_IN && plug->forwardPlug && ++steps < maxWalkSteps)
        plug = plug->forwardPlug;

    if (plug->direction == DR_IN)
    {
        // A forward plug still present means that the step limit ended the walk; without a wire
        // there is no supplier to change.
        if (plug->forwardPlug || plug->connections.empty())
            return;
        // Upstream through converters to the module that supplies the input's default.
        UPlug* source = plug->connections.front();
        while (!(source->owner->flags & UGF_DEFAULT_SETTER))
        {
            // Plug 0 is taken as the converter's input; what feeds it is the next candidate. The
            // step count goes on from the first walk, so both share one limit.
            UPlug* first = source->owner->GetPlug(0);
            if (!first || first->connections.empty() || ++steps >= maxWalkSteps)
                return;
            source = first->connections.front();
        }
        // Each clone of the supplier has its own output at this index, and all are set so that the
        // voices agree.
        const int32_t sourceIndex = source->index;
        int clones = 0;
        for (ug_base* module = source->owner; module && clones < maxWalkSteps; module = module->nextClone, ++clones)
            if (UPlug* output = module->GetPlug(sourceIndex); output && output->direction == DR_OUT)
                output->SetValueFromEditor(text);
        return;
    }

    ug_base* module = plug->owner;
    module->Wake();
    // The value is stored before it is sent, since the sending call gets the plug and no value of
    // its own.
    plug->SetValueFromText(text);
    if (plug->datatype != DT_FSAMPLE)
        module->SendPlugValue(module->clock, plug);
    else
        plug->TransmitState(module->clock, ST_ONE_OFF);
}

void UPlug::SetDefault(const std::string& text)
{
    UPlug* plug = this;
    for (int steps = 0; steps < maxWalkSteps; ++steps)
    {
        // Plugs of these two kinds take no default, and the walk ends without effect even if it
        // meets one midway.
        if (plug->datatype == DT_MIDI || (plug->flags & PF_HOST_CONTROL))
            return;

        if (plug->direction == DR_OUT)
        {
            if (plug->datatype == DT_FSAMPLE)
            {
                if (auto* top = plug->owner->GetTopAudioMaster())
                {
                    // Taken off the ordinary audio outputs first, so that the master does not hold
                    // the plug there and as a constant as well.
                    top->UnregisterAudioOutput(plug);
                    top->AddConstantOutputText(plug, text);
                }
            }
            else
            {
                plug->SetValueFromText(text);
            }
            plug->flags |= PF_VALUE_CHANGED;
            return;
        }

        // The other plug of a tied pair knows where the value is passed on to; the walk goes on
        // from there before it looks at this plug's own wires.
        if (plug->tiedPlug && plug->tiedPlug->forwardPlug)
        {
            plug = plug->tiedPlug->forwardPlug;
            continue;
        }
        if (!plug->connections.empty())
        {
            // On a wired input without a forward plug this leads upstream to its source, whose
            // output then takes the value.
            plug = plug->forwardPlug ? plug->forwardPlug : plug->connections.front();
            continue;
        }

        // An unconnected input gets its value from a new output of the container's value source.
        ug_container* container = plug->owner->parentContainer;
        if (!container)
            return;
        const bool parameterLinked = (plug->flags & PF_PARAMETER_LINKED) != 0;
        // An input bound to a parameter is fed by the parameter setter, any other by the default
        // setter.
        ug_base* source =
            parameterLinked ? static_cast<ug_base*>(container->GetParameterSetter()) : container->GetDefaultSetter();
        if (!source)
            return;
        auto* output = new UPlug(source, DR_OUT, static_cast<PinDatatype>(plug->datatype));
        if (parameterLinked)
            output->flags |= PF_PARAMETER_LINKED;
        source->AddPlug(output);
        source->Connect(output, plug);
        if (parameterLinked)
        {
            // The text is not used here: an output linked to a parameter gets storage but no value
            // from this call.
            output->CreateBuffer();
        }
        else if (output->datatype == DT_FSAMPLE)
        {
            // Set by hand because CreateBuffer would also enter the plug as an ordinary audio
            // output, while this one belongs with the constants.
            output->valuePtr = &output->storage.word;
            if (auto* top = source->GetTopAudioMaster())
                top->AddConstantOutputText(output, text);
        }
        else
        {
            // Storage comes first, since SetValueFromText does nothing for a control plug without
            // a value pointer.
            output->CreateBuffer();
            output->SetValueFromText(text);
        }
        output->flags |= PF_VALUE_CHANGED;
        // The next default for this input then goes straight to the new output, through the tied
        // plug's forward link.
        if (plug->tiedPlug)
            plug->tiedPlug->forwardPlug = output;
        return;
    }
}

float UPlug::GetSampleAtBlockPos()
{
    // A plug that has no buffer yet reads as silence.
    return storage.buffer ? storage.buffer[owner->GetBlockPosition()] : 0.0f;
}

void UPlug::SetBufferForAll(float* buffer)
{
    // A buffer made by SetValueFromText is freed before it is replaced, and the ownership bit goes
    // with it: the new buffer is the caller's to free.
    if (datatype == DT_FSAMPLE && direction == DR_OUT && (flags & PF_OWNS_STORAGE))
    {
        delete[] storage.buffer;
        flags &= ~PF_OWNS_STORAGE;
    }
    storage.buffer = buffer;
    for (auto* to : connections)
        to->storage.buffer = buffer;
}

// ---------------------------------------------------------------------------------------------
// Sending

void UPlug::KeepPayload(int32_t size, const void* data)
{
    // An empty or null payload clears the stored one, so an older value does not linger. The
    // payload is kept even when the plug has no wires.
    if (size > 0 && data)
        lastPayload.assign(data, static_cast<uint32_t>(size));
    else
        lastPayload.clear();
}

void UPlug::Transmit(int64_t time, int32_t size, const void* data)
{
    KeepPayload(size, data);
    // Each receiver is addressed by its own pin index, while the datatype is the sender's.
    for (auto* to : connections)
        to->owner->AddPinEvent(time, to->index, datatype, data, size);
}

void UPlug::TransmitToVoice(int64_t time, int32_t voice, int32_t size, const void* data)
{
    KeepPayload(size, data);
    // Monophonic receivers are skipped, as are clones for other voices.
    for (auto* to : connections)
        if (to->owner->IsPolyphonic() && to->owner->voiceNumber == voice)
            to->owner->AddPinEvent(time, to->index, datatype, data, size);
    // A value sent at time 0 settles the mark that SetDefault left on the plug.
    if (time == 0)
        flags &= ~PF_VALUE_CHANGED;
}

void UPlug::TransmitState(int64_t time, uint8_t state)
{
    // Repeating a state sends nothing, except for a one-off, which reports a new change each time.
    if (state == streamingState && state != ST_ONE_OFF)
        return;
    // A second one-off at the time of the last adds nothing for the receivers. Once the state has
    // reached ST_RUN it goes out all the same, as it then ends the streaming.
    if (state == ST_ONE_OFF && time == lastStateTime && streamingState < ST_RUN)
        return;

    streamingState = state;
    // Receivers learn just running or not running: every state but ST_RUN goes out as a stop
    // event.
    const int32_t type = state == ST_RUN ? UET_EVENT_STREAMING_START : UET_EVENT_STREAMING_STOP;
    for (auto* to : connections)
    {
        ug_base* module = to->owner;
        // A suspended module does not work off its events, so older ones for this pin are dropped
        // and the newest state replaces them.
        if (module->IsSuspended())
            module->PurgePinEvents(to->index, datatype);
        module->AddEvent(new EngineEvent(time, type, to->index), datatype);
    }

    if (state == ST_ONE_OFF)
    {
        // A one-off leaves the plug static, so a following ST_STATIC finds nothing to report.
        streamingState = ST_STATIC;
        lastStateTime = time;
    }
    else
    {
        lastStateTime = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Wiring

void UPlug::Disconnect(UPlug* other)
{
    removeFirst(connections, other);
    removeFirst(other->connections, this);
}

void UPlug::RemoveConnection(UPlug* other)
{
    // Changes this end alone; the caller has to deal with the other plug's list.
    removeFirst(connections, other);
}

void UPlug::DisconnectAll()
{
    // Parallel wires list the same plug several times, and each pass removes one entry at the far
    // end, so none is left over.
    for (auto* other : connections)
        removeFirst(other->connections, this);
    connections.clear();
}

bool UPlug::InUse() const
{
    if (connections.empty())
        return false;
    if (direction == DR_OUT)
        return true;
    // A delay the latency pass put in front of the input stands for the source it delays.
    const UPlug* source = connections.front();
    for (int step = 0; compensatesLatency(source->owner) && step < maxWalkSteps; ++step)
    {
        const UPlug* delayed = source->owner->GetPlug(0);
        // A delay that is itself fed by nothing leaves the input unused.
        if (!delayed || delayed->connections.empty())
            return false;
        source = delayed->connections.front();
    }
    // An input fed by the default setter holds a mere default and counts as not in use.
    return !(source->owner->flags & UGF_DEFAULT_SETTER);
}

void UPlug::BypassTiedPair()
{
    UPlug* tied = tiedPlug;
    if (!tied)
        return;
    // Every pass takes off the last wire, so the loop ends once all destinations are rewired. A
    // source S and destinations A and B end up as S to B and S to A.
    while (!connections.empty())
    {
        UPlug* destination = connections.back();
        Disconnect(destination);
        // Iterates over a copy, so that connecting cannot disturb the loop.
        const std::vector<UPlug*> sources = tied->connections;
        for (auto* source : sources)
            if (source != this)
                source->owner->Connect(source, destination);
        // The destinations are taken from the back, so the link ends up at the first one. Values
        // set on the tied plug still find their way through it.
        tied->forwardPlug = destination;
    }
    tied->DisconnectAll();
}

std::unique_ptr<FeedbackTrace> UPlug::MarkReached()
{
    // Marked before the search goes on through the owner, so a path that leads back to this plug
    // already finds the mark.
    flags |= PF_POLYPHONIC_REACHED;
    return owner->FindFeedbackLoop();
}
