// The module object's project-file element and JSON form.

#include "core/HostControls.h"
#include "core/PinDatatype.h"
#include "core/TextEncoding.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CPlugIO4.h"
#include "document/CUG.h"
#include "document/SerialisationContext.h"
#include "document/XmlFormHelpers.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/LegacyTables.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/Module_Info.h"

#include <json/json.h>
#include <tinyxml2.h>

#include <set>

// Writes a module object to its XML element, reads it back, and describes it as JSON. ExportXml
// and ImportXml both call the base class first. Pins travel in order as children of a plugs
// element, with an idx attribute only after a gap: when pin 1 is left out, pin 2 gets idx 2
// because the last one written was 0. ImportXml reads the shared attributes before the pins and
// asks PlugForFileIndex for each pin, which may grow the module to reach it. ExportJson chooses
// its members by the save mode.
void CUG::ExportXml(tinyxml2::XMLElement* element, int saveMode)
{
    CDocOb::ExportXml(element, saveMode);
    if (!plugs_.empty())
    {
        auto* plugs = element->GetDocument()->NewElement("plugs");
        int previous = -1;
        for (int i = 0; i < static_cast<int>(plugs_.size()); ++i)
        {
            IPlug* pin = plugs_[static_cast<std::size_t>(i)];
            auto* plug = element->GetDocument()->NewElement("plug");
            pin->ExportXml(plug, saveMode);
            // A pin that wrote no attributes has nothing to save, so its element is dropped and
            // the gap shows in the next idx. A spare pin keeps its element even when it is empty.
            if (!plug->FirstAttribute() && !pin->IsSpare())
            {
                element->GetDocument()->DeleteNode(plug);
                continue;
            }
            if (i != previous + 1)
                plug->SetAttribute("idx", i);
            previous = i;
            plugs->InsertEndChild(plug);
        }
        if (plugs->FirstChildElement())
            element->InsertEndChild(plugs);
        else
            element->GetDocument()->DeleteNode(plugs);
    }
    WriteCommonAttributes(element);
}

void CUG::WriteCommonAttributes(tinyxml2::XMLElement* element)
{
    writeRectElement(element, "structRect", structRect_);
    if (muted_)
        element->SetAttribute("muted", true);
    if (excludeFromVst)
        element->SetAttribute("excludeFromVst", true);
    if (excludeFromJUCE)
        element->SetAttribute("excludeFromJUCE", true);
    // The name is stored only when it differs from the type's display name, or when there is no
    // type to take one from; ReadCommonAttributes fills the gap with the display name.
    if (!type_ || title_.value != wideToUtf8(moduleDisplayName(*type_)))
        element->SetAttribute("name", title_.value.c_str());
}

// Registers the object under its handle once the base class has done its part, then restores the
// shared attributes and the pins. An element without idx takes the position after the last pin
// restored: after idx 4, the next plain element is pin 5.
void CUG::ImportXml(DocHandleMap& handles, const tinyxml2::XMLElement* element, int saveMode)
{
    CDocOb::ImportXml(handles, element, saveMode);
    handles[GetHandle()] = this;
    ReadCommonAttributes(element);

    if (const auto* plugs = element->FirstChildElement("plugs"))
    {
        int i = 0;
        for (const auto* plug = plugs->FirstChildElement(); plug; plug = plug->NextSiblingElement())
        {
            int index = i;
            if (plug->QueryIntAttribute("idx", &index) != tinyxml2::XML_SUCCESS)
                index = i;
            // An index the module cannot have is ignored, with the element.
            IPlug* pin = PlugForFileIndex(index);
            if (!pin)
                continue;
            pin->ImportXml(plug, saveMode);
            i = index + 1;
        }
    }

    // An I/O module always ends with one pin that is free to tie.
    if (type_ && (type_->getFlags() & moduleflag::ioModule))
    {
        // Null when there is no pin or the last one is not an I/O pin; either way a fresh one is
        // added. A last pin with a partner is already tied, so it does not count as free.
        auto* last = plugs_.empty() ? nullptr : dynamic_cast<CPlugIO4*>(plugs_.back());
        InterfaceObject* spare = type_->getDspPin(0);
        if ((!last || last->GetPartner()) && spare)
        {
            IPlug* pin = CreatePlug(spare);
            pin->SetModule(this);
            plugs_.push_back(pin);
        }
    }
}

