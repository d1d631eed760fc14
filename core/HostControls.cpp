/*
 * Describes the host controls in one constant table, with id, name, datatype and automation code
 * per row, and answers questions about them by id or by name. Lookups by id use the id as the
 * array index, so each row has to stand at the position of its own id; a new control goes at the
 * end, with hostControlCount raised. Lookups by name search the table and then a short list of
 * aliases. The predicates at the bottom do not read the table: they list ids themselves and must
 * be extended by hand when a control is added.
 */
#include "core/HostControls.h"

#include <initializer_list>

// clang-format off
const HostControlRow hostControlTable[hostControlCount] = {
    {0, L"PatchCommands", DT_INT, -1},
    {1, L"MidiChannelIn", DT_INT, -1},
    {2, L"ProgramNamesList", DT_TEXT, -1},
    {3, L"Program", DT_INT, -1},
    {4, L"ProgramName", DT_TEXT, -1},
    {5, L"Voice/Trigger", DT_FLOAT, 0x18000000},
    {6, L"Voice/Gate", DT_FLOAT, 0x14000000},
    {7, L"Voice/Pitch", DT_FLOAT, 0x13000000},
    {8, L"Voice/VelocityKeyOn", DT_FLOAT, 0x15000000},
    {9, L"Voice/VelocityKeyOff", DT_FLOAT, 0x16000000},
    {10, L"Voice/Aftertouch", DT_FLOAT, 0x17000000},
    {11, L"Voice/VirtualVoiceId", DT_INT, 0x1B000000},
    {12, L"Voice/Active", DT_FLOAT, 0x19000000},
    {13, L"XXXXXXXXXX", DT_FLOAT, -1}, // placeholder, never bound
    {14, L"VoiceAllocationMode", DT_INT, -1},
    {15, L"Bender", DT_FLOAT, 0x06000000},
    {16, L"HoldPedal", DT_FLOAT, 0x02000040},
    {17, L"Channel Pressure", DT_FLOAT, 0x07000000},
    {18, L"Time/BPM", DT_FLOAT, 0x08000000},
    {19, L"Time/SongPosition", DT_FLOAT, 0x0A000000},
    {20, L"Time/TransportPlaying", DT_BOOL, 0x09000000},
    {21, L"Polyphony", DT_INT, -1},
    {22, L"ReserveVoices", DT_INT, -1},
    {23, L"Oversampling/Rate", DT_ENUM, -1},
    {24, L"Oversampling/Filter", DT_ENUM, -1},
    {25, L"User/Int0", DT_INT, -1},
    {26, L"Time/BarStartPosition", DT_FLOAT, 0x1C000000},
    {27, L"Time/Timesignature/Numerator", DT_INT, 0x1D000000},
    {28, L"Time/Timesignature/Denominator", DT_INT, 0x1E000000},
    {29, L"Voice/Volume", DT_FLOAT, 0x1F000000},
    {30, L"Voice/Pan", DT_FLOAT, 0x1F010000},
    {31, L"Voice/Bender", DT_FLOAT, 0x1F020000},
    {32, L"Voice/Vibrato", DT_FLOAT, 0x1F030000},
    {33, L"Voice/Expression", DT_FLOAT, 0x1F040000},
    {34, L"Voice/Brightness", DT_FLOAT, 0x1F050000},
    {35, L"Voice/UserControl0", DT_FLOAT, 0x1FC80000},
    {36, L"Voice/UserControl1", DT_FLOAT, 0x1FC90000},
    {37, L"Voice/UserControl2", DT_FLOAT, 0x1FCA0000},
    {38, L"Voice/PortamentoEnable", DT_FLOAT, 0x1A140000},
    {39, L"SnapModulation", DT_INT, -1},
    {40, L"Portamento", DT_FLOAT, 0x02000005},
    {41, L"Voice/GlideStartPitch", DT_FLOAT, 0x12000000},
    {42, L"BenderRange", DT_FLOAT, 0x03000000},
    {43, L"SubPatchCommands", DT_INT, -1},
    {44, L"Processor/OfflineRenderMode", DT_ENUM, -1},
    {45, L"User/Int1", DT_INT, -1},
    {46, L"User/Int2", DT_INT, -1},
    {47, L"User/Int3", DT_INT, -1},
    {48, L"User/Int4", DT_INT, -1},
    {49, L"PatchCables", DT_BLOB, -1},
    {50, L"Processor/SilenceOptimisation", DT_BOOL, -1},
    {51, L"ProgramCategory", DT_TEXT, -1},
    {52, L"ProgramCategoriesList", DT_TEXT, -1},
    {53, L"MpeMode", DT_ENUM, -1},
    {54, L"Presets/ProgramModified", DT_BOOL, -1},
    {55, L"Presets/CanUndo", DT_BOOL, -1},
    {56, L"Presets/CanRedo", DT_BOOL, -1},
    {57, L"Processor/ClearTails", DT_INT, -1},
    {58, L"Processor/DiagnosticFlags", DT_INT, -1},
    {59, L"Processor/Offline", DT_BOOL, -1},
    {60, L"Process/Bypass", DT_BOOL, -1},
    {61, L"Plugin/UIScale", DT_FLOAT, -1},
    {62, L"SostenutoPedal", DT_FLOAT, 0x02000042},
};
// clang-format on

