// The container's project-file element and its JSON forms.

#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CWirebenchDocBase.h"
#include "document/DocObFactory.h"
#include "document/DocumentResources.h"
#include "document/IPatchManager.h"
#include "document/IPlug.h"
#include "document/SerialisationContext.h"
#include "document/XmlFormHelpers.h"
#include "document/it_plug_destinations.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "moduledb/PluginListWriter.h"
#include "moduledb/RetiredModules.h"
#include "moduledb/SerialisationMode.h"
#include "platform/FloatToInt.h"

#include <json/json.h>
#include <tinyxml2.h>

namespace
{
// Null is let through because callers pass the results of type lookups unchecked.
void markInUse(Module_Info* type)
{
    if (type)
        type->inUse = true;
}

// The save modes for which ExportContentsJson lists connections; in other modes that array stays
// empty.
bool isViewForm(int saveMode)
{
    return saveMode == savemode::structureJson || saveMode == savemode::panelJson ||
           saveMode == savemode::exportedPanelJson || saveMode == savemode::kelvaneJson;
}
} // namespace

// Writes the element that ImportXml reads back: base class data first, then parameters, modules,
// wires and view state. Nested containers are written through their own Serialise call.
void CContainer::ExportXml(tinyxml2::XMLElement* element, int saveMode)
{
    markInUse(type_);
    CUG::ExportXml(element, saveMode);
    if (patchManager_)
        patchManager_->Export(element, saveMode);

    auto* modules = element->InsertNewChildElement("modules");
    for (auto* child : children_)
    {
        // Wires are left for the second pass because they go under their own element, which
        // ReadContents reads only after the modules.
        if (dynamic_cast<CLine2*>(child))
            continue;
        DocArchive archive;
        archive.storing = true;
        archive.element = modules->InsertNewChildElement("module");
        archive.saveMode = saveMode;
        child->Serialise(archive);
        markInUse(child->GetType());
    }
    auto* lines = element->InsertNewChildElement("lines");
    for (auto* child : children_)
    {
        if (auto* wire = dynamic_cast<CLine2*>(child))
            wire->ExportXml(lines->InsertNewChildElement("line"), saveMode);
    }
    WriteViewState(element);
    element->SetAttribute("skin", wideToUtf8(skin_).c_str());
}

// Zooms, flags and switches at their default are left out, and ReadViewState fills in the same
// default for a missing attribute. A new field has to be added to both methods, under the same
// name.
void CContainer::WriteViewState(tinyxml2::XMLElement* element)
{
    writePointElement(element, "PanelLocationCenter", panelCentre_);
    writePointElement(element, "StructLocationCenter", structCentre_);
    // Zero means "no zoom stored", not a scale. Once reloaded, ImportXml turns it into 1.0 and
    // works out the centre afresh.
    if (panelZoom_ != 0.0f)
        element->SetAttribute("PanelLocationZoom", panelZoom_);
    if (structZoom_ != 0.0f)
        element->SetAttribute("StructLocationZoom", structZoom_);
    if (showControlsOnPanelLegacy_)
        element->SetAttribute("show_controls_on_panel_legacy", true);
    writeRectElement(element, "PanelWndPosition", panelWndPosition_);
    writeRectElement(element, "PanelLocation", panelLocation_);
    writeRectElement(element, "StructLocation", structLocation_);
    writePointElement(element, "PanelScroll", panelScroll_);
    writePointElement(element, "StructScroll", structScroll_);
    if (viewOpenFlags != 0)
        element->SetAttribute("ViewOpenFlags", viewOpenFlags);
    if (locked_)
        element->SetAttribute("m_locked", true);
    writePointElement(element, "PanelWndOffset", panelOffset_, "cx", "cy");
    writeRectElement(element, "panel_rect", panelRect_);
    if (rackModule_)
        element->SetAttribute("rack_module", true);
}

