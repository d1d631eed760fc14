// The container's programs and preset files: copying and naming programs, saving and loading
// presets and banks in the format the file's extension names (".xmlpreset", "xmlbank",
// ".vstpreset", ".aupreset"), and sub-presets (the values of the parameters inside one container).
// The preset data belongs to the patch manager in effect; the container decides the format and
// passes the document's plug-in settings.

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "document/ApplicationBase.h"
#include "document/AuPresetFile.h"
#include "document/CContainer.h"
#include "document/CWirebenchDocBase.h"
#include "document/IPatchManager.h"
#include "document/IPlug.h"
#include "document/VstPresetUtil.h"
#include "platform/FileBytes.h"
#include "platform/ReadBounds.h"

#include <algorithm>
#include <cstring>
#include <tinyxml.h>

namespace
{
// Moves program and preset data between a patch manager and files. Reading programs by number,
// copying them and the file operations use the manager from GetPatchManager, while setting the
// current program and reading or setting its name use patchManager_ alone. Saving picks a writer
// by extension and reports failure in one place; loading turns each format into a TiXmlDocument
// before the manager imports it. Sub-presets start in DoHostCommand and finish in a file dialog
// callback that looks the container up by handle.
constexpr int subPresetSave = 20;
constexpr int subPresetLoadByHandle = 21;
constexpr int subPresetLoadByName = 22;
constexpr int midiDatatype = 2;

std::string printed(const TiXmlDocument& document)
{
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    printer.SetLineBreak("\n");
    document.Accept(&printer);
    return printer.Str();
}

// False when the file cannot be read or does not parse.
bool loadXml(const std::wstring& path, TiXmlDocument& document)
{
    std::string bytes;
    int errorNumber = 0;
    // The read is limited by presetBound. The error number goes no further than this function, so
    // callers see one failure result whether the file was unreadable or malformed.
    if (!wb::platform::readFileBytes(wideToUtf8(path), bytes, errorNumber, wb::platform::presetBound))
        return false;
    document.Parse(bytes.c_str());
    return !document.Error();
}

// The container of the handle in the application's current document, when it is still there.
CContainer* findContainer(ApplicationBase* application, int32_t handle)
{
    CWirebenchDocBase* document = application ? application->GetCurrentDocument() : nullptr;
    return document ? dynamic_cast<CContainer*>(document->GetHandles().Find(handle)) : nullptr;
}
} // namespace

void CContainer::DoHostCommand(int command)
{
    switch (command)
    {
    case subPresetSave:
        return SaveSubPreset();
    case subPresetLoadByHandle:
        return LoadSubPreset(true);
    case subPresetLoadByName:
        return LoadSubPreset(false);
    default:
        return CUG_with_patches::DoHostCommand(command);
    }
}

// ---------------------------------------------------------------------------------------------
// Programs

void CContainer::CopyPatch(int32_t first, int32_t last)
{
    IPatchManager* manager = GetPatchManager();
    if (!manager)
        return;
    // Limits the range to programs 0 to 127: a request for -5 to 200 covers 0 to 127.
    first = std::max(first, 0);
    last = std::min(last, 127);
    // Program -1 stands for the current one. Its name is read once, before the loop, because the
    // current program may lie in the range and be renamed on the way, which would stack one "(Copy
    // n)" on another. With "Lead" current and a range of 3 to 5, the names run from "(Copy 1)
    // Lead" to "(Copy 3) Lead". An empty name stays empty.
    const std::wstring name = manager->GetProgramName(-1);
    int copy = 0;
    for (int32_t program = first; program <= last; ++program)
        manager->SetProgramName(name.empty() ? std::wstring() : L"(Copy " + std::to_wstring(++copy) + L") " + name,
                                program);
    manager->CopyPatch(first, last);
}

// Gives 0 when there is no manager, which callers cannot tell from program 0.
int32_t CContainer::GetCurrentProgram()
{
    IPatchManager* manager = GetPatchManager();
    return manager ? manager->GetCurrentProgram() : 0;
}

// Acts on the container's own manager, so a container without one ignores the call, even where
// GetCurrentProgram would read from another manager.
void CContainer::SetCurrentProgram(int32_t program)
{
    if (patchManager_)
        patchManager_->SetProgram(program);
}