namespace
{
// The one bounds check for lookups by id; negative and too large ids give null, which the callers
// turn into an empty name or -1.
const HostControlRow* rowOf(int32_t id)
{
    return id >= 0 && id < hostControlCount ? &hostControlTable[id] : nullptr;
}

// Both ends of a range are included, so a single id is written as {12, 12}.
bool inRanges(int32_t id, std::initializer_list<std::pair<int32_t, int32_t>> ranges)
{
    for (const auto& [low, high] : ranges)
    {
        if (id >= low && id <= high)
            return true;
    }
    return false;
}
} // namespace

// Aliases work for reading only: "Time/Numerator" gives 27, but hostControlName(27) gives
// "Time/Timesignature/Numerator".
const std::unordered_map<std::wstring, int32_t>& hostControlAliases()
{
    static const std::unordered_map<std::wstring, int32_t> aliases{
        {L"Time/Numerator", 27},
        {L"Time/Denominator", 28},
    };
    return aliases;
}

std::wstring hostControlName(int32_t id)
{
    const auto* row = rowOf(id);
    return row ? row->name : L"";
}

int32_t hostControlDatatype(int32_t id)
{
    const auto* row = rowOf(id);
    return row ? row->datatype : -1;
}

int32_t hostControlAutomation(int32_t id)
{
    const auto* row = rowOf(id);
    // The result -1 has two meanings: an unknown id, or a row without an automation code, such as
    // 49.
    return row ? row->automation : -1;
}

int32_t hostControlFromName(std::wstring_view name)
{
    if (name.empty())
        return -1;
    // The comparison is exact and case-sensitive. The table comes first, so a table name would win
    // over an equal alias.
    for (const auto& row : hostControlTable)
    {
        if (name == row.name)
            return row.id;
    }
    const auto& aliases = hostControlAliases();
    // The map is keyed by std::wstring, so the view has to be copied for the search.
    const auto it = aliases.find(std::wstring(name));
    return it == aliases.end() ? -1 : it->second;
}

bool isVoiceAllocatorHostControl(int32_t id)
{
    // VoiceAllocationMode and Portamento.
    return id == 14 || id == 40;
}

bool isModuleScopedHostControl(int32_t id)
{
    // The two oversampling settings and SnapModulation; none of them is also container-scoped.
    return id == 23 || id == 24 || id == 39;
}

bool isContainerScopedHostControl(int32_t id)
{
    // Id 13, the placeholder, is left out between the first two ranges. Ids such as 18 (Time/BPM)
    // are in neither this set nor the module-scoped one.
    return inRanges(id, {{5, 12}, {14, 17}, {21, 22}, {29, 38}, {40, 42}, {62, 62}});
}

bool isPolyphonicHostControl(int32_t id)
{
    // A subset of the container-scoped ids, so a control added here belongs in that list as well.
    return inRanges(id, {{5, 12}, {29, 38}, {41, 41}, {62, 62}});
}

bool isVoiceFanoutHostControl(int32_t id)
{
    // Differs from the polyphonic set by leaving out 11 (Voice/VirtualVoiceId) and adding 15 to 17
    // and 42, which are not polyphonic. All of these ids are container-scoped too.
    return inRanges(id, {{5, 10}, {12, 12}, {15, 17}, {29, 38}, {41, 42}, {62, 62}});
}
