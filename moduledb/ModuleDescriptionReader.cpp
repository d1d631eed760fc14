/*
 * Turns a parsed "Plugin" element into the fields, parameters, pins and patch points of a module
 * record. The scanXml methods at the end are the way in: the base one runs a reader over the
 * element, and the derived one then adds its own flags and the graphics API. Within a read,
 * parameters come before the pin sections, because a pin bound to a parameter looks it up in the
 * record. Problems are reported through MessageSink and reading continues with a fallback value or
 * without the offending item.
 */
#include "moduledb/ModuleDescriptionReader.h"

#include "core/Datatypes.h"
#include "core/HostControls.h"
#include "core/NumberText.h"
#include "core/NumberUtils.h"
#include "core/StaticTables.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "moduledb/DescriptionAttributes.h"
#include "moduledb/MessageSink.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/Module_Info.h"
#include "moduledb/Module_Info3_base.h"
#include "moduledb/ParameterFieldDatatype.h"
#include "moduledb/PinFlags.h"
#include "moduledb/XmlPinRecord.h"

#include <tinyxml2.h>

#include <cstring>
#include <memory>
#include <optional>

namespace
{
// Only the exact lower-case word counts: "True", "1" and a missing attribute all give false.
bool isTrue(const tinyxml2::XMLElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value && std::strcmp(value, "true") == 0;
}

// Not the opposite of isTrue: a missing attribute satisfies neither, which lets callers leave a
// flag at its present value unless the description says otherwise.
bool isFalse(const tinyxml2::XMLElement* element, const char* name)
{
    const char* value = element->Attribute(name);
    return value && std::strcmp(value, "false") == 0;
}

// A missing attribute reaches utf8ToWide as null, so that function has to go on accepting null.
std::wstring wideAttribute(const tinyxml2::XMLElement* element, const char* name)
{
    return utf8ToWide(element->Attribute(name));
}

// Decimal only: "0x100" reads as 0, as the C library's base-10 reading gives.
int32_t intAttribute(const tinyxml2::XMLElement* element, const char* name, int32_t fallback)
{
    // The fallback covers only a missing attribute; one that is present but not a number gets
    // whatever cStrToInt returns.
    const char* value = element->Attribute(name);
    return value ? cStrToInt(value, 10) : fallback;
}

std::wstring number(int64_t value)
{
    return utf8ToWide(std::to_string(value));
}
} // namespace

// readPin passes every attribute of a pin through here and ORs the results, so names that are not
// in the table must give 0.
int32_t pinFlagAttributes(const char* name, const char* value)
{
    if (!name || !value || std::strcmp(value, "true") != 0)
        return 0;
    for (const auto& row : pinFlagAttributeTable)
        if (std::strcmp(name, row.name) == 0)
            return row.bit;
    return 0;
}

// Holds a reference to the record, which must outlive the reader. The file name is fetched once,
// for use in messages.
ModuleDescriptionReader::ModuleDescriptionReader(Module_Info& record) : record_(record), file_(record.getFilename()) {}

void ModuleDescriptionReader::error(const std::wstring& text) const
{
    MessageSink::show(text, messagetype::error);
}

void ModuleDescriptionReader::note(const std::wstring& text) const
{
    MessageSink::show(text, messagetype::note);
}

void ModuleDescriptionReader::pinError(int32_t pinId, const std::wstring& suffix) const
{
    error(L"ERROR. module XML file (" + file_ + L"): pin id " + number(pinId) + suffix);
}

