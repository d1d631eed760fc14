// The DSP description writer: module elements, their pins, containers with
// their modules, wires and patch managers.

#include "document/DspDescription.h"

#include "core/PinDatatype.h"
#include "core/TextEncoding.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CPlug4.h"
#include "document/CPlugIO4.h"
#include "document/IPatchManager.h"
#include "document/IPlug.h"
#include "document/SerialisationContext.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"

#include <tinyxml.h>

namespace
{
// The "Plug" element of one pin, or null when the engine needs nothing beyond the type's description.
TiXmlElement* exportPinDspXml(CUG& module, IPlug* pin, int mode)
{
    // The returned element may be null. Each later step makes one only when it has an attribute to
    // write, so a pin with nothing to add ends as null. The caller owns the result until it links
    // it under "Plugs".
    TiXmlElement* element = pin->ExportDspXml();

    if (pin->GetDirection() == DR_OUT && pin->GetDatatype() == DT_ENUM)
    {
        const std::wstring list = pin->GetEnumList();
        if (!list.empty())
        {
            if (!element)
                element = new TiXmlElement("Plug");
            element->SetAttribute("EnumList", wideToUtf8(list));
        }
    }

    // The index alone is no reason to make an element, and 0 is expressed by leaving "Idx" out.
    // This runs before the auto-duplicate step, so an element first made there carries no "Idx".
    if (element)
    {
        const int index = module.GetPinIndexOfKind(pin, true);
        if (index != 0)
            element->SetAttribute("Idx", index);
    }

    if (pin->IsAutoDuplicate())
    {
        if (!element)
            element = new TiXmlElement("Plug");
        // Pins of containers and I/O modules state their own direction and datatype. An ordinary
        // copied pin instead names, through "AutoCopy", the id of the pin description it was
        // copied from.
        if (auto* io = dynamic_cast<CPlugIO4*>(pin))
        {
            element->SetAttribute("Direction", io->GetDirection());
            element->SetAttribute("Datatype", io->GetDatatype());
            if (module.GetTypeFlags() & moduleflag::ioModule)
            {
                // The two sides of a container boundary are joined by naming the partner's module
                // handle and pin index. A partner that has no module yet cannot be named, so
                // nothing is written.
                CPlugIO4* partner = io->GetPartner();
                if (partner && partner->GetModule())
                {
                    element->SetAttribute("TiedTo", partner->GetModule()->GetHandle());
                    element->SetAttribute("TiedToPinIdx", partner->GetModule()->GetPinIndexOfKind(partner, true));
                }
            }
            else if (io->GetName().starts_with(L"*"))
            {
                element->SetAttribute("CV", 1);
            }
        }
        else if (auto* plug = dynamic_cast<CPlug4*>(pin))
        {
            if (InterfaceObject* description = plug->GetDescription())
                element->SetAttribute("AutoCopy", description->getPinId());
            if (mode != dspmode::engine)
                element->SetAttribute("Id", pin->GetAutoDuplicateIndex());
        }
    }
    return element;
}
} // namespace

TiXmlElement* CUG::ExportDspXml(TiXmlElement* parent, int mode)
{
    // This base version writes nothing in childControllers mode, so only overrides can contribute
    // there.
    if (IsInactive() || mode == dspmode::childControllers)
        return nullptr;
    // A module's exclusion mark counts only while the matching bit is set in the shared flags
    // word. The engine build uses 0x2001, which holds neither 0x4000 nor 0x20000, so marked
    // modules stay in it.
    if ((excludeFromVst && (doccontext::exportFlags & 0x4000)) ||
        (excludeFromJUCE && (doccontext::exportFlags & 0x20000)))
        return nullptr;
    if (!type_ || !type_->hasDspPart())
        return nullptr;
    // An exported plug-in's module database and static-link list are the types its description
    // names, built-in ones included.
    if (type_->getSdkVersion() >= 2 || mode == dspmode::exportedPlugin)
        type_->inUse = true;

    auto* element = new TiXmlElement("Module");
    // Linking hands ownership to the parent at once. The pointer returned at the end is borrowed,
    // for a container to add its contents to.
    parent->LinkEndChild(element);
    element->SetAttribute("Id", GetHandle());
    element->SetAttribute("Type", wideToUtf8(type_->getId()));
    // The engine reports the load of a module whose CPU meter is on; only the engine's own build asks.
    if (cpuHistory && mode == dspmode::engine)
        element->SetAttribute("Debugger", 1);

    // Made at the first pin that has something to write, so a module whose pins all give null gets
    // no empty "Plugs" element.
    TiXmlElement* plugs = nullptr;
    for (IPlug* pin : plugs_)
    {
        if (pin->IsSpare() || pin->IsGuiPlug())
            continue;
        if (TiXmlElement* plug = exportPinDspXml(*this, pin, mode))
        {
            if (!plugs)
                plugs = new TiXmlElement("Plugs");
            plugs->LinkEndChild(plug);
        }
    }
    if (plugs)
        element->LinkEndChild(plugs);
    return element;
}