// Counterpart of WriteViewState. The 0.0f given for a missing zoom is the mark that ImportXml
// tests for, so another default here would switch off its centring.
void CContainer::ReadViewState(const tinyxml2::XMLElement* element)
{
    panelCentre_ = readPointFElement(element, "PanelLocationCenter");
    structCentre_ = readPointFElement(element, "StructLocationCenter");
    panelZoom_ = element->FloatAttribute("PanelLocationZoom", 0.0f);
    structZoom_ = element->FloatAttribute("StructLocationZoom", 0.0f);
    showControlsOnPanelLegacy_ = element->BoolAttribute("show_controls_on_panel_legacy", false);
    panelWndPosition_ = readRectElement(element, "PanelWndPosition");
    panelLocation_ = readRectElement(element, "PanelLocation");
    structLocation_ = readRectElement(element, "StructLocation");
    panelScroll_ = readPointElement(element, "PanelScroll");
    structScroll_ = readPointElement(element, "StructScroll");
    viewOpenFlags = element->IntAttribute("ViewOpenFlags", 0);
    locked_ = element->BoolAttribute("m_locked", false);
    panelOffset_ = readPointElement(element, "PanelWndOffset", "cx", "cy");
    panelRect_ = readRectElement(element, "panel_rect");
    rackModule_ = element->BoolAttribute("rack_module", false);
}

// Loads the base class data, then the view state, then the contents. The zoom repair needs the
// location and scroll values, so it has to follow ReadViewState.
void CContainer::ImportXml(DocHandleMap& handles, const tinyxml2::XMLElement* element, int saveMode)
{
    markInUse(type_);
    CUG::ImportXml(handles, element, saveMode);

    ReadViewState(element);
    // A file without a zoom centres the view on what its location and scroll show.
    auto centreOf = [](const DocRect& location, DocPoint scroll)
    {
        // A 500 by 500 location scrolled to (100, 40) gives the centre (350, 290). ResetViewState
        // does this sum in reverse.
        return DocPointF{static_cast<float>(location.width()) * 0.5f + static_cast<float>(scroll.x),
                         static_cast<float>(location.height()) * 0.5f + static_cast<float>(scroll.y)};
    };
    // The panel and structure views are repaired separately, and a centre read from the file is
    // overwritten when its zoom is missing.
    if (panelZoom_ == 0.0f)
    {
        panelZoom_ = 1.0f;
        panelCentre_ = centreOf(panelLocation_, panelScroll_);
    }
    if (structZoom_ == 0.0f)
    {
        structZoom_ = 1.0f;
        structCentre_ = centreOf(structLocation_, structScroll_);
    }
    // Only a missing attribute gives the default skin; one that is present but empty is taken as
    // it stands.
    const char* skin = element->Attribute("skin");
    skin_ = skin ? utf8ToWide(skin) : std::wstring(L"default3");

    ReadContents(handles, element, saveMode);

    // A loaded container always ends with one free I/O pin.
    InterfaceObject* spare = type_ ? type_->getDspPin(0) : nullptr;
    // Only the last pin is looked at, so a free pin elsewhere in the list doesn't count. Without a
    // type there is no pin description to build from, and nothing is added.
    if (spare && (plugs_.empty() || !plugs_.back()->IsSpare()))
    {
        IPlug* pin = CreatePlug(spare);
        pin->SetModule(this);
        plugs_.push_back(pin);
    }
}

