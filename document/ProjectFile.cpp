// The document's project file: the root element with the project settings,
// the master container and the descriptions of the module types used.

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "core/WrittenPath.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CWirebenchDocBase.h"
#include "document/DocObFactory.h"
#include "document/DocumentFileReader.h"
#include "document/DocumentFileWriter.h"
#include "document/DocumentModuleList.h"
#include "document/SerialisationContext.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/PluginListWriter.h"
#include "moduledb/ProgramFolders.h"
#include "moduledb/RetiredModules.h"

#include <tinyxml2.h>

namespace
{
void setText(tinyxml2::XMLElement* element, const char* name, const std::wstring& text)
{
    // Empty text writes no attribute, which keeps unset settings out of the file.
    if (!text.empty())
        element->SetAttribute(name, wideToUtf8(text).c_str());
}

void setNarrow(tinyxml2::XMLElement* element, const char* name, const std::string& text)
{
    if (!text.empty())
        element->SetAttribute(name, text.c_str());
}

void setInt(tinyxml2::XMLElement* element, const char* name, int32_t value)
{
    // Zero is left out because ReadSettings takes 0 for a missing attribute, so the value survives
    // the round trip.
    if (value != 0)
        element->SetAttribute(name, value);
}

void setBool(tinyxml2::XMLElement* element, const char* name, bool value)
{
    // False is left out in the same way: a missing flag reads back as false.
    if (value)
        element->SetAttribute(name, true);
}

std::wstring readText(const tinyxml2::XMLElement* element, const char* name)
{
    return utf8ToWide(element->Attribute(name));
}

std::string readNarrow(const tinyxml2::XMLElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    // Attribute returns null for a missing name, and a std::string must not be built from null.
    return text ? std::string(text) : std::string();
}

std::wstring quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}
} // namespace

void CWirebenchDocBase::WriteDocumentAttributes(tinyxml2::XMLElement* element)
{
    // Written even if it were zero, unlike the settings, because Load takes a missing number as
    // format 0.
    element->SetAttribute("file_format", fileFormatNumber);
    setInt(element, "vst_latencyCompensation", vst_latencyCompensation);
    WriteSettings(element);
}

// The attribute names here have to match those in ReadSettings exactly. A name changed on one side
// only makes that setting fall back to its default on the next load, without an error.
void CWirebenchDocBase::WriteSettings(tinyxml2::XMLElement* element)
{
    setText(element, "OpenComment", OpenComment);
    setBool(element, "AutoPlay", AutoPlay);
    setBool(element, "reverseGuiPins", reverseGuiPins);
    setNarrow(element, "vst_processor_id", vst_processor_id);
    setNarrow(element, "vst_controller_id", vst_controller_id);
    setText(element, "vst_embedded_file_list", vst_embedded_file_list);
    setInt(element, "SelectedViewHandle", SelectedViewHandle);
    setInt(element, "SelectedViewType", SelectedViewType);
    // The flag is written a second time under the lower-case name, which is the one ReadSettings
    // finally obeys.
    setBool(element, "autoplay", AutoPlay);
    setText(element, "vst_4char_id", vst_4char_id);
    setText(element, "vst_dll_name", vst_dll_name);
    setText(element, "vst_product", vst_product);
    setText(element, "vst_about_text", vst_about_text);
    setBool(element, "vst_mono_use_ok", vst_mono_use_ok);
    setBool(element, "emulate_ignore_pc", emulate_ignore_pc);
    setInt(element, "vst_panel_size_w", vst_panel_size_w);
    setInt(element, "vst_panel_size_h", vst_panel_size_h);
    setInt(element, "vst_flags", vst_flags);
    setInt(element, "vst_preset_count", vst_preset_count);
    setText(element, "vst_version", vst_version);
    setText(element, "vst_website", vst_website);
    setText(element, "vst_copyright", vst_copyright);
}

void CWirebenchDocBase::ReadSettings(const tinyxml2::XMLElement* element)
{
    OpenComment = readText(element, "OpenComment");
    AutoPlay = element->BoolAttribute("AutoPlay", false);
    reverseGuiPins = element->BoolAttribute("reverseGuiPins", false);
    vst_processor_id = readNarrow(element, "vst_processor_id");
    vst_controller_id = readNarrow(element, "vst_controller_id");
    vst_embedded_file_list = readText(element, "vst_embedded_file_list");
    SelectedViewHandle = element->IntAttribute("SelectedViewHandle", 0);
    SelectedViewType = element->IntAttribute("SelectedViewType", 0);
    // The same flag under its second name decides.
    AutoPlay = element->BoolAttribute("autoplay", false);
    vst_4char_id = readText(element, "vst_4char_id");
    vst_dll_name = readText(element, "vst_dll_name");
    vst_product = readText(element, "vst_product");
    vst_about_text = readText(element, "vst_about_text");
    vst_mono_use_ok = element->BoolAttribute("vst_mono_use_ok", false);
    emulate_ignore_pc = element->BoolAttribute("emulate_ignore_pc", false);
    vst_panel_size_w = element->IntAttribute("vst_panel_size_w", 0);
    vst_panel_size_h = element->IntAttribute("vst_panel_size_h", 0);
    vst_flags = element->IntAttribute("vst_flags", 0);
    vst_preset_count = element->IntAttribute("vst_preset_count", 0);
    vst_version = readText(element, "vst_version");
    vst_website = readText(element, "vst_website");
    vst_copyright = readText(element, "vst_copyright");
}