void CUG::ReadCommonAttributes(const tinyxml2::XMLElement* element)
{
    structRect_ = readRectElement(element, "structRect");
    muted_ = element->BoolAttribute("muted", false);
    excludeFromVst = element->BoolAttribute("excludeFromVst", false);
    excludeFromJUCE = element->BoolAttribute("excludeFromJUCE", false);
    // Through wide text, so that bytes that are no UTF-8 never reach the views.
    if (const char* name = element->Attribute("name"))
        title_.set(wideToUtf8(utf8ToWide(name)));
    else if (type_)
        title_.set(wideToUtf8(moduleDisplayName(*type_)));
}

// Finds the pin at a file index, duplicating the last pin as often as needed to reach it. Returns
// null for an index out of range, when the last pin cannot be duplicated, or when the growth is
// refused.
IPlug* CUG::PlugForFileIndex(int index)
{
    if (index < 0 || index >= maxAutoDuplicatePins)
        return nullptr;
    // With 5 pins and index 7, 3 are missing. The whole growth is asked for before the first copy
    // is made, so a refused index leaves the pins as they were.
    const int64_t missing = index + 1 - static_cast<int64_t>(plugs_.size());
    if (missing > 0)
    {
        IPlug* last = plugs_.empty() ? nullptr : plugs_.back();
        if (!last || !last->IsAutoDuplicate() || !pinGrowthAllowed(missing))
            return nullptr;
        takePinGrowth(missing);
    }
    while (static_cast<int>(plugs_.size()) <= index)
    {
        IPlug* last = plugs_.empty() ? nullptr : plugs_.back();
        if (!last || !last->IsAutoDuplicate())
            return nullptr;
        IPlug* copy = last->CreateAutoDuplicate();
        copy->SetModule(this);
        plugs_.push_back(copy);
    }
    return plugs_[static_cast<std::size_t>(index)];
}

namespace
{
// The value a GUI input shows when it is fed through container I/O pins whose
// inner end is unconnected; false when the chain ends on an ordinary pin.
bool valueThroughIoPins(IPlug* input, std::string& value)
{
    // Each I/O pin may be passed once, so that pins wired in a ring end the walk instead of
    // looping for ever.
    std::set<const IPlug*> visited;
    IPlug* far = input->GetConnectedPlug();
    while (auto* io = dynamic_cast<CPlugIO4*>(far))
    {
        CPlugIO4* partner = io->GetPartner();
        if (!partner || !visited.insert(io).second)
            return false;
        // Nothing feeds the far side, so the value set on that I/O pin is what reaches the input.
        if (partner->GetConnectionCount() == 0)
        {
            value = wideToUtf8(partner->GetDefault());
            return true;
        }
        far = partner->GetConnectedPlug();
    }
    return false;
}
} // namespace