// The order of the stages matters. Parameters come first and leave their unresolved module
// references in pending, modules then load with the shared handle map, wires look up their ends
// through it, and pending is resolved last. Any of the three elements may be missing, and its
// stage is then skipped.
void CContainer::ReadContents(DocHandleMap& handles, const tinyxml2::XMLElement* element, int saveMode)
{
    PendingParameterModules pending;
    if (const auto* patches = element->FirstChildElement("PatchManager"))
    {
        // The old manager is replaced only when the file brings its own. Its automators are
        // detached while it still exists, before the delete.
        if (patchManager_)
            patchManager_->DetachPatchAutomators();
        delete patchManager_;
        patchManager_ = createPatchManager(this);
        if (patchManager_)
        {
            patchManager_->Import(patches, saveMode, pending);
            if (auto* registry = GetHandleRegistry())
                patchManager_->RegisterParameterHandles(*registry, false);
        }
    }

    if (const auto* modules = element->FirstChildElement("modules"))
    {
        // Sized once for this container's modules and wires rather than rehashed as they come.
        std::size_t count = 0;
        for (const auto* source = modules->FirstChildElement("module"); source;
             source = source->NextSiblingElement("module"))
            ++count;
        // At this point count covers modules only, as wires aren't registered in the handle map.
        // With 3 modules and 4 wires, the map gets room for 3 more entries and children_ for 7
        // more.
        handles.reserve(handles.size() + count);
        if (const auto* lines = element->FirstChildElement("lines"))
            for (const auto* source = lines->FirstChildElement("line"); source;
                 source = source->NextSiblingElement("line"))
                ++count;
        children_.reserve(children_.size() + count);
        for (const auto* source = modules->FirstChildElement("module"); source;
             source = source->NextSiblingElement("module"))
        {
            // An unknown type is skipped; the rest of the file is read.
            Module_Info* type = findModuleIncludingRetired(utf8ToWide(emptyIfNull(source->Attribute("type"))));
            CDocOb* object = createDocOb(type);
            if (!object)
                continue;
            // The parent is set before reading and the object joins children_ afterwards. Code run
            // by Serialise can therefore reach the container, but won't find a half-read object
            // among its children.
            object->SetParent(this);
            DocArchive archive;
            archive.source = source;
            archive.handles = &handles;
            archive.saveMode = saveMode;
            object->Serialise(archive);
            children_.push_back(object);
        }
    }

    if (const auto* lines = element->FirstChildElement("lines"))
    {
        for (const auto* source = lines->FirstChildElement("line"); source; source = source->NextSiblingElement("line"))
        {
            auto* wire = new CLine2();
            wire->SetParent(this);
            wire->ImportXml(handles, source, saveMode);
            // A wire that isn't valid after its import is dropped without stopping the load.
            if (wire->IsValid())
            {
                children_.push_back(wire);
                continue;
            }
            // Never registered, so the registry is left alone: the handle the
            // file gave it may well be a live object's.
            delete wire;
        }
    }

    // This has to wait until the modules above are read, because the references are looked up
    // through their handles.
    if (patchManager_ && !pending.empty())
        patchManager_->ResolveParameterModules(handles, pending);
}

// Gives both views a 500 by 500 window and the scroll that keeps their present centre in its
// middle: a centre of 3984 gives a scroll of 3734, and 3734 + 250 is 3984 again. The zooms stay as
// they are, and children are reset in turn.
void CContainer::ResetViewState()
{
    auto scrollFor = [](DocPointF centre) {
        return DocPoint{wb::platform::truncateToInt(centre.x - 250.0f), wb::platform::truncateToInt(centre.y - 250.0f)};
    };
    panelScroll_ = scrollFor(panelCentre_);
    structScroll_ = scrollFor(structCentre_);
    panelLocation_ = {0, 0, 500, 500};
    structLocation_ = {0, 0, 500, 500};
    for (auto* child : children_)
        child->ResetViewState();
}

// Writes this container as a child of another one. The base class gets the mode asked for, while
// the contents may be written in a different one.
void CContainer::ExportJson(Json::Value& value, int saveMode)
{
    const bool panelForms = saveMode == savemode::panelJson || saveMode == savemode::exportedPanelJson;
    // Leaving value untouched is the signal to skip this container: ExportContentsJson drops
    // children whose object stays empty. Returning before markInUse also keeps a hidden
    // container's type from being marked on its account.
    if (panelForms && !ShowsControls(viewtype::panel))
        return;
    int contentsMode = saveMode;
    bool contents = true;
    if (saveMode == savemode::structureJson)
    {
        // Controls shown on the module in the parent's structure view are drawn as a panel.
        if (ShowsControls(viewtype::structure))
            contentsMode = savemode::panelJson;
        else
            contents = false;
    }
    markInUse(type_);
    if (panelForms && IsRackModule())
        value["isRackModule"] = true;
    CUG::ExportJson(value, saveMode);
    if (contents)
        ExportContentsJson(value, contentsMode);
}