bool CWirebenchDocBase::SerialiseToXml(tinyxml2::XMLDocument& document)
{
    // Checked before the Clear below, so a document without a patch leaves the caller's XML as it
    // was.
    if (!masterContainer_)
        return false;
    document.Clear();
    document.InsertEndChild(document.NewDeclaration());
    auto* root = document.NewElement("Document");
    document.InsertEndChild(root);
    WriteDocumentAttributes(root);
    // Cleared before the export, so that flags left by an earlier save are not still set when the
    // list of module types is written after the container.
    ModuleRegistry::instance().resetInUseFlags(false);
    masterContainer_->ExportXml(root->InsertNewChildElement("master_container"), savemode::projectFile);
    writePluginList(root, pluginlistform::document);
    return true;
}

bool CWirebenchDocBase::WriteDocumentBytes(const std::wstring& path, const wb::platform::Folder* folder,
                                           const std::string& bytes)
{
    std::wstring error;
    // With a folder given, only the file name is looked up, inside that held folder; the full path
    // is passed along as well. Without one, the path alone decides where the file goes.
    const bool written = folder ? writeDocumentFile(*folder, documentFileName(path), path, bytes, error)
                                : writeDocumentFile(path, bytes, error);
    return written || Fail(error);
}

bool CWirebenchDocBase::WriteProjectFile(const std::wstring& path, const wb::platform::Folder* folder)
{
    // Checked here to give the user a message, since SerialiseToXml only returns false. It also
    // means the result of that call below needs no check.
    if (!masterContainer_)
        return Fail(L"Can't save " + quoted(path) + L": the document holds no patch.");
    // Has to come before the export, so that the container is written with its view state already
    // reset.
    masterContainer_->ResetViewState();
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    SerialiseToXml(document);
    return WriteDocumentBytes(path, folder, printDocumentXml(document));
}

bool CWirebenchDocBase::WriteFile(const std::wstring& path, const wb::platform::Folder* folder)
{
    // The extension is compared without its dot. "filter.wirebenchprefab" is written as a prefab,
    // and other extensions give a full project file.
    if (splitPath(path).extension != L"wirebenchprefab")
        return WriteProjectFile(path, folder);
    if (!masterContainer_)
        return Fail(L"Can't save " + quoted(path) + L": the document holds no patch.");
    masterContainer_->ResetViewState();
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // Every object directly in the master container goes into the prefab.
    doccontext::copyAll = true;
    masterContainer_->SelectionToXml(document, true);
    // The flag is process-wide, so it is lowered right after the export; left set, a later copy of
    // a selection would take everything.
    doccontext::copyAll = false;
    return WriteDocumentBytes(path, folder, printDocumentXml(document));
}

