/*
 * Builds the texts of a plug-in's data files from the exported document and writes them into a
 * folder. buildDataFiles runs the builders in a fixed order because they share the registry's
 * in-use flags: these are reset first, the DSP description marks them, and the module database is
 * written after that. The XML texts made from the document are checked for content XML can't hold.
 * writeDataFiles then puts the same finished texts into whichever folders it is called for.
 */
#include "export/DataFiles.h"

#include "core/PinDatatype.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "document/CContainer.h"
#include "document/CWirebenchDocBase.h"
#include "document/DocTypes.h"
#include "document/DspDescription.h"
#include "document/IPlug.h"
#include "export/ExportSession.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/PluginListWriter.h"

#include <json/json.h>
#include <tinyxml.h>
#include <tinyxml2.h>

#include <sstream>

namespace
{
std::string printedTinyXml(const TiXmlDocument& document)
{
    TiXmlPrinter printer;
    printer.SetIndent("  ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    return printer.Str();
}

// The document takes ownership of each node linked into it, so nothing made with new is deleted
// here, and the returned root is valid only while the document lives.
TiXmlElement* newDocument(TiXmlDocument& document, const char* rootName)
{
    document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement(rootName);
    document.LinkEndChild(root);
    return root;
}

// A name from the document (a pin's, a parameter's) that XML cannot hold would leave the
// plug-in unable to read its own files.
void refuseUnstorable(ExportSession& session, const char* fileName, const std::string& text)
{
    // This only reports: the builders go on, so one export can name several files, and
    // buildAndPlace tests session.failed once all the texts are built.
    if (const std::wstring reason = unstorableTextReason(text, true); !reason.empty())
        session.error(L"Can't write the plugin's " + utf8ToWide(fileName) + L": a name or text of the document " +
                      L"can't be stored, " + reason + L".");
}

std::string factoryDescription(ExportSession& session)
{
    const PluginIdentity& id = session.identity;
    const CWirebenchDocBase& document = session.document;
    TiXmlDocument xml;
    TiXmlElement* factory = newDocument(xml, "Factory");
    factory->SetAttribute("WBVersion", exportedProgramVersion);

    auto* vendor = new TiXmlElement("Vendor");
    factory->LinkEndChild(vendor);
    vendor->SetAttribute("Email", defaultVendorEmail);
    vendor->SetAttribute("Url", id.website.empty() ? std::string(defaultVendorUrl) : id.website);
    vendor->SetAttribute("Name", id.vendorName);

    auto* plugins = new TiXmlElement("Plugins");
    factory->LinkEndChild(plugins);
    auto* plugin = new TiXmlElement("Plugin");
    plugins->LinkEndChild(plugin);
    plugin->SetAttribute("subCategories", id.instrument ? "Instrument|Synth" : "Fx");
    plugin->SetAttribute("macCategory", id.auType);
    plugin->SetAttribute("ProcessorId", document.vst_processor_id);
    plugin->SetAttribute("ControllerId", document.vst_controller_id);
    plugin->SetAttribute("Name", wideToUtf8(id.productName));
    plugin->SetAttribute("ManufacturerId", id.vendorCode);
    plugin->SetAttribute("PluginID", id.pluginCodeNumber);
    plugin->SetAttribute("Version", id.fourPartVersionText);
    // In this group a setting that is zero or off leaves its attribute out instead of writing a 0.
    if (document.vst_latencyCompensation != 0)
        plugin->SetAttribute("latencyCompensation", document.vst_latencyCompensation);
    if (document.vst_flags & 2)
        plugin->SetAttribute("outputsAsStereoPairs", "1");
    if (id.hasMidiInput)
    {
        plugin->SetAttribute("numMidiIn", 1);
        // This flag is looked at only with a MIDI input; without one it leaves no trace in the
        // description.
        if (document.vst_flags & 0x10)
            plugin->SetAttribute("vst316ChanCc", 1);
    }
    if (document.vst_mono_use_ok)
        plugin->SetAttribute("monoUseOk", "1");
    if (document.emulate_ignore_pc)
        plugin->SetAttribute("emulateIgnorePC", "1");

    int inputs = 0;
    int outputs = 0;
    std::wstring outputNames;
    for (IPlug* pin : session.container.GetPlugs())
    {
        if (pin->GetDatatype() != DT_FSAMPLE || pin->IsSpare())
            continue;
        if (pin->GetDirection() == 1)
        {
            // The count is tested before it goes up, so the first name gets no comma: outputs Left
            // and Right give Left,Right and a count of 2.
            outputNames += (outputs ? L"," : L"") + pin->GetName();
            ++outputs;
        }
        else if (pin->GetDirection() == 0)
            ++inputs;
    }
    // Written even when empty, unlike the two counts, which are left out at zero.
    plugin->SetAttribute("outputNames", wideToUtf8(outputNames));
    if (inputs > 0)
        plugin->SetAttribute("inputCount", inputs);
    if (outputs > 0)
        plugin->SetAttribute("outputCount", outputs);
    return printedTinyXml(xml);
}

std::string controllerDescription(ExportSession& session)
{
    TiXmlDocument xml;
    TiXmlElement* root = newDocument(xml, "Controller");
    // The master container is exported twice, with the mode telling the passes apart: first
    // straight into the root, then into ChildControllers, which is linked only after the first
    // pass.
    session.master.ExportDspXml(root, dspmode::exportedController);
    auto* children = new TiXmlElement("ChildControllers");
    root->LinkEndChild(children);
    session.master.ExportDspXml(children, dspmode::childControllers);
    return printedTinyXml(xml);
}

std::string guiDescription(ExportSession& session)
{
    Json::Value gui;
    session.container.ExportViewJson(gui, savemode::exportedPanelJson);
    const DocRect panel = session.container.GetPanelRect();
    // Set after the view export, so these values replace members of the same names; a panel from
    // top 10 to bottom 310 gets a height of 300.
    gui["height"] = panel.bottom - panel.top;
    gui["width"] = panel.right - panel.left;
    Json::Value root;
    root["gui"] = gui;
    std::ostringstream text;
    text << root;
    return text.str();
}

std::string dspDescription(ExportSession& session)
{
    TiXmlDocument xml;
    TiXmlElement* root = newDocument(xml, "Document");
    auto* dsp = new TiXmlElement("DSP");
    root->LinkEndChild(dsp);
    session.master.ExportDspXml(dsp, dspmode::exportedPlugin);
    std::string text = printedTinyXml(xml);
    // The check needs the plain XML, so it comes before the scrambling, and here rather than in
    // buildDataFiles, which receives only the scrambled bytes.
    refuseUnstorable(session, "dsp.wb.xml", text);
    scrambleBytes(text);
    return text;
}

std::string moduleDatabase()
{
    tinyxml2::XMLDocument xml;
    xml.InsertEndChild(xml.NewDeclaration());
    tinyxml2::XMLElement* root = xml.NewElement("Document");
    xml.InsertEndChild(root);
    writeExportPluginList(root);
    tinyxml2::XMLPrinter printer;
    xml.Print(&printer);
    // CStrSize counts the terminating null, which must not reach the file: for 100 characters it
    // reports 101.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}
} // namespace

ExportDataFiles buildDataFiles(ExportSession& session)
{
    ModuleRegistry& registry = ModuleRegistry::instance();
    ExportDataFiles files;
    files.factory = factoryDescription(session);
    refuseUnstorable(session, "factory.wb.xml", files.factory);
    registry.resetInUseFlags(true);
    files.parameters = controllerDescription(session);
    refuseUnstorable(session, "parameters.wb.xml", files.parameters);
    files.gui = guiDescription(session);
    // Cleared after the controller and panel descriptions, so whatever the flag held until then
    // does not count and only the DSP description can set it again.
    if (Module_Info* container = registry.findModule(L"Container"))
        container->inUse = false;
    // Writing the DSP description marks the module types it holds as in use.
    files.dsp = dspDescription(session);
    files.database = moduleDatabase();
    return files;
}

void writeDataFiles(ExportSession& session, const ExportDataFiles& files, const wb::platform::Folder& folder,
                    DataFileOrder order)
{
    const std::pair<const char*, const std::string*> dsp{"dsp.wb.xml", &files.dsp};
    const std::pair<const char*, const std::string*> gui{"gui.wb.json", &files.gui};
    const std::pair<const char*, const std::string*> factory{"factory.wb.xml", &files.factory};
    const std::pair<const char*, const std::string*> database{"database.wb.xml", &files.database};
    const std::pair<const char*, const std::string*> parameters{"parameters.wb.xml", &files.parameters};
    // The juce and component kinds share the second order.
    const auto list = order == DataFileOrder::vst3 ? std::vector{dsp, factory, parameters, gui, database}
                                                   : std::vector{dsp, gui, factory, database, parameters};
    // The loop goes on past a file that could not be written; buildAndPlace tests session.failed
    // before it places anything.
    for (const auto& [name, text] : list)
        session.writeFile(folder, name, *text);
}