// Fills value according to the save mode, and leaves it untouched when the module has no place in
// that form.
void CUG::ExportJson(Json::Value& value, int saveMode)
{
    const int32_t flags = GetTypeFlags();
    const bool panelForms = saveMode == savemode::panelJson || saveMode == savemode::exportedPanelJson;
    if (panelForms && !(flags & moduleflag::showOnPanel))
        return;

    const std::wstring id = GetTypeId();
    const bool control = id == L"List Entry" || id == L"Slider" || id == L"Text Entry";
    auto* container = dynamic_cast<CContainer*>(this);
    const bool showsControls = id == L"Container" && container && container->ShowsControls(viewtype::panel);
    const bool guiSection = type_ && type_->hasGuiSection;
    const int graphicsApi = type_ ? type_->getGraphicsApi() : 0;
    const int sdkVersion = type_ ? type_->getSdkVersion() : 0;

    // The forms not tested here describe every module. In the panel forms a GUI section with
    // graphics API 0 needs SDK version 2 or more; with version 1 the module is left out unless it
    // is one of the controls or a container that shows some.
    bool described = true;
    if (panelForms)
        described =
            showsControls || control || (guiSection && (graphicsApi == 6 || (graphicsApi == 0 && sdkVersion >= 2)));
    else if (saveMode == savemode::kelvaneJson)
        described = guiSection && graphicsApi == 7;
    if (!described)
        return;

    CDocOb::ExportJson(value, saveMode);
    // Placed after the returns above, so a module that is left out does not mark its type as used.
    if (type_ && (sdkVersion >= 2 || saveMode == savemode::projectFile))
        type_->inUse = true;
    if (saveMode == savemode::structureJson || saveMode == savemode::projectFile)
    {
        value["sl"] = structRect_.left;
        value["st"] = structRect_.top;
        value["sr"] = structRect_.right;
        value["sb"] = structRect_.bottom;
    }
    if (showsControls || control || graphicsApi == 6)
    {
        const DocRect panel = GetRect(viewtype::panel);
        value["pl"] = panel.left;
        value["pt"] = panel.top;
        value["pr"] = panel.right;
        value["pb"] = panel.bottom;
    }
    if (saveMode == savemode::structureJson)
    {
        value["title"] = title_.value;
        value["muted"] = IsInactive();
    }

    Json::Value pins(Json::arrayValue);
    int count = 0;
    bool autoCopy = false;
    // The id assumed for the next GUI entry; the check below writes Id only where the real one
    // differs. After GUI ids 0 and 1, id 4 differs from 2, is written and resets the count, so 5
    // needs none.
    int expected = 0;
    for (IPlug* pin : plugs_)
    {
        const bool gui = pin->IsGuiPlug();
        if (pin->IsSpare() || (panelForms && !gui))
            continue;
        ++count;
        Json::Value p(Json::objectValue);
        pin->ExportJson(p, saveMode);

        auto* plug = dynamic_cast<CPlug4*>(pin);
        const InterfaceObject* description = plug ? plug->GetDescription() : nullptr;
        if (description && isContainerScopedHostControl(description->getHostControl()) &&
            !value.isMember("VoiceContainer"))
        {
            if (CContainer* voices = CContainer::FindVoiceContainer(parent_))
                value["VoiceContainer"] = voices->GetHandle();
        }
        if (pin->GetDatatype() == DT_ENUM && pin->GetDirection() == DR_OUT)
        {
            const std::wstring list = pin->GetEnumList();
            if (!list.empty())
                p["EnumList"] = wideToUtf8(list);
        }
        if (pin->IsAutoDuplicate())
        {
            if (auto* io = dynamic_cast<CPlugIO4*>(pin))
            {
                if (panelForms && gui)
                    continue;
                p["Direction"] = io->GetDirection();
                p["Datatype"] = io->GetDatatype();
                if (gui)
                    p["GuiPin"] = 1;
                CPlugIO4* partner = io->GetPartner();
                if ((flags & moduleflag::ioModule) && !gui && partner && partner->GetModule())
                {
                    p["TiedTo"] = partner->GetModule()->GetHandle();
                    p["TiedToPinIdx"] = partner->GetModule()->GetPinIndexOfKind(partner, true);
                }
            }
            else
            {
                p["AutoCopy"] = description ? description->getPinId() : 0;
                p["Id"] = pin->GetAutoDuplicateIndex();
                autoCopy = true;
            }
        }
        if (gui && pin->GetDirection() == DR_IN && pin->GetConnectionCount() > 0)
        {
            std::string shown;
            if (valueThroughIoPins(pin, shown))
                p["default"] = shown;
        }
        // Tested before the position is added, so a pin with nothing but its position to tell is
        // dropped.
        if (p.empty())
            continue;
        if (gui)
        {
            const int pinId = pin->GetAutoDuplicateIndex();
            if (pinId != expected)
            {
                p["Id"] = pinId;
                expected = pinId;
            }
        }
        else
        {
            // Engine pins get their index in every entry, so gaps among them need no tracking; the
            // entry still advances the expected GUI id.
            p["Idx"] = GetPinIndexOfKind(pin, true);
        }
        pins.append(p);
        ++expected;
    }
    if (!pins.empty())
        value["Pins"] = pins;
    if (autoCopy)
        value["PinCount"] = count;
}
