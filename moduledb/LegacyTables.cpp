/*
 * Supplies fixed names for modules that carry numeric legacy ids, and a table from older module
 * ids to their successors. moduleDisplayName and moduleCategory take an id from the record and
 * pass it to lookUp with the matching table, falling back to the record's own text. The tables are
 * function-local constants, built on first use and shared by reference afterwards.
 */
#include "moduledb/LegacyTables.h"

#include "moduledb/Module_Info.h"

// Group ids and name ids are separate sets of numbers, even where they overlap: 32829 is a key
// both here and in legacyDisplayNames, while 32828 is a key only here. An id must therefore be
// looked up in the table of its own kind.
const std::unordered_map<int32_t, std::wstring>& legacyCategoryNames()
{
    // Built once, at the first call, and alive until the program ends, so callers may hold the
    // reference. Each id must appear once: a repeated key compiles, but only one of its entries
    // survives.
    static const std::unordered_map<int32_t, std::wstring> table = {
        {32829, L"Debug"}, {32828, L"Controls"},   {150, L"Diagnostic"}, {299, L"Conversion"},
        {301, L"Filters"}, {32820, L"Waveform"},   {144, L"Old"},        {323, L"Input-Output"},
        {325, L"Logic"},   {239, L"Flow Control"}, {312, L"Math"},       {131, L"Old/Sub-Controls"},
        {317, L"Effects"}, {324, L"Special"},      {303, L"Modifiers"},  {292, L"MIDI"},
    };
    return table;
}

// Keyed by the record's legacy name id. The names are display text and need not be unique, so they
// can't serve as a way back to an id.
const std::unordered_map<int32_t, std::wstring>& legacyDisplayNames()
{
    static const std::unordered_map<int32_t, std::wstring> table = {
        {134, L"System Command2"},
        {135, L"Int To List"},
        {141, L"Float to Volts"},
        {142, L"Volts to Float"},
        {146, L"PP Setter"},
        {148, L"Random Voltage"},
        {151, L"Default Setter"},
        {152, L"Voice Splitter"},
        {153, L"Wirebench Patch Parameter Watcher"},
        {155, L"Adder"},
        {156, L"Volts to Float2"},
        {201, L"List Converter A"},
        {357, L"NOR Gate"},
        {402, L"ADSR"},
        {403, L"Container"},
        {404, L"IO Mod"},
        {405, L"Slider"},
        {406, L"Text Entry"},
        {407, L"List Entry"},
        {409, L"MIDI to CV"},
        {411, L"Level Adj"},
        {412, L"SV Filter"},
        {413, L"VCA"},
        {415, L"Patch Automator"},
        {417, L"Delay"},
        {419, L"Clipper"},
        {430, L"MIDI Out"},
        {431, L"Controllers"},
        {437, L"Pan"},
        {438, L"Switch (1->Many)"},
        {439, L"Switch (Many->1)"},
        {440, L"VST Plugin"},
        {441, L"Peak Follower"},
        {442, L"X-Mix"},
        {448, L"Moog Filter"},
        {450, L"8 Stage EG"},
        {451, L"Rectifier"},
        {452, L"AND Gate"},
        {453, L"OR Gate"},
        {454, L"XOR Gate"},
        {455, L"NAND Gate"},
        {456, L"NOT Gate"},
        {458, L"1 Pole LP"},
        {461, L"Ring Modulator"},
        {462, L"Fixed Values (Volts)"},
        {464, L"Keyboard"},
        {465, L"Sample And Hold"},
        {467, L"All Pass"},
        {474, L"Unnamed (not on menu)"},
        {480, L"1 kHz Tone"},
        {482, L"Binary Counter"},
        {483, L"Decade Counter"},
        {484, L"Trigger To MIDI"},
        {485, L"Shift Register"},
        {487, L"Volts To List2"},
        {489, L"Monostable"},
        {490, L"MIDI Automator"},
        {491, L"MIDI Automator Out"},
        {492, L"MIDI Filter"},
        {493, L"Step Counter (old?)"},
        {494, L"VST Input"},
        {495, L"VST Output"},
        {498, L"Comparator"},
        {499, L"Volts To List"},
        {501, L"1 Pole HP"},
        {503, L"Quantizer"},
        {504, L"Denormal Cleaner"},
        {505, L"Denormal Detector"},
        {506, L"Multiply"},
        {507, L"Divide"},
        {508, L"Subtract"},
        {510, L"OS Command"},
        {511, L"Floor"},
        {512, L"Ceil"},
        {515, L"Sound Out"},
        {516, L"Sound In"},
        {517, L"Delay2"},
        {518, L"Voice Combiner"},
        {522, L"Wave Player"},
        {523, L"Wave Recorder"},
        {525, L"Step Counter2"},
        {32819, L"Oscillator"},
        {32822, L"Phase Dist Osc"},
        {32829, L"Debug"},
    };
    return table;
}

// Maps a module id to the id that replaces it, such as "Image2" to "Image3". No successor is
// itself a key, so one lookup reaches the final id; an entry added for a module that is already a
// successor would create a chain that a single lookup does not follow. An id that is absent has no
// successor listed here.
const std::map<std::wstring, std::wstring, Utf16Less>& moduleSuccessorIds()
{
    // Keys have to match the stored id's exact spelling, spaces included: "TexttoFloat2" and
    // "KeyBoard" are written as they are for that reason.
    static const std::map<std::wstring, std::wstring, Utf16Less> table = {
        {L"Inverter", L"Wirebench Inverter2"},
        {L"Sample Player obsolete", L"Soundfont Player"},
        {L"TexttoFloat2", L"WB TextToFloat GUI"},
        {L"Wirebench Waveshaper3", L"WB Waveshaper3 XP"},
        {L"Wirebench Scope3", L"WB Scope3 XP"},
        {L"Panel Group2", L"WB Panel Group"},
        {L"TextEntry3", L"WB Text Entry4"},
        {L"ListEntry3", L"WB List Entry4"},
        {L"Image2", L"Image3"},
        {L"ImageTinted", L"WB ImageTinted XP"},
        {L"Wirebench Keyboard2", L"WB Keyboard2"},
        {L"WB Popup Menu", L"WB Popup Menu XP"},
        {L"WB Rectangle", L"WB Rectangle XP"},
        {L"Volt Meter", L"WB Volt Meter"},
        {L"WB Impulse Response", L"WB Impulse Response2"},
        {L"KeyBoard", L"WB Keyboard (MIDI)"},
        {L"WB Structure Group", L"WB Structure Group2"},
    };
    return table;
}

namespace
{
// Returns a copy, so the result does not depend on the record's lifetime. The record's own text is
// the answer both for id 0, meaning no legacy id, and for an id the table lacks.
std::wstring lookUp(const std::unordered_map<int32_t, std::wstring>& table, int32_t id, const std::wstring& own)
{
    if (id == 0)
        return own;
    const auto it = table.find(id);
    return it == table.end() ? own : it->second;
}
} // namespace

// A legacy name takes precedence over the record's own: id 402 gives "ADSR" whatever getName()
// answers, while 400, which has no entry, gives getName().
std::wstring moduleDisplayName(const Module_Info& record)
{
    return lookUp(legacyDisplayNames(), record.getLegacyNameId(), record.getName());
}

// Works like moduleDisplayName but with the group id: 301 gives "Filters", and 0 or an unlisted id
// such as 300 gives the record's own category.
std::wstring moduleCategory(const Module_Info& record)
{
    return lookUp(legacyCategoryNames(), record.getLegacyGroupId(), record.getCategory());
}