void ModuleDescriptionReader::read(const tinyxml2::XMLElement* plugin)
{
    Module_Info& r = record_;
    r.id_ = wideAttribute(plugin, "id");
    // The placeholder is set before the name is read, so a record without id and name still shows
    // something in both.
    if (r.id_.empty())
        r.id_ = L"<!!!BLANK-ID!!!>";
    r.name_ = wideAttribute(plugin, "name");
    if (r.name_.empty())
        r.name_ = r.id_;
    r.category_ = wideAttribute(plugin, "category");
    r.helpUrl_ = wideAttribute(plugin, "helpUrl");

    const char* windowType = plugin->Attribute("windowType");
    if (windowType && *windowType)
        note(L"XML: 'windowType' obsolete. Use 'graphicsApi'");

    // The number replaces the record's flags, or leaves them when absent. The named attributes
    // after it can only add bits; a "false" there clears nothing.
    r.flags_ = intAttribute(plugin, "flags", r.flags_);
    if (isTrue(plugin, "polyphonicSource"))
        r.flags_ |= moduleflag::polyphonicSource | moduleflag::polyphonicSource2;
    if (isTrue(plugin, "alwaysExport"))
        r.flags_ |= moduleflag::alwaysExport;
    if (isTrue(plugin, "shellPlugin"))
        r.flags_ |= moduleflag::shellPlugin;

    // Must precede the sections: readPin takes the expected datatype from the parameter and
    // reports a parameter id it cannot find.
    if (const auto* parameters = plugin->FirstChildElement("Parameters"))
    {
        readParameters(parameters);
        r.parametersRead = true;
    }

    if (const auto* audio = plugin->FirstChildElement("Audio"))
    {
        // The mark is kept in the record, not in the reader. A second description may therefore
        // add a section the record still lacks, while a repeated one is reported and its pins are
        // left unread.
        if (r.hasAudioSection)
        {
            error(L"Module FOUND TWICE!, only one loaded\n" + file_);
        }
        else
        {
            r.latency_ = intAttribute(audio, "latency", r.latency_);
            r.hasAudioSection = true;
            readSection(audio, audioSection);
        }
    }
    if (const auto* gui = plugin->FirstChildElement("GUI"))
    {
        if (r.hasGuiSection)
        {
            error(L"Module FOUND TWICE!, only one loaded\n" + file_);
        }
        else
        {
            r.hasGuiSection = true;
            // Shown on the panel by default once there is a GUI section; only an explicit
            // DisplayOnPanel="false" takes the bit away again.
            r.flags_ |= moduleflag::showOnPanel;
            readSection(gui, guiSection);
            if (isFalse(gui, "DisplayOnPanel"))
                r.flags_ &= ~moduleflag::showOnPanel;
            if (isFalse(gui, "DisplayOnStructure"))
                r.flags_ &= ~moduleflag::showOnStructure;
        }
    }
    // Has no found-twice check of its own; repeated pin ids are caught one by one in readPin.
    if (const auto* controller = plugin->FirstChildElement("Controller"))
        readSection(controller, controllerSection);

    if (r.hasGuiSection)
        r.guiPinsKnown = true;
    // Tests the record, so an Audio section from an earlier read counts too. Coming after the GUI
    // section, it sets showOnStructure even where DisplayOnStructure="false" has just cleared it.
    if (r.hasAudioSection)
    {
        r.hasDsp = true;
        r.flags_ |= moduleflag::showOnStructure;
    }

    if (const auto* patchPoints = plugin->FirstChildElement("PatchPoints"))
        readPatchPoints(patchPoints);
}

