// The container's current preset as XML ("Preset" with one "Param" per stored parameter), and a
// preset read back. Preset text is outside input: what does not parse changes nothing.
#include "engine/DspPatchManager.h"

#include "core/NumberUtils.h"
#include "core/ParameterMetadata.h"
#include "core/TextEncoding.h"
#include "engine/dsp_patch_parameter_base.h"
#include "moduledb/BundleInfo.h"

#include <cstdio>
#include <tinyxml.h>

namespace
{
// Parameters bound to these two host controls are not stored as Param elements: their text travels
// as the name and category attributes of the root.
constexpr int32_t programNameControl = 4;
constexpr int32_t programCategoryControl = 51;

// Host controls whose values a rebuild must carry over although they are not stored in presets.
bool isEngineStateControl(int32_t id)
{
    return id == 7 || id == 21 || id == 22 || id == 23 || id == 24 || id == 49 || id == 50;
}

// Persistent parameters are written in every case. With includeEngineState, two more kinds join
// them: parameters bound to no host control (-1) that have output plugs, and those bound to an
// engine state control.
bool writtenInPreset(dsp_patch_parameter_base& p, bool includeEngineState)
{
    if (p.persistent)
        return true;
    if (!includeEngineState)
        return false;
    return (p.hostControl == -1 && !p.outputPlugs.empty()) || isEngineStateControl(p.hostControl);
}

// Run-length encodes the slot values: neighbouring slots with equal text share one "s" element.
// Values a, a, b become an "s" with repeat 2 holding a, then a plain "s" holding b. A parameter
// that is not polyphonic yields exactly one element.
void appendValueRuns(TiXmlElement* list, dsp_patch_parameter_base& p)
{
    const int32_t slots = p.isPolyphonic ? dsp_patch_parameter_base::polyphonicSlotCount : 1;
    int32_t slot = 0;
    while (slot < slots)
    {
        const std::string value = p.GetValueAsString(slot);
        int32_t run = 1;
        while (slot + run < slots && p.GetValueAsString(slot + run) == value)
            ++run;
        auto* s = new TiXmlElement("s");
        if (run > 1)
            s->SetAttribute("repeat", run);
        // An empty value still gets its element, only without text; leaving the element out would
        // shift the values of all later slots.
        if (!value.empty())
            s->LinkEndChild(new TiXmlText(value));
        list->LinkEndChild(s);
        slot += run;
    }
}
} // namespace

void DspPatchManager::GetPresetXml(std::string& xml, bool includeEngineState)
{
    TiXmlDocument document;
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement("Preset");
    document.LinkEndChild(root);
    char pluginId[16];
    // The unsigned cast keeps the text at eight hex digits for negative ids too: -1 gives
    // ffffffff. With the terminator that is 9 of the 16 bytes.
    std::snprintf(pluginId, sizeof(pluginId), "%08x", static_cast<uint32_t>(BundleInfo::instance().pluginId));
    root->SetAttribute("pluginId", pluginId);

    std::string name;
    std::string category;
    for (auto& holder : parameters)
    {
        dsp_patch_parameter_base& p = *holder;
        // Checked ahead of writtenInPreset, so the name and category never become Param elements,
        // even when their parameters are persistent.
        if (p.hostControl == programNameControl)
        {
            name = p.GetValueAsString(0);
            continue;
        }
        if (p.hostControl == programCategoryControl)
        {
            category = p.GetValueAsString(0);
            continue;
        }
        if (!writtenInPreset(p, includeEngineState))
            continue;

        auto* param = new TiXmlElement("Param");
        param->SetAttribute("id", p.handle);
        // Slot 0 is written twice, here and as the start of the patch-list below.
        param->SetAttribute("val", p.GetValueAsString(0));
        // A controller of -1 means no binding, and then the sysex template is left out as well.
        if (p.midiController != -1)
        {
            param->SetAttribute("MIDI", p.midiController);
            if (!p.sysexTemplate.empty())
                param->SetAttribute("MIDI_SYSEX", wideToUtf8(p.sysexTemplate));
        }
        auto* list = new TiXmlElement("patch-list");
        appendValueRuns(list, p);
        param->LinkEndChild(list);
        root->LinkEndChild(param);
    }
    // An empty name or category is omitted; SetPresetFromXml reads a missing attribute as empty
    // text, so the result is the same.
    if (!name.empty())
        root->SetAttribute("name", name);
    if (!category.empty())
        root->SetAttribute("category", category);

    TiXmlPrinter printer;
    printer.SetIndent(" ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    xml = printer.Str();
}

// With applyToAll set, values are stored without any OnValueChanged call from here; otherwise
// changes are announced through it. Parameters the preset does not mention keep their values,
// apart from the name and category, which are always set.
void DspPatchManager::SetPresetFromXml(const std::string& xml, bool applyToAll)
{
    TiXmlDocument document;
    document.Parse(xml.c_str());
    // Both early returns come before the first parameter is touched, so rejected text leaves the
    // current preset intact.
    if (document.Error())
        return;
    TiXmlElement* root = document.FirstChildElement("Preset");
    if (!root)
        root = document.FirstChildElement("Parameters");
    if (!root)
        return;

    // Only presets of this format carry MIDI bindings; the id itself is not compared.
    const bool withBindings = root->Attribute("pluginId") != nullptr;

    const char* name = root->Attribute("name");
    const char* category = root->Attribute("category");
    for (auto& p : parameters)
    {
        const char* text = p->hostControl == programNameControl       ? name
                           : p->hostControl == programCategoryControl ? category
                                                                      : nullptr;
        if (p->hostControl != programNameControl && p->hostControl != programCategoryControl)
            continue;
        // A missing attribute clears the old text, so the previous preset's name does not stay on
        // the new one.
        if (p->SetValueFromString(text ? text : "", 0, 0) && !applyToAll)
            p->OnValueChanged(0, false);
    }

    for (TiXmlElement* e = root->FirstChildElement("Param"); e; e = e->NextSiblingElement("Param"))
    {
        int id = -1;
        e->QueryIntAttribute("id", &id);
        dsp_patch_parameter_base* p = FindParameterByHandle(id);
        // An element whose id matches no parameter here is skipped, and the rest of the preset
        // still loads.
        if (!p)
            continue;
        int midi = -1;
        // Without a MIDI attribute, or with -1, the parameter keeps the binding it has.
        if (withBindings && e->QueryIntAttribute("MIDI", &midi) == TIXML_SUCCESS && midi != -1)
        {
            p->sysexTemplate = utf8ToWide(e->Attribute("MIDI_SYSEX"));
            p->SetMidiController(midi, false);
        }
        const int32_t slots = p->isPolyphonic ? dsp_patch_parameter_base::polyphonicSlotCount : 1;
        // The callback captures the pointer by value and passes on the slot it is given, so a
        // polyphonic parameter can announce slots one by one.
        if (applyToAll)
            p->ReadPatchList(e, slots, {});
        else
            p->ReadPatchList(e, slots, [p](int32_t slot) { p->OnValueChanged(slot, false); });
    }
}
