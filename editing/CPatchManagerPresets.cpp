// Preset XML: the "Preset" elements of one program or a bank, one program's complete preset text
// (what ".vstpreset" and ".aupreset" files embed and the engine reads), and presets read back,
// also in the two older forms. Presets are outside input: a "Param" reaches only a stored
// parameter of this manager, so it can neither run a host command nor change the program.

#include "core/ParameterFieldType.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "editing/CPatchManager.h"
#include "editing/StoredValues.h"

#include <algorithm>
#include <cstdio>
#include <tinyxml.h>

namespace
{
// The program a parameter keeps `program`'s value in: 0 when it keeps one value for all.
int32_t storedProgram(const PatchParameter_base& parameter, int32_t program)
{
    // A program past the end falls on the last one: with 128 programs, 130 gives 127. The inner
    // max keeps a program count of 0 from giving -1. A negative program passes through, so callers
    // resolve it first.
    const int32_t last = parameter.isIgnoringProgramChange() ? 0 : std::max(0, parameter.getProgramCount() - 1);
    return std::min(program, last);
}

// Eight hex digits with leading zeros: 255 becomes "000000ff". The cast makes a negative id print
// as its 32-bit pattern, so -1 becomes "ffffffff".
std::string pluginIdText(int32_t pluginId)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08x", static_cast<uint32_t>(pluginId));
    return text;
}

// Writes the value of voice 0 only. The element belongs to the preset once it is linked, so it is
// not deleted here.
void appendParam(TiXmlElement* preset, const PatchParameter_base& parameter, int32_t program)
{
    auto* param = new TiXmlElement("Param");
    param->SetAttribute("id", parameter.GetHandle());
    param->SetAttribute("val", parameter.getValueString(0, storedProgram(parameter, program), -1));
    // -1 means no assignment. The attribute is then left out, and ImportPresets likewise ignores a
    // missing or -1 value.
    if (parameter.automation != -1)
    {
        param->SetAttribute("MIDI", parameter.automation);
        if (!parameter.sysex.empty())
            param->SetAttribute("MIDI_SYSEX", wideToUtf8(parameter.sysex));
    }
    preset->LinkEndChild(param);
}

// Whether a program holds nothing but defaults: a parameter keeping one value for all programs
// says nothing about this one.
bool holdsDefaults(const std::vector<PatchParameter_base*>& parameters, int32_t program)
{
    for (const PatchParameter_base* parameter : parameters)
    {
        // For program 5, a parameter with one shared value maps to 0 and is skipped. Without this,
        // an edit to a shared value would make every trailing program look edited.
        if (storedProgram(*parameter, program) != program)
            continue;
        if (parameter->getFieldBytes(FT_VALUE, 0, program) != parameter->getFieldBytes(FT_DEFAULT, 0, 0))
            return false;
    }
    return true;
}
} // namespace

// The one selection used for both writing and accepting presets, so an import takes exactly the
// kind of parameter an export writes. The category is left out because it travels as an attribute
// of the preset.
std::vector<PatchParameter_base*> CPatchManager::GetPresetParameters() const
{
    std::vector<PatchParameter_base*> selected;
    for (PatchParameter_base* parameter : parameters_)
        if (parameter->stateful.value && parameter->keepsValues() && parameter->hostControl != hostProgramCategory)
            selected.push_back(parameter);
    // Sorting by handle makes the output independent of the order in which parameters joined the
    // list.
    std::stable_sort(selected.begin(), selected.end(),
                     [](const PatchParameter_base* a, const PatchParameter_base* b)
                     { return a->GetHandle() < b->GetHandle(); });
    return selected;
}

// Appends one "Preset" element per program to the node. With currentOnly it writes a single
// program; otherwise it writes from program 0 up to the given one, or up to the last when the
// program is negative.
void CPatchManager::ExportBank(int32_t pluginId, TiXmlNode* node, bool currentOnly, int32_t program)
{
    if (!node)
        return;
    if (program < 0)
        program = currentOnly ? currentProgram_ : programCount - 1;
    program = std::min(program, programCount - 1);
    const int32_t first = currentOnly ? program : 0;
    int32_t last = program;

    const std::vector<PatchParameter_base*> parameters = GetPresetParameters();
    // A trailing program goes only when it is unnamed and unedited: a bank never loses an edit.
    while (first < last && GetProgramName(last).empty() && holdsDefaults(parameters, last))
        --last;

    // Passing false for create keeps an export from adding a category parameter to the document.
    const bool hasCategories = GetHostControlParameter(hostProgramCategory, false, nullptr, L"") != nullptr;
    const std::string id = pluginIdText(pluginId);
    for (int32_t p = first; p <= last; ++p)
    {
        auto* preset = new TiXmlElement("Preset");
        preset->SetAttribute("pluginId", id);
        const std::wstring name = GetProgramName(p);
        // Unnamed programs get a name counted from 1, so program 4 is written as "Preset 5".
        preset->SetAttribute("name", name.empty() ? "Preset " + std::to_string(p + 1) : wideToUtf8(name));
        if (hasCategories)
            if (const std::wstring category = GetProgramCategory(p); !category.empty())
                preset->SetAttribute("category", wideToUtf8(category));
        for (const PatchParameter_base* parameter : parameters)
            appendParam(preset, *parameter, p);
        node->LinkEndChild(preset);
    }
}