void ModuleDescriptionReader::readParameters(const tinyxml2::XMLElement* parameters)
{
    for (const auto* element = parameters->FirstChildElement("Parameter"); element;
         element = element->NextSiblingElement("Parameter"))
    {
        auto parameter = std::make_unique<ParameterDescription>();
        // Parameters get no running number: each one without an id reads as 0, and the second of
        // them is rejected as used twice.
        parameter->id = intAttribute(element, "id", 0);
        parameter->name = wideAttribute(element, "name");
        const char* metadata = element->Attribute("metadata");
        const char* minimum = element->Attribute("min");
        const char* maximum = element->Attribute("max");
        // Explicit metadata wins over min and max. Otherwise a single limit is completed with 0 or
        // 10: max="5" alone gives "0,5" and min="2" alone gives "2,10".
        if (metadata)
            parameter->metadata = utf8ToWide(metadata);
        else if (minimum || maximum)
            parameter->metadata = utf8ToWide(minimum ? minimum : "0") + L"," + utf8ToWide(maximum ? maximum : "10");
        parameter->defaultText = wideAttribute(element, "default");

        const char* automation = element->Attribute("automation");
        int kind = -1;
        if (!automation || !*automation)
        {
            parameter->automation = -1;
        }
        else if (parseAutomationName(automation, kind))
        {
            // The automation kind sits in the top byte, so a kind of 2 is stored as 0x02000000.
            // Shifting as unsigned avoids signed overflow for large kinds.
            parameter->automation = static_cast<int32_t>(static_cast<uint32_t>(kind) << 24);
        }
        else
        {
            error(L"err. module XML file (" + file_ + L"): pin id " + number(parameter->id) +
                  L" unknown automation type.");
            parameter->automation = static_cast<int32_t>(0xFF000000u); // top byte: no automation
        }

        const char* datatypeText = emptyIfNull(element->Attribute("datatype"));
        PinDatatype datatype = DT_FLOAT;
        // Parameters cannot be of class type, so that name is refused like an unknown one. The
        // parameter is still added, with the datatype it was constructed with.
        if (parseDatatypeName(datatypeText, datatype) && datatype != DT_CLASS)
        {
            // readPin makes the same change for SDK version 3; the two must agree or bound text
            // pins would be reported as mismatched.
            parameter->datatype = (datatype == DT_TEXT && record_.getSdkVersion() == 3) ? DT_STRING_UTF8 : datatype;
        }
        else
        {
            error(L"err. module XML file (" + file_ + L"): parameter id " + number(parameter->id) +
                  L" unknown datatype '" + utf8ToWide(datatypeText) +
                  L"'. Valid [float, int ,string, blob, midi ,bool ,enum ,double]");
        }

        for (const auto& flag : parameterFlagAttributeTable)
            if (isTrue(element, flag.name))
                parameter->flags |= flag.bit;
        // Runs after the loop, so an explicit "false" has the last word on this bit.
        if (isFalse(element, "persistant"))
            parameter->flags &= ~paramflag::persistent;

        if ((parameter->flags & paramflag::isPolyphonic) && !(parameter->flags & paramflag::ignorePatchChange))
            error(L"err. '" + record_.name_ + L"' module XML file: pin id " + number(parameter->id) +
                  L" - Polyphonic parameters need ignorePatchChange=true");

        // Copied first because the parameter has been moved away by the time the message needs its
        // id.
        const int32_t id = parameter->id;
        if (!record_.insertParameter(std::move(parameter)))
            error(L"err. module XML file: parameter id " + number(id) + L" used twice.");
    }
}

// Walks the children in document order. A pin without an id gets the previous pin's id plus one:
// no id, id="7", no id gives 0, 7, 8. A Group is read by recursion with its own counter from 0 and
// does not advance the outer one.
void ModuleDescriptionReader::readSection(const tinyxml2::XMLElement* section, SectionKind kind)
{
    int32_t counter = 0;
    for (const auto* child = section->FirstChildElement(); child; child = child->NextSiblingElement())
    {
        if (std::strcmp(child->Name(), "Pin") == 0)
            counter = readPin(child, kind, counter) + 1;
        else if (std::strcmp(child->Name(), "Group") == 0)
            readSection(child, kind);
    }
}