// Fills "modules" and "connections" anew, replacing what value held under those names. Both are
// written as arrays even when there is nothing to list.
void CContainer::ExportContentsJson(Json::Value& value, int saveMode)
{
    Json::Value modules(Json::arrayValue);
    for (auto* child : children_)
    {
        Json::Value object;
        child->ExportJson(object, saveMode);
        // Without this test a child that chose not to write itself would appear in the array as a
        // null entry.
        if (!object.empty())
            modules.append(object);
    }
    value["modules"] = modules;

    Json::Value connections(Json::arrayValue);
    if (isViewForm(saveMode))
    {
        for (auto* child : children_)
        {
            auto* module = dynamic_cast<CUG*>(child);
            if (!module)
                continue;
            for (IPlug* pin : module->GetPlugs())
            {
                // Walking from pins of one direction only keeps a wire from being listed a second
                // time from its other end. DSP pins and adaptive pins are passed over.
                if (pin->GetDirection() != 1 || !pin->IsGuiPlug() || pin->IsAdaptive())
                    continue;
                it_plug_destinations it(pin);
                for (it.First(); !it.IsDone(); it.Next())
                {
                    IPlug* destination = it.Current();
                    Json::Value connection;
                    connection["fMod"] = module->GetHandle();
                    // A destination without a module is still listed, with -1 as its handle.
                    connection["tMod"] = destination->GetModule() ? destination->GetModule()->GetHandle() : -1;
                    // Index 0 is left out at either end, so a reader must take a missing fPin or
                    // tPin as 0. A wire from pin 2 to pin 0 carries "fPin": 2 and no tPin.
                    if (const int from = pin->GetAutoDuplicateIndex(); from != 0)
                        connection["fPin"] = from;
                    if (const int to = destination->GetAutoDuplicateIndex(); to != 0)
                        connection["tPin"] = to;
                    connections.append(connection);
                }
            }
        }
    }
    value["connections"] = connections;
}

// Writes this container as the root of a view. Contents are exported directly, without the
// ShowsControls test of ExportJson, so an opened container is written even if its parent wouldn't
// show its controls.
void CContainer::ExportViewJson(Json::Value& value, int saveMode)
{
    value["handle"] = GetHandle();
    ExportContentsJson(value, saveMode);
    if (saveMode == savemode::exportedPanelJson)
    {
        if (auto* resources = documentResources())
            resources->ResolveResource(GetHandle(), wideToUtf8(skin_), "background", "Image");
        auto* document = GetDocument();
        value["vst_about_text"] = document ? wideToUtf8(document->vst_about_text) : std::string();
    }
    value["skin"] = saveMode == savemode::structureJson ? std::string("default3") : wideToUtf8(skin_);

    if (saveMode == savemode::panelJson || saveMode == savemode::exportedPanelJson)
    {
        Json::Value background;
        background["type"] = "WB Background Image";
        // The background isn't one of children_, so no child export would mark its type.
        markInUse(ModuleRegistry::instance().findModule(L"WB Background Image"));
        auto* registry = GetHandleRegistry();
        // Each export draws a fresh handle from the registry, so the background's handle can't be
        // used to recognise it from one export to the next.
        background["handle"] = registry ? registry->NewHandle() : -1;
        background["ignoremouse"] = "true";
        Json::Value pins(Json::arrayValue);
        Json::Value image;
        image["Id"] = 0;
        image["default"] = "background";
        pins.append(image);
        Json::Value tiled;
        tiled["Id"] = 1;
        tiled["default"] = "1";
        pins.append(tiled);
        background["Pins"] = pins;
        // The exported panel is moved to the origin and keeps its size: a panel_rect from (100,
        // 50) to (400, 250) becomes (0, 0) to (300, 200).
        const DocRect r = saveMode == savemode::exportedPanelJson
                              ? DocRect{0, 0, panelRect_.width(), panelRect_.height()}
                              : panelRect_;
        background["pl"] = r.left;
        background["pt"] = r.top;
        background["pr"] = r.right;
        background["pb"] = r.bottom;
        // This has to follow ExportContentsJson, which assigns a new "modules" array and would
        // discard an earlier entry. The background ends up last in the list.
        value["modules"].append(background);
    }

    // A negative module handle means that no line is being dragged.
    if (saveMode == savemode::structureJson && draggingLine_.fromModule >= 0)
    {
        value["draggingLineFromMod"] = draggingLine_.fromModule;
        value["draggingLineFromPin"] = draggingLine_.fromPin;
        value["draggingLineToMod"] = draggingLine_.toModule;
        value["draggingLineToPin"] = draggingLine_.toPin;
    }
}