// Builds a whole document for one program; a negative number means the current one. Unlike
// ExportBank, it leaves the name out when the program has none instead of making one up.
std::string CPatchManager::GetPresetXml(int32_t pluginId, int32_t program)
{
    if (program < 0)
        program = currentProgram_;
    program = std::min(program, programCount - 1);

    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* preset = new TiXmlElement("Preset");
    document.LinkEndChild(preset);
    preset->SetAttribute("pluginId", pluginIdText(pluginId));
    if (const std::wstring name = GetProgramName(program); !name.empty())
        preset->SetAttribute("name", wideToUtf8(name));
    if (const std::wstring category = GetProgramCategory(program); !category.empty())
        preset->SetAttribute("category", wideToUtf8(category));
    for (const PatchParameter_base* parameter : GetPresetParameters())
        appendParam(preset, *parameter, program);

    TiXmlPrinter printer;
    printer.SetIndent(" ");
    printer.SetLineBreak("\n");
    // The printer visits the document and keeps the text in its own buffer, so the result is
    // copied into the returned string before the printer goes away.
    document.Accept(&printer);
    return printer.Str();
}

// Sorts out which layout the node holds and then reads it. A "PatchManager" child, or "Presets"
// that contain "Parameters", goes to ImportOlderPresets; the rest is read here, one element per
// program.
void CPatchManager::ImportPresets(const TiXmlNode* node, bool currentOnly, const std::wstring& category)
{
    if (!node)
        return;
    const TiXmlElement* presets = node->FirstChildElement("Presets");
    if (const TiXmlElement* older = node->FirstChildElement("PatchManager"))
        return ImportOlderPresets(older, currentOnly);
    if (presets && presets->FirstChildElement("Parameters"))
        return ImportOlderPresets(presets, currentOnly);

    const TiXmlElement* preset = nullptr;
    // Three shapes are accepted: a "Presets" list, a lone "Parameters" element read as one preset,
    // or "Preset" elements directly under the node.
    if (presets)
        preset = presets->FirstChildElement("Preset");
    else if (const TiXmlElement* parameters = node->FirstChildElement("Parameters"))
        preset = parameters;
    else
        preset = node->FirstChildElement("Preset");

    // Applied before the preset is read, so a category in the preset itself replaces the one
    // passed in.
    if (currentOnly)
        SetProgramCategory(category, -1);

    const std::vector<PatchParameter_base*> accepted = GetPresetParameters();
    // -1 addresses the current program, and the loop then stops after one preset. A bank fills
    // programs from 0 until either the presets or the programs run out.
    int32_t program = currentOnly ? -1 : 0;
    for (; preset && program < programCount; preset = preset->NextSiblingElement())
    {
        // Only presets with a plug-in id carry MIDI assignments; the id itself is not compared.
        const bool withAssignments = preset->Attribute("pluginId") != nullptr;
        const char* name = preset->Attribute("name");
        SetProgramName(utf8ToWide(name ? name : "Preset"), program);
        if (const char* own = preset->Attribute("category"); own && *own)
        {
            // The current program's category goes through SetProgramCategory, while a bank may
            // write to programs that are not current and so needs StoreProgramCategory.
            if (currentOnly)
                SetProgramCategory(utf8ToWide(own), -1);
            else
                StoreProgramCategory(utf8ToWide(own), program);
        }

        for (const TiXmlElement* param = preset->FirstChildElement("Param"); param; param = param->NextSiblingElement())
        {
            // Stays -1 when the attribute is missing or not a number.
            int id = -1;
            param->QueryIntAttribute("id", &id);
            PatchParameter_base* target = findOwnParameter(id);
            if (!target || std::find(accepted.begin(), accepted.end(), target) == accepted.end())
                continue;
            int midi = -1;
            // A preset without an assignment leaves the parameter's present one alone instead of
            // clearing it.
            if (withAssignments && param->QueryIntAttribute("MIDI", &midi) == TIXML_SUCCESS && midi != -1)
            {
                const std::string sysex = toUtf16Bytes(utf8ToWide(emptyIfNull(param->Attribute("MIDI_SYSEX"))));
                // Written before the assignment, so the text is in place when FT_AUTOMATION
                // changes. It is written even when the attribute is absent, so the text of an
                // earlier assignment does not stay behind.
                target->setField(FT_AUTOMATION_SYSEX, sysex.data(), static_cast<int32_t>(sysex.size()), 0, -1);
                target->setField(FT_AUTOMATION, &midi, static_cast<int32_t>(sizeof(midi)), 0, -1);
            }
            // A parameter with one shared value has only slot 0. In a bank import each preset
            // writes to that slot in turn, so the last preset that holds the parameter decides its
            // value.
            const int32_t into = target->isIgnoringProgramChange() ? 0 : program;
            // Each element holds the values of a single program, hence the program count of 1. The
            // callback therefore ignores the program numbers it is given and writes to the one
            // chosen above.
            const StoredValueLimits limits{target->getVoiceCount(), 1, true};
            readStoredValues(param, limits,
                             [target, into](int32_t voice, int32_t, int32_t, const std::string& text)
                             { target->setValueFromText(text, voice, into); });
        }
        if (currentOnly)
            break;
        ++program;
    }
}