// Returns the id the pin used, even when the pin is rejected as a duplicate, so that readSection
// can number the next one from it.
int32_t ModuleDescriptionReader::readPin(const tinyxml2::XMLElement* element, SectionKind kind, int32_t defaultId)
{
    const int sdkVersion = record_.getSdkVersion();
    XmlPinRecord pin;
    // Controller pins are marked as GUI pins too; only the Audio section goes without the bit.
    pin.flags = kind == audioSection ? 0 : pinflag::guiPin;
    const int32_t pinId = intAttribute(element, "id", defaultId);

    pin.name = wideAttribute(element, "name");
    pin.defaultText = wideAttribute(element, "default");
    const char* direction = element->Attribute("direction");
    if (direction && std::strcmp(direction, "out") == 0)
    {
        pin.direction = DR_OUT;
        // Settable outputs carry their default; the writer writes it.
        if (!pin.defaultText.empty() && !isTrue(element, "settableOutput"))
            note(L"module data: default not supported on output pin");
    }

    for (const auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next())
        pin.flags |= pinFlagAttributes(attribute->Name(), attribute->Value());

    if (element->Attribute("isParameter"))
        note(L"'isParameter' not allowed in pin XML");
    const char* automation = element->Attribute("automation");
    if (automation && *automation)
        note(L"'automation' not allowed in pin XML");

    const char* parameterIdText = element->Attribute("parameterId");
    // Bound means the attribute has text, not that the id is above zero: parameterId="0" is a
    // valid binding.
    const bool parameterBound = parameterIdText && *parameterIdText;
    int32_t parameterId = -1;
    if (parameterBound)
    {
        parameterId = cStrToInt(parameterIdText, 10);
        pin.flags |= pinflag::parameterBound | pinflag::isPrivate;
    }
    pin.hostControlName = wideAttribute(element, "hostConnect");

    int32_t parameterField = 0;
    // The datatype the binding calls for. It stays empty for unbound pins, unknown host controls
    // and undefined parameters, and then no comparison is made.
    std::optional<int> expected;
    if (!pin.hostControlName.empty() || parameterBound)
    {
        const char* fieldText = emptyIfNull(element->Attribute("parameterField"));
        // The field may be given as a number or a name; a leading digit decides which. An unknown
        // name is reported and falls back to field 0.
        if (*fieldText >= '0' && *fieldText <= '9')
        {
            parameterField = cStrToInt(fieldText, 10);
        }
        else if (!parseParameterFieldName(fieldText, parameterField))
        {
            pinError(pinId, L" unknown Parameter Field ID.");
            parameterField = 0;
        }

        // parameterId takes precedence: when hostConnect is present as well, its name is stored
        // but the host control is neither looked up nor flagged.
        if (!parameterBound)
        {
            pin.flags |= pinflag::hostControlBound | pinflag::isPrivate;
            const int32_t hostControl = hostControlFromName(pin.hostControlName);
            if (hostControl < 0)
            {
                error(L"ERROR. module XML: '" + pin.hostControlName + L"' unknown HOST CONTROL.");
            }
            else
            {
                // Output pins may connect only to host controls 25 to 48, both included. Others
                // are reported, but the pin keeps its connection.
                if (pin.direction == DR_OUT && (hostControl < 25 || hostControl > 48))
                    pinError(pinId, L" hostConnect pin wrong direction. Expected: direction=\"in\"");
                expected = hostControlDatatype(hostControl);
            }
        }
        else
        {
            pin.flags |= pinflag::parameterBound | pinflag::isPrivate;
            if (const ParameterDescription* parameter = record_.getParameter(parameterId))
            {
                const int fieldType = GetParameterFieldDatatype(parameterField);
                // A field type of -1 means the field has no fixed type and follows the parameter's
                // own.
                expected = fieldType == -1 ? parameter->datatype : fieldType;
            }
        }
        // From SDK version 2 on, enum values are expected on int pins, so an int pin bound to an
        // enum parameter matches.
        if (expected && *expected == DT_ENUM && sdkVersion >= 2)
            expected = DT_INT;
    }

    const char* datatypeText = element->Attribute("datatype");
    if (!datatypeText)
    {
        // With no datatype given, the pin adopts the one its binding expects; an unbound pin keeps
        // the record's default.
        if (expected)
            pin.datatype = static_cast<uint8_t>(*expected);
    }
    else
    {
        PinDatatype datatype = DT_FSAMPLE;
        if (parseDatatypeName(datatypeText, datatype))
            pin.datatype = datatype;
        else
            error(L"err. module XML file (" + file_ + L"): parameter id " + number(pinId) + L" unknown datatype '" +
                  utf8ToWide(datatypeText) + L"'. Valid [float, int ,string, blob, midi ,bool ,enum ,double]");

        const char* rate = element->Attribute("rate");
        if (rate && std::strcmp(rate, "audio") == 0)
        {
            // Audio rate turns a float pin into a sample pin and multiplies its default by 10, so
            // 0.5 becomes 5. An empty default stays empty. Other datatypes are reported and left
            // unchanged.
            if (pin.datatype == DT_FLOAT)
            {
                pin.datatype = DT_FSAMPLE;
                if (!pin.defaultText.empty())
                    pin.defaultText = doubleToWString(wstringToFloat(pin.defaultText) * 10.0f);
            }
            else
            {
                pinError(pinId, L" audio-rate not supported.");
            }
        }
        // The class name is whatever follows the first six characters of the datatype text; the
        // length test ensures something is left after them.
        if (pin.datatype == DT_CLASS && std::strlen(datatypeText) > 6)
            pin.className = datatypeText + 6;
        if (pin.datatype == DT_TEXT && sdkVersion == 3)
            pin.datatype = DT_STRING_UTF8;

        // Compared only for field 0 and after the conversions above, so both sides are in final
        // form. A sample pin may stand in for an expected float. A mismatch is only reported; the
        // pin is still added.
        if (expected && parameterField == 0 && pin.datatype != *expected &&
            !(*expected == DT_FLOAT && pin.datatype == DT_FSAMPLE))
        {
            error(L"ERROR. module XML file '" + record_.id_ + L"' (" + file_ + L") : pin id " + number(pinId) +
                  L" different datatype to parameter : " + number(pin.datatype) + L" Expected : " + number(*expected));
        }
    }

    pin.metadata = wideAttribute(element, "metadata");
    pin.notes = wideAttribute(element, "notes");

    // Each kind of section has its own map, so an Audio pin and a GUI pin may share an id.
    Module_Info::PinMap& target = kind == audioSection ? record_.dspPins_
                                  : kind == guiSection ? record_.guiPins_
                                                       : record_.controllerPins_;
    // The first pin with an id stays; the later one is dropped before an object is created for it.
    if (target.count(pinId))
    {
        pinError(pinId, L" used twice.");
        return pinId;
    }

    auto description = createInterfaceObjectFromXml(pinId, pin);
    description->setParameterId(parameterBound ? parameterId : -1);
    description->setParameterField(parameterField);
    if (parameterBound)
    {
        // These checks only report: the pin is added below whatever they find. Controller pins
        // count as GUI pins here, so they may name a parameter field and Audio pins may not.
        const bool guiPin = kind != audioSection;
        if (guiPin && pin.direction == DR_OUT && record_.id_ != L"Slider" && record_.id_ != L"List Entry" &&
            record_.id_ != L"Text Entry" && record_.category_ != L"Debug")
            pinError(pinId, L" Can't have isParameter on output Gui Pin");
        if (!guiPin && parameterField != 0)
            pinError(pinId, L" parameterField not supported on Audio (DSP) pins.");
        if (!record_.getParameter(parameterId))
            pinError(pinId, L" parameter: " + number(parameterId) + L" not defined");
        if (pin.flags & pinflag::autoDuplicate)
            pinError(pinId, L"  - can't have both 'autoDuplicate' and 'parameterId'");
    }
    target.emplace(pinId, std::move(description));
    return pinId;
}