// Builds a document holding the copied objects, with modules and lines laid out under the root as
// ReadContents expects them under a container. Wires and modules are written only if they report
// IsIncludedInCopy.
void CContainer::SelectionToXml(tinyxml2::XMLDocument& document, bool withModuleList)
{
    document.Clear();
    document.InsertEndChild(document.NewDeclaration());
    auto* root = document.NewElement("Document");
    document.InsertEndChild(root);
    root->SetAttribute("file_format", CWirebenchDocBase::fileFormatNumber);

    // This state is shared with the objects being written and is put back at the end. An early
    // return added in between would have to restore it too, along with patchManager_.
    doccontext::copyRoot = this;
    doccontext::clipboardMode = true;
    // The parameters of the copied objects live in the manager in effect here.
    IPatchManager* ownManager = patchManager_;
    // For the time of the export patchManager_ may point to a manager that belongs to another
    // container. It must be put back, since ReadContents deletes whatever this field holds.
    patchManager_ = GetPatchManager();
    // Cleared before the export, so that the marks set below come from the copied modules and not
    // from earlier work.
    ModuleRegistry::instance().resetInUseFlags(false);
    setSerialisationMode(serialisation::ordinary);

    if (patchManager_)
        patchManager_->Export(root, savemode::projectFile);
    auto* modules = root->InsertNewChildElement("modules");
    for (auto* child : children_)
    {
        if (dynamic_cast<CLine2*>(child) || !child->IsIncludedInCopy())
            continue;
        DocArchive archive;
        archive.storing = true;
        archive.element = modules->InsertNewChildElement("module");
        archive.saveMode = savemode::projectFile;
        child->Serialise(archive);
        markInUse(child->GetType());
    }
    auto* lines = root->InsertNewChildElement("lines");
    for (auto* child : children_)
    {
        auto* wire = dynamic_cast<CLine2*>(child);
        if (wire && wire->IsIncludedInCopy())
            wire->ExportXml(lines->InsertNewChildElement("line"), savemode::projectFile);
    }
    // The list comes after the modules, when their types have been marked.
    if (withModuleList)
        writePluginList(root, pluginlistform::document);

    patchManager_ = ownManager;
    doccontext::clipboardMode = false;
    doccontext::copyRoot = nullptr;
    setSerialisationMode(serialisation::ordinary);
}

// Walks outwards from start, which is itself tested first, and returns the nearest container with
// a polyphony source. If none has one, the result is the outermost container; a null start gives
// null.
CContainer* CContainer::FindVoiceContainer(CContainer* start)
{
    CContainer* outermost = start;
    for (CContainer* c = start; c; c = c->GetParent())
    {
        if (c->HasPolyphonySource())
            return c;
        outermost = c;
    }
    return outermost;
}