// Takes one of three paths: pass the call to the children, write only a patch manager, or write
// the container as a module followed by its contents.
TiXmlElement* CContainer::ExportDspXml(TiXmlElement* parent, int mode)
{
    if (mode == dspmode::childControllers)
    {
        // The container adds no element of its own here. Nested containers pass the same parent
        // down, so what their modules write ends up in one flat list.
        for (CDocOb* child : children_)
            if (auto* module = dynamic_cast<CUG*>(child))
                module->ExportDspXml(parent, mode);
        return nullptr;
    }

    if (!parent_ && mode == dspmode::exportedController)
    {
        // The first child container is the exported one and later ones are ignored. Numbers are
        // assigned before the manager writes itself. With no child container the loop ends and the
        // ordinary path below is taken.
        for (CDocOb* child : children_)
        {
            auto* container = dynamic_cast<CContainer*>(child);
            if (!container)
                continue;
            if (IPatchManager* manager = container->GetPatchManager())
                manager->AssignVstParameterNumbers();
            if (IPatchManager* own = container->GetOwnPatchManager())
                own->ExportDspXml(parent, mode);
            return nullptr;
        }
    }

    // The base call decides whether the container takes part at all. When it gives null, the
    // modules and wires inside are left out too.
    TiXmlElement* element = CUG::ExportDspXml(parent, mode);
    if (!element)
        return nullptr;

    // Either its own patch manager or an active direct child with the polyphonicSource2 flag makes
    // the container write "ExpandInline" as 0. Deeper modules are not looked at.
    bool keepsOwnContainer = patchManager_ != nullptr;
    for (CDocOb* child : children_)
    {
        auto* module = dynamic_cast<CUG*>(child);
        if (module && !module->IsInactive() && (module->GetTypeFlags() & moduleflag::polyphonicSource2))
            keepsOwnContainer = true;
    }
    if (keepsOwnContainer)
    {
        element->SetAttribute("ExpandInline", 0);
        if (HasPolyphonySource())
        {
            element->SetAttribute("Polyphonic", 1);
            // Called for its side effect: passing true creates any missing host control parameter.
            // This has to come before ExportDspContents, which writes the patch manager's element.
            if (IPatchManager* manager = GetPatchManager())
                for (int hostControl : {21, 22, 14, 40}) // polyphony, reserve voices, allocation mode, portamento
                    manager->GetHostControlParameter(hostControl, true, this, L"");
        }
    }
    ExportDspContents(element, mode);
    return element;
}

void CContainer::ExportDspContents(TiXmlElement* element, int mode)
{
    auto* modules = new TiXmlElement("Modules");
    element->LinkEndChild(modules);
    if (parent_ || mode == dspmode::engine)
    {
        // Nested containers, and the top one in the engine build, write their children from last
        // to first.
        for (auto it = children_.rbegin(); it != children_.rend(); ++it)
            if (auto* module = dynamic_cast<CUG*>(*it))
                module->ExportDspXml(modules, mode);
    }
    else
    {
        // In an export the top container writes just its first child container, the same one the
        // exportedController path picks.
        for (CDocOb* child : children_)
            if (auto* container = dynamic_cast<CContainer*>(child))
            {
                container->ExportDspXml(modules, mode);
                break;
            }
    }

    auto* lines = new TiXmlElement("Lines");
    element->LinkEndChild(lines);
    for (CDocOb* child : children_)
    {
        auto* module = dynamic_cast<CUG*>(child);
        // A wire is written only when both its modules are: an exported
        // description must not name a module it leaves out.
        if (!module || !module->IsIncludedInExport())
            continue;
        for (IPlug* pin : module->GetPlugs())
        {
            // Wires are reached from their output end only, so one that both pins list is still
            // written once.
            if (pin->GetDirection() != DR_OUT || pin->IsGuiPlug())
                continue;
            for (CLine2* wire : pin->GetConnections())
            {
                IPlug* from = wire->GetFrom();
                IPlug* to = wire->GetTo();
                if (from != pin || !to || !to->GetModule())
                    continue;
                CUG* destination = to->GetModule();
                if (!destination->IsIncludedInExport())
                    continue;
                if (auto* io = dynamic_cast<CPlugIO4*>(to))
                {
                    // A wire into an I/O pin with an inactive partner is dropped only when the
                    // partner's module lies at least two containers deep. If that module sits
                    // directly in the top container, its parent has no parent and the wire stays.
                    CPlugIO4* partner = io->GetPartner();
                    if (partner && io->IsPartnerInactive() && partner->GetModule() &&
                        partner->GetModule()->GetParent() && partner->GetModule()->GetParent()->GetParent())
                        continue;
                }
                auto* line = new TiXmlElement("Line");
                const int fromIndex = module->GetPinIndexOfKind(pin, true);
                // Index 0 is left out at both ends: a wire from pin 0 to pin 2 has "ToPin" 2 and
                // no "FromPin".
                if (fromIndex != 0)
                    line->SetAttribute("FromPin", fromIndex);
                line->SetAttribute("From", module->GetHandle());
                const int toIndex = destination->GetPinIndexOfKind(to, true);
                if (toIndex != 0)
                    line->SetAttribute("ToPin", toIndex);
                line->SetAttribute("To", destination->GetHandle());
                lines->LinkEndChild(line);
            }
        }
    }

    if (patchManager_)
    {
        // Other modes write the parameter numbers as they already stand.
        if (mode == dspmode::engine)
            patchManager_->AssignVstParameterNumbers();
        patchManager_->ExportDspXml(element, mode);
    }
}

std::unique_ptr<TiXmlDocument> writeEngineDspDescription(CContainer& master)
{
    // The walk reads this shared word, so it must be set first. It ends at 0 rather than at its
    // former value, so do not call this during another export.
    doccontext::exportFlags = engineBuildExportFlags;
    ModuleRegistry::instance().resetInUseFlags(false);
    auto document = std::make_unique<TiXmlDocument>();
    document->LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement("Document");
    document->LinkEndChild(root);
    auto* dsp = new TiXmlElement("DSP");
    root->LinkEndChild(dsp);
    master.ExportDspXml(dsp, dspmode::engine);
    doccontext::exportFlags = 0;
    return document;
}