void ModuleDescriptionReader::readPatchPoints(const tinyxml2::XMLElement* patchPoints)
{
    for (const auto* element = patchPoints->FirstChildElement("PatchPoint"); element;
         element = element->NextSiblingElement("PatchPoint"))
    {
        PatchPointInfo point;
        point.pinId = intAttribute(element, "pinId", 0);
        const char* center = emptyIfNull(element->Attribute("center"));
        // Splits "12,34" into x 12 and y 34; the temporary string ends the first number at the
        // comma. Without a comma both coordinates keep their initial values, and the point is
        // added all the same.
        if (const char* comma = std::strchr(center, ','))
        {
            point.centerX = cStrToInt(std::string(center, comma).c_str(), 10);
            point.centerY = cStrToInt(comma + 1, 10);
        }
        point.radius = intAttribute(element, "radius", 0);
        record_.addPatchPoint(point);
    }
}

void Module_Info::scanXml(const tinyxml2::XMLElement* plugin)
{
    // The reader lasts for this one call; whatever must survive between descriptions is kept in
    // the record.
    ModuleDescriptionReader(*this).read(plugin);
}

void Module_Info3_base::scanXml(const tinyxml2::XMLElement* plugin)
{
    // The common part is read first; the flag attributes after it can only add bits to dspFlags_.
    Module_Info::scanXml(plugin);
    for (const auto& row : sdkFlagAttributeTable)
        if (isTrue(plugin, row.name))
            dspFlags_ |= row.bitsRead;

    const auto* gui = plugin->FirstChildElement("GUI");
    // Without a GUI element graphicsApi_ is left alone, even if the Plugin element names an API.
    if (!gui)
        return;
    // The GUI element's own attribute wins and the Plugin element's is the fallback. An
    // unrecognised name is reported and leaves graphicsApi_ as it was.
    const char* api = emptyIfNull(gui->Attribute("graphicsApi"));
    if (!*api)
        api = emptyIfNull(plugin->Attribute("graphicsApi"));
    if (const auto code = graphicsApiFromName(api))
        graphicsApi_ = *code;
    else
        MessageSink::show(L"module XML - 'graphicsApi' invalid. Legal: {none, composited, HWND, GmpiGui, "
                          L"WPF-internal}\n" +
                              getFilename(),
                          messagetype::error);
}