void CContainer::SetProgramName(const std::wstring& name)
{
    if (patchManager_)
        patchManager_->SetProgramName(name, -1);
}

std::wstring CContainer::GetProgramName()
{
    return patchManager_ ? patchManager_->GetProgramName(-1) : std::wstring();
}

// Asks the manager in effect, so a container without its own can still give names here, while
// GetProgramName gives an empty string.
std::wstring CContainer::GetProgramNameAt(int32_t program)
{
    IPatchManager* manager = GetPatchManager();
    return manager ? manager->GetProgramName(program) : std::wstring();
}

// ---------------------------------------------------------------------------------------------
// Preset files

void CContainer::ReportFileError(int errorNumber, const std::string& path)
{
    // The number must be an errno value, since strerror supplies the text. Without an application
    // the error goes unreported.
    if (ApplicationBase* application = GetApplication())
        application->ShowMessageBox(L"File open error (" + utf8ToWide(std::strerror(errorNumber)) + L") : " +
                                        utf8ToWide(path),
                                    L"", msgbox::ok);
}

void CContainer::SavePresetFile(const std::string& path, bool isPreset, int32_t program)
{
    IPatchManager* manager = GetPatchManager();
    CWirebenchDocBase* document = GetDocument();
    ApplicationBase* application = GetApplication();
    if (!manager || !document)
        return;
    const std::string extension = getFileExtensionLower(std::string_view(path));
    const int32_t pluginId = GetPluginUniqueId(false);
    const bool binary = extension == "vstpreset" || extension == "aupreset";

    // What a file holds follows its extension: nothing is written under a name that lies about it.
    if (!isPreset && binary)
    {
        if (application)
            application->ShowMessageBox(L"A bank can't be saved as a ." + utf8ToWide(extension) +
                                            L" file, which holds one preset: " + utf8ToWide(path),
                                        L"", msgbox::ok);
        return;
    }
    if (isPreset && extension == "xmlbank")
    {
        if (application)
            application->ShowMessageBox(L"One preset can't be saved as an .xmlbank file, which holds a bank: " +
                                            utf8ToWide(path),
                                        L"", msgbox::ok);
        return;
    }
    // Past this point a preset is an xmlpreset, vstpreset or aupreset. A bank has some extension
    // other than the two binary ones and is written as XML.
    if (isPreset && !binary && extension != "xmlpreset")
        return;

    // The three writers all report through these two variables, so a single test at the end covers
    // them.
    int errorNumber = 0;
    bool written = false;
    if (extension == "vstpreset")
    {
        std::wstring vendor;
        if (application)
            application->GetVendorName(vendor);
        // Covers both a missing application and one that gives no vendor name.
        if (vendor.empty())
            vendor = L"Wirebench";
        written = VstPresetUtil::WritePreset(utf8ToWide(path), "", wideToUtf8(vendor),
                                             wideToUtf8(document->vst_product), document->vst_processor_id,
                                             manager->GetPresetXml(pluginId, program), &errorNumber);
    }
    else if (extension == "aupreset")
    {
        // These are Audio Unit type codes: "aumu" for an instrument, "aumf" for an effect that
        // takes MIDI and "aufx" for a plain effect. Bit 0 of vst_flags is tested first, so an
        // instrument with a MIDI plug remains "aumu".
        std::string type = "aufx";
        if (document->vst_flags & 1)
            type = "aumu";
        else if (CContainer* exported = document->GetExportContainer();
                 exported && exported->FindNthPlug(0, midiDatatype, 0))
            type = "aumf";
        written =
            WriteAuPreset(utf8ToWide(path), wideToUtf8(splitPath(utf8ToWide(path)).title), type,
                          application ? application->GetVendor4charCode() : std::string(),
                          wideToUtf8(document->vst_4char_id), manager->GetPresetXml(pluginId, program), &errorNumber);
    }
    else
    {
        TiXmlDocument xml;
        // LinkEndChild makes xml the owner of the new node, so nothing is deleted here.
        xml.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
        TiXmlNode* node = &xml;
        // A bank is exported inside a "Presets" element; a single preset is exported straight
        // under the document.
        if (!isPreset)
            node = xml.LinkEndChild(new TiXmlElement("Presets"));
        manager->ExportBank(pluginId, node, isPreset, program);
        written = wb::platform::writeFileBytes(path, printed(xml), errorNumber);
    }
    if (!written)
        ReportFileError(errorNumber, path);
}

