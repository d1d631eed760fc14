// The patch manager's outside forms: the project file's "PatchManager" (tinyxml2), the engine
// description's "PatchManager" (TinyXML-1), a sub-preset's "Parameters" list, and the parameter
// identifiers of an exported plug-in.

#include "core/ParameterFieldType.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/SerialisationContext.h"
#include "editing/CPatchManager.h"
#include "editing/CPatchManagerShared.h"
#include "editing/PatchParameterOrder.h"
#include "editing/StoredValues.h"

#include <algorithm>
#include <set>
#include <tinyxml.h>
#include <tinyxml2.h>

namespace
{
// The mode in which program names are written and read; in other modes the names in memory are
// left alone.
constexpr int saveModeProjectFile = 8;

using patch_manager_shared::withoutListDelimiters;

// Takes the list by value, so sorting does not disturb the order of the manager's own list.
std::vector<PatchParameter_base*> byHandle(std::vector<PatchParameter_base*> parameters)
{
    std::stable_sort(parameters.begin(), parameters.end(),
                     [](const PatchParameter_base* a, const PatchParameter_base* b)
                     { return a->GetHandle() < b->GetHandle(); });
    return parameters;
}

// A C identifier from a parameter name: upper case, the punctuation dropped, blanks and "-" as
// "_", and anything else that a compiler would refuse as "_".
std::string identifierOf(const std::wstring& name)
{
    std::wstring text = toUpper(name);
    sanitiseIdentifier(text);
    std::string identifier = wideToUtf8(text);
    std::string result;
    for (size_t i = 0; i < identifier.size();)
    {
        // Unsigned, because with a signed char the bytes of non-ASCII characters would be negative
        // and pass the test below as ASCII.
        const unsigned char c = static_cast<unsigned char>(identifier[i]);
        if (c < 0x80)
        {
            const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            result += word ? static_cast<char>(c) : '_';
            ++i;
            continue;
        }
        // One "_" for each character outside ASCII, whatever its UTF-8 length.
        size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        result += '_';
        i += length;
    }
    return result;
}
} // namespace

// Modes 3 and 4 write nothing at all. Otherwise the element is added even when it ends up without
// parameters.
void CPatchManager::Export(tinyxml2::XMLElement* containerElement, int saveMode)
{
    if (saveMode == 3 || saveMode == 4)
        return;
    tinyxml2::XMLElement* element = containerElement->InsertNewChildElement("PatchManager");
    if (midiChannel_ != -1)
        element->SetAttribute("MidiChannel", midiChannel_);
    if (saveMode == saveModeProjectFile)
    {
        tinyxml2::XMLElement* names = element->InsertNewChildElement("ProgramNames");
        // The index is written with each name because the map may have gaps.
        for (const auto& [program, name] : programNames_)
        {
            tinyxml2::XMLElement* entry = names->InsertNewChildElement("Name");
            entry->SetAttribute("idx", program);
            entry->SetAttribute("text", wideToUtf8(name).c_str());
        }
    }
    // Created unlinked, so that it can be dropped again if no parameter writes to it.
    tinyxml2::XMLElement* list = element->GetDocument()->NewElement("Parameters");
    for (PatchParameter_base* parameter : byHandle(parameters_))
    {
        // Parameters that are not host controls are kept regardless; a host control must be
        // stateful and in use, because GetHostControlParameter makes the others again on demand.
        const bool kept = parameter->hostControl == -1 || (parameter->stateful.value && parameter->inUse);
        if (!kept || (doccontext::clipboardMode && !parameter->isModuleIncludedInCopy()))
            continue;
        parameter->exportXml(list, saveMode);
    }
    if (list->NoChildren())
        element->GetDocument()->DeleteNode(list);
    else
        element->InsertEndChild(list);
}

