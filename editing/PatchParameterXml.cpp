// The XML forms of one parameter: the project file's "param" element (tinyxml2), its reader, and
// the engine description's "Parameter" element (TinyXML-1).

#include "editing/PatchParameterXml.h"

#include "core/ParameterFieldType.h"
#include "core/RawValue.h"
#include "core/TextEncoding.h"
#include "document/CUG.h"
#include "document/SerialisationContext.h"
#include "editing/PatchParameter_base.h"
#include "editing/StoredValues.h"

#include <algorithm>
#include <cstring>
#include <tinyxml.h>
#include <tinyxml2.h>
#include <type_traits>

namespace
{
// Saves a parameter to the project file and reads it back with tinyxml2, and describes it to the
// engine with TinyXML-1. For the project file, attributes at their default are left out and
// importXml puts the same default back, so a default changed on one side must change on the other.
// Metadata goes through one overload per metadata type there, while the engine form reads it
// through the field functions. Stored values are written and read only for stateful parameters,
// and reading needs the value stores to be built first.
constexpr int hostProgramName = 4;

// Assigning the fallback on every failure, missing or unparsable, matters because tinyxml2 leaves
// the target untouched then. importXml reuses one flag for several attributes and would otherwise
// carry the last result over.
template <class T> void readAttribute(const tinyxml2::XMLElement* element, const char* name, T& value, T fallback)
{
    if (element->QueryAttribute(name, &value) != tinyxml2::XML_SUCCESS)
        value = fallback;
}

// Attribute gives null for a missing attribute, so absent and empty both read as an empty string.
std::wstring utf8Attribute(const tinyxml2::XMLElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    return text ? utf8ToWide(text) : std::wstring();
}

// Each end is compared on its own: a range of 0 to 127 writes only RangeMaximum, and -1 to 10
// writes only RangeMinimum.
template <class T> void exportRange(tinyxml2::XMLElement* element, const MetaData_ranged<T>& range)
{
    if (range.minimum != 0)
        element->SetAttribute("RangeMinimum", range.minimum);
    if (range.maximum != 10)
        element->SetAttribute("RangeMaximum", range.maximum);
}

template <class T> void importRange(const tinyxml2::XMLElement* element, MetaData_ranged<T>& range)
{
    range.maximum = 10;
    T value{};
    if (element->QueryAttribute("RangeMinimum", &value) == tinyxml2::XML_SUCCESS)
        range.minimum = value;
    if (element->QueryAttribute("RangeMaximum", &value) == tinyxml2::XML_SUCCESS)
        range.maximum = value;
}

// The size must match T exactly; null data or another length gives T's zero. memcpy is used
// because the bytes carry no alignment promise.
template <class T> T valueAt(const FieldData& d)
{
    T value{};
    if (d.data && d.size == static_cast<int32_t>(sizeof(T)))
        std::memcpy(&value, d.data, sizeof(T));
    return value;
}

// Floats as TinyXML writes doubles, ints as ints; the defaults (0 and 10) are left out.
template <class T> void exportDspRange(TiXmlElement* element, T minimum, T maximum)
{
    auto write = [element](const char* name, T value)
    {
        // A float needs its own call: TinyXML's SetAttribute takes an int, so 0.5 would be written
        // as 0. The compile-time branch keeps each type on its own path.
        if constexpr (std::is_same_v<T, float>)
            element->SetDoubleAttribute(name, value);
        else
            element->SetAttribute(name, value);
    };
    if (minimum != 0)
        write("RangeMinimum", minimum);
    if (maximum != 10)
        write("RangeMaximum", maximum);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Metadata attributes of the project file

void exportMetaDataAttributes(tinyxml2::XMLElement*, const MetaData_none&) {}

void exportMetaDataAttributes(tinyxml2::XMLElement* element, const MetaData_enum& metadata)
{
    if (!metadata.enumList.empty())
        element->SetAttribute("MetaData", wideToUtf8(metadata.enumList).c_str());
}

void exportMetaDataAttributes(tinyxml2::XMLElement* element, const MetaData_filename& metadata)
{
    if (!metadata.extension.empty())
        element->SetAttribute("MetaData", wideToUtf8(metadata.extension).c_str());
}

// This extension is already held as bytes, so it is written without the wide to UTF-8 conversion
// the other overloads need.
void exportMetaDataAttributes(tinyxml2::XMLElement* element, const MetaData_filename8& metadata)
{
    if (!metadata.extension.empty())
        element->SetAttribute("MetaData", metadata.extension.c_str());
}

void exportMetaDataAttributes(tinyxml2::XMLElement* element, const MetaData_ranged<float>& metadata)
{
    exportRange(element, metadata);
}

void exportMetaDataAttributes(tinyxml2::XMLElement* element, const MetaData_int& metadata)
{
    exportRange(element, metadata);
}

void importMetaDataAttributes(const tinyxml2::XMLElement*, MetaData_none&) {}

void importMetaDataAttributes(const tinyxml2::XMLElement* element, MetaData_enum& metadata)
{
    metadata.enumList = utf8Attribute(element, "MetaData");
}

void importMetaDataAttributes(const tinyxml2::XMLElement* element, MetaData_filename& metadata)
{
    metadata.extension = utf8Attribute(element, "MetaData");
}

void importMetaDataAttributes(const tinyxml2::XMLElement* element, MetaData_filename8& metadata)
{
    // A missing attribute comes back as null, which must not be assigned to a std::string.
    const char* text = element->Attribute("MetaData");
    metadata.extension = text ? text : "";
}

void importMetaDataAttributes(const tinyxml2::XMLElement* element, MetaData_ranged<float>& metadata)
{
    importRange(element, metadata);
}

void importMetaDataAttributes(const tinyxml2::XMLElement* element, MetaData_int& metadata)
{
    importRange(element, metadata);
}

// ---------------------------------------------------------------------------------------------
// "param"

tinyxml2::XMLElement* PatchParameter_base::exportXml(tinyxml2::XMLElement* parent, int /*mode*/)
{
    // A host-controlled parameter is saved only while it is both stateful and in use; others pass
    // here whatever their state. Callers must expect null when nothing is written.
    if (hostControl != -1 && !(stateful.value && inUse))
        return nullptr;
    if (doccontext::clipboardMode && !isModuleIncludedInCopy())
        return nullptr;

    // The new element is attached to the parent at once and the document owns it, so every reason
    // to refuse has to be tested before this point or an empty "param" would stay behind.
    tinyxml2::XMLElement* e = parent->InsertNewChildElement("param");
    e->SetAttribute("type", getTypeId());
    if (GetHandle() != 0)
        e->SetAttribute("handle", GetHandle());
    if (!name.empty())
        e->SetAttribute("shortName", wideToUtf8(name).c_str());
    if (ignoreProgramChange.value)
        e->SetAttribute("ignorePC", true);
    if (automation != -1)
        e->SetAttribute("automation", automation);
    if (!sysex.empty())
        e->SetAttribute("sysex", wideToUtf8(sysex).c_str());
    if (privateState.value)
        e->SetAttribute("private", true);
    if (vstParameterNumber != -1)
        e->SetAttribute("vstParameterNumber", vstParameterNumber);
    // The reader assumes true here, so it is the false case that is written, the reverse of the
    // other flags.
    if (!stateful.value)
        e->SetAttribute("stateful", false);
    if (vstDisplayType != 0)
        e->SetAttribute("vstDisplayType", vstDisplayType);
    if (vstDisplayMin != 0.0f)
        e->SetAttribute("vstDisplayMin", vstDisplayMin);
    if (vstDisplayMax != 0.0f)
        e->SetAttribute("vstDisplayMax", vstDisplayMax);
    if (isPolyphonic)
        e->SetAttribute("isPolyphonic", true);
    if (isPolyphonicGate)
        e->SetAttribute("isPolyphonicGate", true);
    if (!hint.empty())
        e->SetAttribute("hint", hint.c_str());
    // importXml does not read the module handle back, nor the type written above.
    if (module && module->GetHandle() != -1)
        e->SetAttribute("module", module->GetHandle());
    // Either the module's parameter id or the host control is written, not both; -1 means unset
    // for each.
    if (hostControl == -1)
    {
        if (moduleParamId != -1)
            e->SetAttribute("moduleParamId", moduleParamId);
    }
    else
    {
        e->SetAttribute("hostControl", hostControl);
    }
    exportMetaDataXml(e);
    // The same condition guards the reading side, so a parameter that is not stateful comes back
    // with its default values.
    if (stateful.value)
        writeStoredValues(e, *this);
    return e;
}

// The plain attributes come first because the stores built further down depend on ignorePC and
// stateful.
void PatchParameter_base::importXml(const tinyxml2::XMLElement* e, int /*mode*/)
{
    int32_t handle = 0;
    readAttribute(e, "handle", handle, 0);
    SetHandle(handle);
    name = utf8Attribute(e, "shortName");
    bool flag = false;
    readAttribute(e, "ignorePC", flag, false);
    // The observer on this state resizes existing stores; with none built yet, updateProgramCount
    // returns without doing anything.
    ignoreProgramChange.set(flag);
    readAttribute(e, "automation", automation, -1);
    sysex = utf8Attribute(e, "sysex");
    readAttribute(e, "private", flag, false);
    privateState.set(flag);
    readAttribute(e, "vstParameterNumber", vstParameterNumber, -1);
    readAttribute(e, "stateful", flag, true);
    stateful.set(flag);
    readAttribute(e, "vstDisplayType", vstDisplayType, 0);
    readAttribute(e, "vstDisplayMin", vstDisplayMin, 0.0f);
    readAttribute(e, "vstDisplayMax", vstDisplayMax, 0.0f);
    readAttribute(e, "isPolyphonic", isPolyphonic, false);
    readAttribute(e, "isPolyphonicGate", isPolyphonicGate, false);
    const char* hintText = e->Attribute("hint");
    hint = hintText ? hintText : "";
    int32_t id = 0;
    // Unlike the attributes above, an absent id leaves the member as it was instead of resetting
    // it.
    if (e->QueryIntAttribute("moduleParamId", &id) == tinyxml2::XML_SUCCESS)
        moduleParamId = id;
    readAttribute(e, "hostControl", hostControl, -1);
    // A stored host control read back counts as in use, so a later save keeps it.
    if (hostControl != -1 && stateful.value)
        inUse = true;

    if (keepsValues())
    {
        // Every program and voice holds the default first; the file's values go on top.
        createValueStores(true, ignoreProgramChange.value ? 1 : programCount);
        if (stateful.value)
        {
            const int32_t datatype = getValueDatatype();
            // The program count is taken from the stores just built, so this has to follow
            // createValueStores; before that it would be 0. With ignorePC set, the limit is one
            // program.
            const StoredValueLimits limits{getVoiceCount(), getProgramCount(), false};
            readStoredValues(e, limits,
                             [this, datatype](int32_t voice, int32_t program, int32_t count, const std::string& text)
                             {
                                 // The text is converted once and written to a run of programs:
                                 // program 3 with count 4 fills 3, 4, 5 and 6. Voice and program
                                 // must lie within the limits above, as store returns null for an
                                 // unknown voice. Writing straight to the store, not through
                                 // setField, keeps loading from telling observers or marking the
                                 // document modified.
                                 const std::string raw = textToRawValue(datatype, std::string_view(text));
                                 PatchStorageBase* s = store(voice);
                                 for (int32_t p = program; p < program + count; ++p)
                                     s->SetValueRaw(raw.data(), static_cast<int32_t>(raw.size()), p);
                             });
        }
    }
    importMetaDataXml(e);
}

// ---------------------------------------------------------------------------------------------
// "Parameter" of the engine description

void PatchParameter_base::exportDspMetaData(TiXmlElement* element) const
{
    const int32_t datatype = getValueDatatype();
    if (datatype == 1 || datatype == 12)
    {
        // For datatype 1 the extension is UTF-16 and is converted; for 12 it is already bytes. A
        // field that cannot be read gives an empty string, and the attribute is left out.
        const std::string extension = getFieldBytes(FT_FILE_EXTENSION, 0, -1);
        const std::string text = datatype == 1 ? wideToUtf8(fromUtf16Bytes(extension)) : extension;
        if (!text.empty())
            element->SetAttribute("MetaData", text.c_str());
    }
    else if (datatype == 8 && getFieldDatatype(FT_ENUM_LIST) == 1)
    {
        // Datatype 8 covers both lists and plain integers. The base class reports -1 as the
        // datatype of FT_ENUM_LIST, so a type without a list falls through to the range branch
        // below.
        const std::string list = wideToUtf8(fromUtf16Bytes(getFieldBytes(FT_ENUM_LIST, 0, -1)));
        if (!list.empty())
            element->SetAttribute("MetaData", list.c_str());
    }
    // Each field's bytes are taken before the next read replaces them.
    else if (datatype == 6)
        exportDspRange(element, valueAt<float>(readField(FT_RANGE_MINIMUM, 0, -1)),
                       valueAt<float>(readField(FT_RANGE_MAXIMUM, 0, -1)));
    else if (datatype == 8)
        exportDspRange(element, valueAt<int32_t>(readField(FT_RANGE_MINIMUM, 0, -1)),
                       valueAt<int32_t>(readField(FT_RANGE_MAXIMUM, 0, -1)));
}

void PatchParameter_base::exportDspXml(TiXmlElement* parent, int mode)
{
    if (!isRegular())
        return;
    // Mode 0 takes the current program and modes 1 and 5 take program 0. Other modes run from 0 to
    // the last program, or stay at 0 when program changes are ignored.
    int32_t first = 0;
    int32_t last = 0;
    if (mode == 0)
        first = last = getCurrentProgram();
    else if (mode != 1 && mode != 5)
        last = isIgnoringProgramChange() ? 0 : programCount - 1;

    // The element belongs to nobody until LinkEndChild hands it to the parent at the end, so a
    // return added in between would leak it.
    auto* e = new TiXmlElement("Parameter");
    if (mode != 5)
        e->SetAttribute("DataType", getDspTypeId());
    e->SetAttribute("Handle", GetHandle());
    if (isPolyphonic)
    {
        e->SetAttribute("isPolyphonic", 1);
        if (isPolyphonicGate)
            e->SetAttribute("isPolyphonicGate", 1);
    }
    if (module)
        e->SetAttribute("Module", module->GetHandle());
    // Here 0 is the id left out, while the project file leaves out -1.
    if (hostControl == -1 && moduleParamId != 0)
        e->SetAttribute("ModuleParamId", moduleParamId);
    if (sdk2BackwardCompatibility)
        e->SetAttribute("Sdk2BackwardCompatibility", 1);
    if (getVoiceCount() > 1)
        e->SetAttribute("VoiceCount", getVoiceCount());
    if (first != last)
        e->SetAttribute("PatchCount", last - first);
    if (automation != -1)
    {
        e->SetAttribute("MIDI", automation);
        if (!sysex.empty())
            e->SetAttribute("MIDI_SYSEX", wideToUtf8(sysex).c_str());
    }
    if (vstParameterNumber != -1)
        e->SetAttribute("Index", vstParameterNumber);
    if (hostControl != -1)
        e->SetAttribute("HostControl", hostControl);
    if (isIgnoringProgramChange())
        e->SetAttribute("ignoreProgramChange", 1);
    // A parameter without a host number is marked private too, even when its own private state is
    // off.
    if (privateState.value || vstParameterNumber < 0)
        e->SetAttribute("Private", 1);
    if (!stateful.value && hostControl != hostProgramName)
        e->SetAttribute("persistant", 0);
    if (!hint.empty())
        e->SetAttribute("hint", hint.c_str());
    // Mode 5 carries the name, and the datatype as ValueType in place of DataType; a missing
    // ValueType stands for 6.
    if (mode == 5)
    {
        e->SetAttribute("Name", wideToUtf8(name).c_str());
        if (getValueDatatype() != 6)
            e->SetAttribute("ValueType", getValueDatatype());
    }
    if ((mode == 0 || mode == 1 || mode == 5) && isExportable())
        exportDspMetaData(e);
    if (getValueDatatype() == 8 && mode != 5)
        e->SetAttribute("WavesParamType", 1);

    // Mode 0 lists values even for parameters that are not stateful; polyphonic ones get no list
    // in any mode.
    if ((stateful.value || hostControl == hostProgramName || mode == 0) && !isPolyphonic)
    {
        auto* list = new TiXmlElement("patch-list");
        const int32_t voices = std::max(getVoiceCount(), 1);
        for (int32_t voice = 0; voice < voices; ++voice)
        {
            auto* s = new TiXmlElement("s");
            const std::string text = getValueString(voice, first, -1);
            // The "s" element is linked even when its text is empty, so its position in the list
            // still gives the voice.
            if (!text.empty())
                s->LinkEndChild(new TiXmlText(text.c_str()));
            list->LinkEndChild(s);
        }
        e->LinkEndChild(list);
    }
    parent->LinkEndChild(e);
}
