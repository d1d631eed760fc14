/*
 * Turns registry records into "PluginList" XML. The public functions settle which types go in and
 * pass the form down; one loop over the registry then has each chosen record append its own
 * "Plugin" element, and the record has its pins append theirs to an Audio, GUI or Controller
 * group. Many attributes are left out where they would state the usual case, so a missing
 * attribute carries meaning too. The current serialisation mode also shapes the result: it can
 * widen the list, and it decides whether library paths are written.
 */
#include "moduledb/PluginListWriter.h"

#include "core/Datatypes.h"
#include "core/HostControls.h"
#include "core/NumberText.h"
#include "core/NumberUtils.h"
#include "core/TextEncoding.h"
#include "moduledb/DescriptionAttributes.h"
#include "moduledb/GraphicsApi.h"
#include "moduledb/LegacyTables.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info3.h"
#include "moduledb/PinFlags.h"
#include "moduledb/SerialisationMode.h"

#include <tinyxml2.h>

#include <string>

namespace
{
tinyxml2::XMLElement* appendElement(tinyxml2::XMLElement* parent, const char* name)
{
    // A tinyxml2 node can be inserted only into the document that created it, so the element comes
    // from the parent's own document.
    auto* element = parent->GetDocument()->NewElement(name);
    parent->InsertEndChild(element);
    return element;
}

void setText(tinyxml2::XMLElement* element, const char* name, const std::wstring& text)
{
    element->SetAttribute(name, wideToUtf8(text).c_str());
}

void writeParameterField(tinyxml2::XMLElement* pin, int form, int32_t field)
{
    // Form 1, the export list, skips the name lookup and so gets the number for every field.
    const std::string name = form == 1 ? std::string() : parameterFieldNameOf(field);
    // Fields without a name are written as numbers, which the reader takes too.
    if (name.empty())
        pin->SetAttribute("parameterField", field);
    else
        pin->SetAttribute("parameterField", name.c_str());
}

std::wstring fileNameOf(const std::wstring& path)
{
    const auto separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

void writeParameter(tinyxml2::XMLElement* list, const ParameterDescription& parameter)
{
    auto* element = appendElement(list, "Parameter");
    element->SetAttribute("id", parameter.id);
    element->SetAttribute("datatype", datatypeNameOf(parameter.datatype).c_str());
    setText(element, "name", parameter.name);
    if (!parameter.metadata.empty())
        setText(element, "metadata", parameter.metadata);
    if (!parameter.defaultText.empty())
        setText(element, "default", parameter.defaultText);
    // The top byte holds the kind: 0x02000000 gives 2, and -1 gives 0xFF. A kind that has no name
    // in the table is left out without notice.
    const auto kind = static_cast<int>((static_cast<uint32_t>(parameter.automation) >> 24) & 0xFF);
    if (kind != 0xFF) // top byte 0xFF: not automated
    {
        const std::string name = automationNameOf(kind);
        if (!name.empty())
            element->SetAttribute("automation", name.c_str());
    }
    for (const auto& flag : parameterFlagAttributeTable)
        if (parameter.flags & flag.bit)
            element->SetAttribute(flag.name, "true");
    // Written only when the bit is clear, the reverse of the flags above, so a missing attribute
    // means persistent.
    if (!(parameter.flags & paramflag::persistent))
        element->SetAttribute("persistant", "false");
}

void writeModules(tinyxml2::XMLElement* parent, int form, const ModuleRegistry& registry, bool allAvailable)
{
    auto* list = appendElement(parent, "PluginList");
    // A type in use is written even when it is unavailable, so a placeholder for a missing module
    // keeps its description.
    for (const auto& [id, record] : registry.modules())
        if (record->isInUse() || (allAvailable && record->isAvailable()))
            record->writePluginXml(list, form);
}
} // namespace

// The counter is the id a reader would expect next, and the caller adds one after each pin. With
// ids 0, 1, 5, 6 only the third pin gets an "id": the counter moves from 2 to 5, and 6 then
// matches again.
void InterfaceObject::writePinXml(int form, tinyxml2::XMLElement* group, int& counter) const
{
    auto* pin = appendElement(group, "Pin");
    if (data_.pinId != counter)
    {
        pin->SetAttribute("id", data_.pinId);
        counter = data_.pinId;
    }
    setText(pin, "name", data_.name);
    if (data_.datatype == DT_CLASS)
        pin->SetAttribute("datatype", data_.className.empty() ? "class" : ("class:" + data_.className).c_str());
    else
        pin->SetAttribute("datatype", datatypeNameOf(data_.datatype).c_str());
    if (data_.datatype == DT_FSAMPLE)
        pin->SetAttribute("rate", "audio");

    const bool output = data_.direction == DR_OUT;
    if (output)
        pin->SetAttribute("direction", "out");
    // Settable outputs have a value of their own to keep.
    if (!output || (data_.flags & pinflag::settableOutput))
    {
        std::wstring defaultText = normaliseDefaultText(data_.defaultText, data_.datatype);
        if (!defaultText.empty())
        {
            // Audio defaults are written at a tenth of the value held: 5 becomes 0.5. This stays
            // inside the check for empty text, so a pin without a default gets no attribute.
            if (data_.datatype == DT_FSAMPLE)
                defaultText = doubleToWString(wstringToFloat(defaultText) * 0.1f);
            setText(pin, "default", defaultText);
        }
    }

    for (const auto& flag : pinFlagAttributeTable)
        if (data_.flags & flag.bit)
            pin->SetAttribute(flag.name, "true");

    if (data_.parameterId != -1)
    {
        pin->SetAttribute("parameterId", data_.parameterId);
        if (data_.parameterField != 0)
            writeParameterField(pin, form, data_.parameterField);
    }
    // If a parameter is set as well, the field is written a second time under the same name with
    // the same value, which leaves one attribute.
    if (data_.hostControl != -1)
    {
        setText(pin, "hostConnect", hostControlName(data_.hostControl));
        if (data_.parameterField != 0)
            writeParameterField(pin, form, data_.parameterField);
    }
    if (!data_.metadata.empty())
        setText(pin, "metadata", data_.metadata);
}

// Returns the new element, or null with nothing appended when the export form meets a type of
// class 2.
tinyxml2::XMLElement* Module_Info::writePluginXml(tinyxml2::XMLElement* pluginList, int form) const
{
    const int classType = getClassType();
    const bool fullForm = form != pluginlistform::exportList;
    if (!fullForm && classType == 2)
        return nullptr;

    auto* plugin = appendElement(pluginList, "Plugin");
    setText(plugin, "id", id_);
    // Class 0 goes unwritten because the list reader takes a missing "class" as 0.
    if (fullForm && classType != 0)
        plugin->SetAttribute("class", classType);
    setText(plugin, "name", moduleDisplayName(*this));
    if (flags_ & moduleflag::shellPlugin)
        plugin->SetAttribute("shellPlugin", "true");
    if (fullForm)
    {
        plugin->SetAttribute("flags", flags_);
        setText(plugin, "category", moduleCategory(*this));
        if (!helpUrl_.empty())
            setText(plugin, "helpUrl", helpUrl_);
    }

    if (!parameters_.empty())
    {
        auto* list = appendElement(plugin, "Parameters");
        for (const auto& [id, parameter] : parameters_)
            writeParameter(list, *parameter);
    }

    bool dspGuiPins = false;
    bool dspAudioPins = false;
    // The conditional picks which of the two flags to set, so a single pass finds out whether
    // either group has pins.
    for (const auto& [id, pin] : dspPins_)
        (pin->isGuiPin() ? dspGuiPins : dspAudioPins) = true;

    // A type with hasDsp set gets an Audio element even if it has no pins to put in it.
    if (dspAudioPins || hasDsp)
    {
        auto* audio = appendElement(plugin, "Audio");
        int counter = 0;
        for (const auto& [id, pin] : dspPins_)
            if (!pin->isGuiPin())
            {
                pin->writePinXml(form, audio, counter);
                ++counter;
            }
    }

    if (hasGuiSection || dspGuiPins || !guiPins_.empty())
    {
        auto* gui = appendElement(plugin, "GUI");
        const std::string api = graphicsApiNameOf(getGraphicsApi());
        if (!api.empty())
            gui->SetAttribute("graphicsApi", api.c_str());
        // A type whose DSP side has GUI pins gets no "DisplayOnPanel", even when its panel flag is
        // clear.
        if (!(flags_ & moduleflag::showOnPanel) && !dspGuiPins)
            gui->SetAttribute("DisplayOnPanel", "false");
        if (!(flags_ & moduleflag::showOnStructure))
            gui->SetAttribute("DisplayOnStructure", "false");
        // One running counter for the group, so that ids the reader would count
        // differently are written out.
        int counter = 0;
        for (const auto& [id, pin] : dspPins_)
            if (pin->isGuiPin())
            {
                pin->writePinXml(form, gui, counter);
                ++counter;
            }
        // The counter carries on from the DSP pins. After DSP pins 0 and 1 it stands at 2, so a
        // first GUI pin with id 0 has its id written and the count restarts from there.
        for (const auto& [id, pin] : guiPins_)
        {
            pin->writePinXml(form, gui, counter);
            ++counter;
        }
    }

    if (!controllerPins_.empty())
    {
        auto* controller = appendElement(plugin, "Controller");
        int counter = 0;
        for (const auto& [id, pin] : controllerPins_)
        {
            pin->writePinXml(form, controller, counter);
            ++counter;
        }
    }

    // SDK flags go on the "Plugin" element itself, though they are added after its child groups.
    if (const auto* sdk = dynamic_cast<const Module_Info3_base*>(this))
        for (const auto& flag : sdkFlagAttributeTable)
            if (sdk->getDspFlags() & flag.bitWritten)
                plugin->SetAttribute(flag.name, "true");

    if (const auto* file = dynamic_cast<const Module_Info3*>(this))
    {
        if (serialisationMode() == serialisation::moduleDatabase)
        {
            setText(plugin, "file", file->getLibraryPath());
            const std::wstring& bundle = file->getBundlePath();
            // Keeps the text before the first null character; without one, find gives npos and
            // substr returns the whole path.
            const std::wstring bundleText = bundle.substr(0, bundle.find(L'\0'));
            if (!bundleText.empty())
                setText(plugin, "macWbmBundlePath", bundleText);
        }
        // The export form names the library by its file name alone, whatever the serialisation
        // mode.
        if (!fullForm)
            setText(plugin, "imbeddedFilename", fileNameOf(file->getLibraryPath()));
    }
    return plugin;
}

void writePluginList(tinyxml2::XMLElement* parent, int form, const ModuleRegistry& registry)
{
    writeModules(parent, form, registry, serialisationMode() == serialisation::moduleDatabase);
}

void writePluginList(tinyxml2::XMLElement* parent, int form)
{
    writePluginList(parent, form, ModuleRegistry::instance());
}

void writeExportPluginList(tinyxml2::XMLElement* parent, const ModuleRegistry& registry)
{
    // Passing false keeps the serialisation mode from adding types that are merely available;
    // writePluginXml still consults that mode for the "file" attribute.
    writeModules(parent, pluginlistform::exportList, registry, false);
}

void writeExportPluginList(tinyxml2::XMLElement* parent)
{
    writeExportPluginList(parent, ModuleRegistry::instance());
}