// Sets the category of one program during a bank import. The current program takes the usual
// route; for another one the value is written straight into its slot.
void CPatchManager::StoreProgramCategory(const std::wstring& category, int32_t program)
{
    if (program == currentProgram_)
        return SetProgramCategory(category, program);
    // Not created on demand: without a category parameter the category is dropped.
    PatchParameter_base* stored = GetHostControlParameter(hostProgramCategory, false, nullptr, L"");
    if (!stored)
        return;
    const std::string bytes = toUtf16Bytes(category);
    stored->setField(FT_VALUE, bytes.data(), static_cast<int32_t>(bytes.size()), 0, program);
    // The list of categories can change even though the current program does not, so the list
    // parameter is created if needed and told to announce itself.
    if (PatchParameter_base* list = GetHostControlParameter(hostProgramCategoriesList, true, nullptr, L""))
        list->notifyFieldChanged(FT_VALUE, 0);
}

// The older layout is turned round: each "Parameter" holds the values of many programs, where the
// newer one has a preset per program. Without a "Parameters" child nothing is read, not even the
// names.
void CPatchManager::ImportOlderPresets(const TiXmlElement* element, bool currentOnly)
{
    const TiXmlElement* parameters = element->FirstChildElement("Parameters");
    if (!parameters)
        return;
    if (const TiXmlElement* names = element->FirstChildElement("PresetNames"))
    {
        int32_t program = 0;
        // Names carry no index here; their position is the program number, so the first one
        // belongs to program 0.
        for (const TiXmlElement* name = names->FirstChildElement("Name"); name && program < programCount;
             name = name->NextSiblingElement("Name"))
            SetProgramName(utf8ToWide(emptyIfNull(name->GetText())), program++);
    }
    const std::vector<PatchParameter_base*> accepted = GetPresetParameters();
    for (const TiXmlElement* entry = parameters->FirstChildElement("Parameter"); entry;
         entry = entry->NextSiblingElement("Parameter"))
    {
        int handle = -1;
        entry->QueryIntAttribute("Handle", &handle);
        PatchParameter_base* target = findOwnParameter(handle);
        // The same restriction as in ImportPresets, with the handle stored under another attribute
        // name.
        if (!target || std::find(accepted.begin(), accepted.end(), target) == accepted.end())
            continue;
        const StoredValueLimits limits{target->getVoiceCount(), target->getProgramCount(), currentOnly};
        readStoredValues(entry, limits,
                         [target, currentOnly](int32_t voice, int32_t program, int32_t count, const std::string& text)
                         {
                             // Only the current program is written, so the program number that
                             // comes with the value is ignored.
                             if (currentOnly)
                                 return target->setValueFromText(text, voice, -1);
                             // One text can stand for a run of equal programs: program 3 with
                             // count 4 fills 3, 4, 5 and 6.
                             for (int32_t p = program; p < program + count; ++p)
                                 target->setValueFromText(text, voice, p);
                         });
    }
}