// Nothing reaches the manager until the text has parsed without error. A file that fails returns
// without a message and leaves the presets as they were.
void CContainer::LoadPresetFile(const std::string& path, bool isPreset)
{
    IPatchManager* manager = GetPatchManager();
    if (!manager)
        return;
    const std::string extension = getFileExtensionLower(std::string_view(path));
    // Filled by ReadPreset for a .vstpreset; it stays empty for the other formats.
    std::string category;
    TiXmlDocument xml;
    if (extension == "vstpreset" || extension == "aupreset")
    {
        const std::string text = extension == "vstpreset" ? VstPresetUtil::ReadPreset(utf8ToWide(path), &category)
                                                          : ReadAuPreset(utf8ToWide(path));
        xml.Parse(text.c_str());
        // TinyXML reports an error for empty text, so a reader that returned nothing also ends
        // here.
        if (xml.Error())
            return;
    }
    else
    {
        ApplicationBase* application = GetApplication();
        const std::wstring resolved =
            application ? application->ResolveFilename(utf8ToWide(path), L"") : utf8ToWide(path);
        if (!loadXml(resolved, xml))
            return;
    }
    manager->ImportPresets(&xml, isPreset, utf8ToWide(category));
}

// ---------------------------------------------------------------------------------------------
// Sub-presets

void CContainer::SaveSubPreset()
{
    ApplicationBase* application = GetApplication();
    if (!application)
        return;
    // The callback may run after this container is deleted, so it captures the handle and lets
    // findContainer look again.
    const int32_t handle = GetHandle();
    application->FileDialogForExtension(false, L"xmlpreset", L"",
                                        [application, handle](int code, const std::wstring& path)
                                        {
                                            CContainer* container =
                                                code == 1 ? findContainer(application, handle) : nullptr;
                                            // A cancelled dialog or a vanished container leaves
                                            // container null, and manager null with it, so the one
                                            // test below covers both along with a missing manager.
                                            IPatchManager* manager = container ? container->GetPatchManager() : nullptr;
                                            if (!manager)
                                                return;
                                            TiXmlDocument xml;
                                            xml.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
                                            // Once linked, root belongs to xml and is freed with
                                            // it at the end of the callback.
                                            auto* root = new TiXmlElement("Presets");
                                            xml.LinkEndChild(root);
                                            manager->ExportModuleParameters(root, container);
                                            const std::string target =
                                                wideToUtf8(application->ResolveFilename(path, L""));
                                            int errorNumber = 0;
                                            if (!wb::platform::writeFileBytes(target, printed(xml), errorNumber))
                                                container->ReportFileError(errorNumber, target);
                                        });
}

// Serves both load commands, which differ only in matchByHandle: true for subPresetLoadByHandle,
// false for subPresetLoadByName. The flag is handed on to ImportModuleParameters.
void CContainer::LoadSubPreset(bool matchByHandle)
{
    ApplicationBase* application = GetApplication();
    if (!application)
        return;
    const int32_t handle = GetHandle();
    application->FileDialogForExtension(true, L"xmlpreset", L"",
                                        [application, handle, matchByHandle](int code, const std::wstring& path)
                                        {
                                            CContainer* container =
                                                code == 1 ? findContainer(application, handle) : nullptr;
                                            IPatchManager* manager = container ? container->GetPatchManager() : nullptr;
                                            TiXmlDocument xml;
                                            // The manager is tested first, so no file is read
                                            // without one. Passing this test also means container
                                            // is not null for the import below.
                                            if (!manager || !loadXml(application->ResolveFilename(path, L""), xml))
                                                return;
                                            // A file can parse and still hold no element, for
                                            // example just a declaration; nothing is imported
                                            // then.
                                            if (const TiXmlElement* root = xml.RootElement())
                                                manager->ImportModuleParameters(root, container, matchByHandle);
                                        });
}