bool CWirebenchDocBase::Load(const std::wstring& path)
{
    // A message from an earlier failure must not outlast the start of a new load.
    lastError_.clear();
    const std::wstring file = quoted(path);
    // One walk, as the system walks the path, reads the file and holds the folder it lies in: what
    // is taken from beside the document later, or saved under its name, comes from and goes to that
    // folder, whatever is renamed meanwhile (on the terms of a link it was reached through only for
    // reading, Folder::forAllLink).
    wb::platform::Folder folder;

    // Everything is checked before the current document is touched.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // The checks on the result run in order: bytes that could not be read, XML that did not parse,
    // then a bad reference. Each gives its own message and leaves the current document in place.
    const DocumentRead read = readDocumentXml(wideToUtf8(path), document, &folder);
    if (!read.unread.empty())
        return Fail(L"Can't open " + file + L": " + read.unread + L".");
    if (read.result != tinyxml2::XML_SUCCESS)
    {
        return Fail(L"Can't open " + file + L": it is not a readable XML document (" +
                    utf8ToWide(tinyxml2::XMLDocument::ErrorIDToName(read.result)) + L", line " +
                    std::to_wstring(document.ErrorLineNum()) + L").");
    }
    if (!read.badReference.empty())
        return Fail(L"Can't open " + file + L": " + read.badReference + L".");
    const tinyxml2::XMLElement* root = document.FirstChildElement();
    // Either layout is enough: a "master_container" element, or "modules" directly under the root.
    // LoadMasterContainer accepts the same two, so a change here needs the same change there.
    if (!root || (!root->FirstChildElement("master_container") && !root->FirstChildElement("modules")))
        return Fail(L"Can't open " + file + L": it holds no patch.");
    // LoadMasterContainer creates its container from this type. Testing for it now avoids finding
    // out only after the old document has been cleared.
    if (!ModuleRegistry::instance().findModule(L"Container"))
        return Fail(L"Can't open " + file + L": the module database has no \"Container\" type.");

    const int fileFormat = root->IntAttribute("file_format", 0);
    std::wstring error;
    // The module list is first checked and then read in a second call, so a list refused here has
    // not yet been read in.
    if (!canReadDocumentModuleList(root, fileFormat, error))
        return Fail(L"Can't open " + file + L": " + error);
    doccontext::missingModuleIds.clear();
    if (!readDocumentModuleList(root, fileFormat, error))
    {
        // Ids gathered before the failure are dropped, or they would linger in the process-wide
        // list.
        doccontext::missingModuleIds.clear();
        return Fail(L"Can't open " + file + L": " + error);
    }

    // Every pin a file adds to reach the indexes it names is paid for by its
    // own bytes (a wire or a "plug" element takes well over eight).
    ScopedPinGrowthBudget budget(static_cast<int64_t>(read.bytes / 8) + CUG::maxAutoDuplicatePins);

    // From here on the previous document is gone and a failure cannot bring it back.
    // LoadMasterContainer also refuses to run while a master container exists, so the clearing has
    // to come first.
    Clear();
    // LoadMasterContainer resets this to false as its last step, so the mark remains only when the
    // load fails.
    SetModified(true);
    ReadSettings(root);
    // Read apart from ReadSettings because WriteDocumentAttributes also writes it outside
    // WriteSettings.
    vst_latencyCompensation = root->IntAttribute("vst_latencyCompensation", 0);
    // Set before any module is read, so that getLoadingFileFormat answers with this file's number
    // during the import. LoadMasterContainer puts back notLoading when it completes or can make no
    // container.
    doccontext::loadingFileFormat = fileFormat;
    if (!LoadMasterContainer(root, savemode::projectFile))
        return Fail(L"Can't open " + file + L": it holds no patch.");
    // Assigned only once the load has succeeded, so the folder of a file that failed to load is
    // never taken over.
    folder_ = sameFolderNamed(folder, absoluteAsWritten(folder.path()));
    return true;
}

bool CWirebenchDocBase::LoadMasterContainer(const tinyxml2::XMLElement* element, int saveMode)
{
    // The caller clears the document first (a load, an undo snapshot's restore).
    if (masterContainer_)
        return false;
    // When a file has both layouts, "master_container" wins and the older one is ignored. A null
    // element is allowed and ends in the failure branch below.
    const tinyxml2::XMLElement* source = element ? element->FirstChildElement("master_container") : nullptr;
    const bool olderLayout = !source && element && element->FirstChildElement("modules");
    auto* master = (source || olderLayout) ? dynamic_cast<CContainer*>(createDocObById(L"Container")) : nullptr;
    if (!master)
    {
        // Load has already set these process-wide values, so this exit has to undo them itself.
        doccontext::loadingFileFormat = doccontext::notLoading;
        doccontext::missingModuleIds.clear();
        return false;
    }
    // The container is attached to the document, and the document to it, before its contents are
    // read, so both links exist during the import.
    masterContainer_ = master;
    master->SetDocument(this);
    master->SetSkin(L"default");

    DocHandleMap handles;
    if (source)
    {
        master->ImportXml(handles, source, saveMode);
    }
    else
    {
        // The older layout has no element for the container itself, only its modules under the
        // root. The container is therefore given a new handle here before its contents are read.
        handles_.RegisterWithNewHandle(master, false);
        master->ReadContents(handles, element, saveMode);
    }
    master->RefreshModuleInfo();

    // Reported once the contents are read and before they are initialised. Missing modules do not
    // stop the load.
    if (!doccontext::missingModuleIds.empty())
    {
        std::wstring text = L"Sorry, don't have some required WBM Modules for this project.\nThese modules will be "
                            L"inactive. They may be available from the internet:\n";
        // The separator goes before each id but the first, so "A" and "B" give "A, B".
        for (std::size_t i = 0; i < doccontext::missingModuleIds.size(); ++i)
            text += (i ? L", " : L"") + doccontext::missingModuleIds[i];
        // Without an application object the message is skipped, but the list is still emptied
        // below.
        if (application_)
            application_->ShowMessageBox(text, L"", 0);
        doccontext::missingModuleIds.clear();
    }

    master->RegisterHandles();
    // Needs the format number the document had until now, so it has to run before formatNumber_ is
    // raised to the current one below.
    master->ConvertLegacy(formatNumber_);
    master->Initialise(true);

    // Set only after the contents have been read, converted and initialised.
    ready_ = true;
    formatNumber_ = currentFormatNumber;
    // Ends the loading state before pending modules are replaced, so that step already sees
    // notLoading.
    doccontext::loadingFileFormat = doccontext::notLoading;
    ReplacePendingModules();
    clearRetiredModules();
    // Comes last so that changes made by the steps above do not leave a freshly loaded document
    // marked as modified.
    SetModified(false);
    return true;
}