// Adds parameters to those already present and does not clear the list. Modules may not be
// resolvable yet, so their handles are handed back in pending for the caller to connect.
void CPatchManager::Import(const tinyxml2::XMLElement* element, int saveMode, PendingParameterModules& pending)
{
    // Export leaves out a channel of -1, so a missing attribute keeps the present channel.
    int channel = -1;
    if (element->QueryIntAttribute("MidiChannel", &channel) == tinyxml2::XML_SUCCESS)
        midiChannel_ = channel;
    if (saveMode == saveModeProjectFile)
    {
        programNames_.clear();
        if (const tinyxml2::XMLElement* names = element->FirstChildElement("ProgramNames"))
            for (const auto* entry = names->FirstChildElement("Name"); entry; entry = entry->NextSiblingElement("Name"))
            {
                int program = 0;
                entry->QueryIntAttribute("idx", &program);
                const char* text = entry->Attribute("text");
                // Names end up as items of list texts, where "=" and "," would split them: "Pad,
                // Warm=1" becomes "Pad Warm1".
                programNames_[program] = withoutListDelimiters(text ? utf8ToWide(text) : std::wstring());
            }
    }
    const tinyxml2::XMLElement* list = element->FirstChildElement("Parameters");
    if (!list)
        return;
    for (const auto* entry = list->FirstChildElement("param"); entry; entry = entry->NextSiblingElement("param"))
    {
        int type = 0;
        int moduleHandle = 0;
        entry->QueryIntAttribute("type", &type);
        entry->QueryIntAttribute("module", &moduleHandle);
        std::unique_ptr<PatchParameter_base> parameter = createPersistentObject<PatchParameter_base>(type);
        if (!parameter)
            continue; // a type this program does not know
        // Read before it joins: reading must not count as an edit of the document.
        parameter->importXml(entry, saveMode);
        parameter->setPatchManager(this);
        // 0 means no module. The bare pointer stays valid after the release below, since the
        // object itself does not move.
        if (moduleHandle != 0)
            pending.emplace_back(parameter.get(), moduleHandle);
        ListParameter(parameter.release());
    }
}

// Offers all parameters to exportDspXml without the filter that Export applies. The "Parameters"
// element is written even when it is empty.
void CPatchManager::ExportDspXml(TiXmlElement* parent, int mode)
{
    if (mode == 4)
        return;
    auto* element = new TiXmlElement("PatchManager");
    if (midiChannel_ != -1)
        element->SetAttribute("MidiChannel", midiChannel_);
    auto* list = new TiXmlElement("Parameters");
    element->LinkEndChild(list);
    // A copy, so that sorting leaves the manager's list as it was. Mode 5 orders by index and
    // name, the other modes by handle.
    std::vector<PatchParameter_base*> ordered = parameters_;
    if (mode == 5)
        std::stable_sort(ordered.begin(), ordered.end(), byIndexThenName);
    else
        ordered = byHandle(std::move(ordered));
    for (PatchParameter_base* parameter : ordered)
        parameter->exportDspXml(list, mode);
    parent->LinkEndChild(element);
}

// Selects the stateful, stored parameters of the container itself and of modules inside it at
// whatever depth. Both directions of the sub-preset use it, so they agree on what belongs.
std::vector<PatchParameter_base*> CPatchManager::ContainerParameters(CContainer* container) const
{
    std::vector<PatchParameter_base*> found;
    for (PatchParameter_base* parameter : parameters_)
    {
        if (!parameter->stateful.value || !parameter->keepsValues() || !parameter->module)
            continue;
        bool inside = parameter->module == container;
        // Climbs from the module towards the top and stops as soon as the container is met.
        for (CContainer* c = parameter->module->GetParent(); c && !inside; c = c->GetParent())
            inside = c == container;
        if (inside)
            found.push_back(parameter);
    }
    return found;
}

// Writes the values together with handle, name and data type, so that ImportModuleParameters can
// match by handle or by name and type.
void CPatchManager::ExportModuleParameters(TiXmlElement* element, CContainer* container)
{
    if (!element || !container)
        return;
    auto* list = new TiXmlElement("Parameters");
    element->LinkEndChild(list);
    for (PatchParameter_base* parameter : byHandle(ContainerParameters(container)))
    {
        auto* entry = new TiXmlElement("Parameter");
        entry->SetAttribute("Handle", parameter->GetHandle());
        entry->SetAttribute("Name", wideToUtf8(parameter->name));
        entry->SetAttribute("DataType", parameter->getFieldDatatype(FT_VALUE));
        const int32_t voices = parameter->getVoiceCount();
        // A single voice is written as one attribute; several voices become one "patch-list" each.
        if (voices == 1)
            entry->SetAttribute("val", parameter->getValueString(0, -1, -1));
        for (int32_t voice = 0; voices > 1 && voice < voices; ++voice)
        {
            auto* values = new TiXmlElement("patch-list");
            // Voice 0 goes without the attribute. Three voices give three lists, of which the
            // second and third carry Voice 1 and 2.
            if (voice > 0)
                values->SetAttribute("Voice", voice);
            auto* value = new TiXmlElement("s");
            value->LinkEndChild(new TiXmlText(parameter->getValueString(voice, -1, -1)));
            values->LinkEndChild(value);
            entry->LinkEndChild(values);
        }
        list->LinkEndChild(entry);
    }
}

