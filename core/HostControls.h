#pragma once
// Host controls: values the host supplies to a patch (transport, voice gate
// and pitch, MIDI controllers, polyphony, the patch-cable list, ...) or that
// the patch reports back. A pin or parameter names one by "hostConnect"; the
// ids are stored in documents, so the table never changes order.

#include "core/PinDatatype.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

struct HostControlRow
{
    int32_t id;
    const wchar_t* name;
    PinDatatype datatype;
    // Top byte: automation kind; bits 16-23 and 0-15 kind-specific (CC number
    // in bits 0-15). -1 when the control is not automated.
    int32_t automation;
};

inline constexpr int hostControlCount = 63;
extern const HostControlRow hostControlTable[hostControlCount];

// Extra names that resolve to ids ("Time/Numerator" -> 27, "Time/Denominator"
// -> 28). Made on first use, so lookups from static initialisers work too.
const std::unordered_map<std::wstring, int32_t>& hostControlAliases();

// Empty text for an id outside 0 .. 62.
std::wstring hostControlName(int32_t id);
// -1 for an id outside 0 .. 62.
int32_t hostControlDatatype(int32_t id);
int32_t hostControlAutomation(int32_t id);
// Exact (case-sensitive, whole-text) match with a row, else an alias; -1 when neither.
int32_t hostControlFromName(std::wstring_view name);

// Kept by a container's voice allocator itself.
bool isVoiceAllocatorHostControl(int32_t id);
// One parameter per module that carries the control.
bool isModuleScopedHostControl(int32_t id);
// One parameter per container.
bool isContainerScopedHostControl(int32_t id);
// One value per voice.
bool isPolyphonicHostControl(int32_t id);
// Handed by a container to its voices through its voice host-control fan-out.
bool isVoiceFanoutHostControl(int32_t id);