// Matches by handle, or by name and data type when byHandle is false. Entries without a match are
// skipped. The flag hides the function byHandle within this method, so that function cannot be
// called by its plain name here.
void CPatchManager::ImportModuleParameters(const TiXmlElement* element, CContainer* container, bool byHandle)
{
    const TiXmlElement* list = element ? element->FirstChildElement("Parameters") : nullptr;
    if (!list || !container)
        return;
    std::vector<PatchParameter_base*> candidates = ContainerParameters(container);
    // Fixes which parameter wins when several share a name and type, since the search by name
    // takes the first match.
    std::stable_sort(candidates.begin(), candidates.end(), byNameDescending);

    for (const TiXmlElement* entry = list->FirstChildElement("Parameter"); entry;
         entry = entry->NextSiblingElement("Parameter"))
    {
        int handle = -1;
        int datatype = -1;
        entry->QueryIntAttribute("Handle", &handle);
        entry->QueryIntAttribute("DataType", &datatype);
        const char* nameText = entry->Attribute("Name");
        const std::wstring name = nameText ? utf8ToWide(nameText) : std::wstring();

        PatchParameter_base* target = nullptr;
        if (byHandle)
        {
            // Only the container's own stateful parameters: a handle must not reach a computed
            // host control that would run a command or change the program.
            PatchParameter_base* named = GetParameterByHandle(handle);
            // An unknown handle, or one from outside the container, is not among the candidates
            // and leaves the target null.
            if (std::find(candidates.begin(), candidates.end(), named) != candidates.end())
                target = named;
        }
        else
        {
            // Both must agree, so a parameter that kept its name but changed its type does not
            // receive text meant for the old type.
            for (PatchParameter_base* candidate : candidates)
                if (candidate->name == name && candidate->getFieldDatatype(FT_VALUE) == datatype)
                {
                    target = candidate;
                    break;
                }
        }
        if (!target)
            continue;
        const StoredValueLimits limits{target->getVoiceCount(), target->getProgramCount(), true};
        readStoredValues(entry, limits,
                         [target](int32_t voice, int32_t, int32_t, const std::string& text)
                         { target->setValueFromText(text, voice, -1); });
    }
}

// Fills the map from handle to identifier and data type. Entries already in the map for other
// handles stay.
void CPatchManager::MakeParameterEnumNames(std::map<int32_t, std::pair<std::string, int32_t>>& names) const
{
    std::set<std::string> taken;
    // Non-private parameters go first, so they get the plain identifiers. If a private parameter
    // shares the name "Cutoff", the public one becomes PARAM_CUTOFF and the private one
    // PARAM_CUTOFF_2.
    for (const bool privatePass : {false, true})
        for (PatchParameter_base* parameter : parameters_)
        {
            if (parameter->privateState.value != privatePass)
                continue;
            const int32_t hostControl = parameter->hostControl;
            if (parameter->name.empty() || !parameter->isRegular() || parameter->isPolyphonic || hostControl == 14 ||
                hostControl == 23 || hostControl == 24)
                continue;
            const std::string base = identifierOf(parameter->name);
            std::string identifier = base;
            // Tries "_2", "_3" and so on until one is free. Each candidate is checked against the
            // whole set, so it also avoids a parameter whose own name already ends in such a
            // number.
            for (int n = 2; taken.count(identifier); ++n)
                identifier = base + "_" + std::to_string(n);
            taken.insert(identifier);
            // The prefix also makes a name that starts with a digit a valid identifier.
            names[parameter->GetHandle()] = {"PARAM_" + identifier, parameter->getFieldDatatype(FT_VALUE)};
        }
}
