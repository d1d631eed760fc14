// Module set-up from the DSP description or by code, pins from the module type, and copies per voice.

#include "core/TextEncoding.h"
#include "engine/IWbAudioMaster.h"
#include "engine/ListedPinCache.h"
#include "engine/UPlug.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "engine/ug_patch_param_setter.h"
#include "engine/ug_patch_param_watcher.h"
#include "moduledb/InterfaceObjectArray.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/Module_Info.h"
#include "moduledb/PinFlags.h"

#include <string>
#include <tinyxml.h>
#include <utility>
#include <vector>

namespace
{
// Builds modules with their plugs, from a DSP description, from code, or as a copy of another
// module. The three ways share one walk over the pin descriptions, which fixes plug order and pin
// ids. Plugs come first, then audio buffers, then bindings to parameters. Voice copies are made in
// two stages: modules are cloned and entered in a map, and afterwards the wires are rebuilt by
// looking up the partners in that map, which relies on plug indexes being equal in original and
// copy.
bool attributeIsTrue(const TiXmlElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    if (!text)
        return false;
    const std::string value(text);
    return value == "true" || value == "1";
}

std::wstring describeEntry(const char* what, int32_t value)
{
    return utf8ToWide(what) + std::to_wstring(value);
}

// One pin description a plug is made from, with the members of this module it binds to.
struct PlugSource
{
    int32_t id;
    const InterfaceObject& description;
    bool listed; // listed by the module itself (else a DSP pin of its type)
    void* variable;
    void* bufferMember;
};

// The addresses point at members of this very module, which is why a copy builds its plugs anew
// instead of taking over the original's pointers.
UPlug* makePlug(ug_base& module, const PlugSource& source)
{
    auto* plug = new UPlug(&module, source.description);
    plug->valuePtr = source.variable;
    plug->boundMember = source.bufferMember;
    plug->pinId = source.id;
    module.AddPlug(plug);
    return plug;
}

// The pin descriptions plugs are made from, in plug order, with their pin ids: what the module
// lists itself for types flagged so (numbered by list position, as the module database numbers
// them; listed once per class where the class caches them), else the type's DSP pins in pin-id
// order. GUI and auto-duplicating pins get no plug.
template <class Visit> void forEachPlugDescription(ug_base& module, Visit visit)
{
    Module_Info* type = module.moduleType;
    if (!type)
        return;
    // Skipped pins still use up an id. If pin 1 of three is a GUI pin, plugs 0 and 1 have the pin
    // ids 0 and 2, so index and id must not be mixed up.
    auto wanted = [](const InterfaceObject& d)
    { return !d.hasFlag(pinflag::guiPin) && !d.hasFlag(pinflag::autoDuplicate); };

    if (type->getFlags() & moduleflag::listsOwnPins)
    {
        // A cache that does not fit this module is passed over, and the module lists its pins
        // again.
        if (const ListedPinCache* cache = module.CachedPins(); cache && cache->Fits(module))
        {
            for (size_t i = 0; i < cache->size(); ++i)
                if (wanted(cache->Pin(i)))
                    visit(PlugSource{static_cast<int32_t>(i), cache->Pin(i), true, cache->VariableIn(module, i),
                                     cache->BufferMemberIn(module, i)});
            return;
        }
        InterfaceObjectArray pins;
        module.ListPins(pins);
        for (size_t i = 0; i < pins.size(); ++i)
            if (wanted(*pins[i]))
                visit(PlugSource{static_cast<int32_t>(i), *pins[i], true, pins[i]->getVariableAddress(),
                                 pins[i]->getBufferMember()});
        return;
    }
    for (const auto& [id, d] : type->getDspPins())
        if (wanted(*d))
            visit(PlugSource{id, *d, false, d->getVariableAddress(), d->getBufferMember()});
}
} // namespace

// Reads the entries under "Plugs" in order. An entry with a Direction adds a pin of its own, one
// with AutoCopy adds another plug from one of the type's pins, and one with a Default sets the
// text of the plug at Idx. Bad entries are reported and setup carries on.
void ug_base::SetupFromXml(IWbAudioMaster* master, TiXmlElement* element)
{
    audioMaster = master;
    int id = 0;
    // Registered before the pins are read, so a tied pin can find this module by its id.
    if (element->QueryIntAttribute("Id", &id) == TIXML_SUCCESS)
        master->RegisterModule(this, id);

    CreatePlugsFromInfo();
    InsertHelperModules();

    std::vector<std::pair<int, std::string>> defaults;
    TiXmlElement* plugsElement = element->FirstChildElement("Plugs");
    for (TiXmlElement* entry = plugsElement ? plugsElement->FirstChildElement() : nullptr; entry;
         entry = entry->NextSiblingElement())
    {
        int direction = 0;
        if (entry->QueryIntAttribute("Direction", &direction) == TIXML_SUCCESS)
        {
            // Stays -1 if the attribute is missing, which then fails the datatype check like an
            // unknown code.
            int datatype = -1;
            entry->QueryIntAttribute("Datatype", &datatype);
            if (!isValidPinDatatype(datatype) || (direction != DR_IN && direction != DR_OUT))
            {
                // The plug still takes its place, so later plug indexes keep their meaning.
                ShowMessage(describeEntry("DSP description: extra pin with unknown datatype ", datatype));
                datatype = DT_UNNAMED;
                direction = direction == DR_OUT ? DR_OUT : DR_IN;
            }
            auto* plug = new UPlug(this, static_cast<PinDirection>(direction), static_cast<PinDatatype>(datatype));
            plug->pinId = 0;
            AddPlug(plug);
            if (const char* text = entry->Attribute("Default"); text && parentContainer)
                plug->SetDefault(text);

            if (flags & UGF_TIED_PINS)
            {
                int tiedTo = -1;
                int tiedToPinIdx = -1;
                entry->QueryIntAttribute("TiedTo", &tiedTo);
                entry->QueryIntAttribute("TiedToPinIdx", &tiedToPinIdx);
                auto* partner = dynamic_cast<ug_base*>(master->FindModule(tiedTo));
                UPlug* partnerPlug = partner ? partner->GetPlug(tiedToPinIdx) : nullptr;
                if (partnerPlug && partnerPlug != plug)
                {
                    // The tie is set on both plugs, so one side's entry is enough. It works only
                    // if the partner and its pin exist by now; a pin tied to itself is refused.
                    plug->tiedPlug = partnerPlug;
                    partnerPlug->tiedPlug = plug;
                }
                else if (!partner)
                {
                    ShowMessage(describeEntry("DSP description: pin tied to a module that does not exist: ", tiedTo));
                }
                else
                {
                    ShowMessage(
                        describeEntry("DSP description: pin tied to a pin that does not exist: ", tiedToPinIdx));
                }
            }
            else if (attributeIsTrue(entry, "CV"))
            {
                plug->flags |= PF_CV;
            }
            continue;
        }

        int autoCopy = 0;
        if (moduleType && entry->QueryIntAttribute("AutoCopy", &autoCopy) == TIXML_SUCCESS)
            if (InterfaceObject* description = moduleType->getDspPin(autoCopy))
                AddPlug(new UPlug(this, *description));

        if (const char* text = entry->Attribute("Default"))
        {
            // An entry without Idx means plug 0. The text is kept for later, because the index may
            // belong to a plug that a following entry adds.
            int index = 0;
            entry->QueryIntAttribute("Idx", &index);
            defaults.emplace_back(index, text);
        }
    }

    CreateAudioBuffers();

    if (parentContainer)
        for (const auto& [index, text] : defaults)
        {
            if (UPlug* plug = GetPlug(index))
                plug->SetDefault(text);
            else
                ShowMessage(describeEntry("DSP description: default for a pin that does not exist: ", index));
        }

    ConnectParameterPins();

    int debugger = 0;
    if (element->QueryIntAttribute("Debugger", &debugger) == TIXML_SUCCESS)
    {
        // A module without a parent container is monitored through the module that acts as its
        // audio master, if that is one.
        ug_base* monitored = this;
        if (!parentContainer)
            if (auto* oversampler = dynamic_cast<ug_base*>(audioMaster))
                monitored = oversampler;
        // The copies of the monitored module that exist by now get a monitor each; copies made
        // later get theirs in CopyToClone.
        for (ug_base* m = monitored; m; m = m->nextClone)
            m->probe = std::make_unique<ModuleMonitor>(m);
    }
}

// Setup for a module inserted by code. It should already be in its container, since audio master,
// patch manager container and CPU parent come from there. Callers that need other values set them
// after this call.
void ug_base::SetupDynamic()
{
    cpuParent = parentContainer;
    if (parentContainer)
    {
        if (parentContainer->audioMaster)
            parentContainer->audioMaster->RegisterDynamicModule(this);
        audioMaster = parentContainer->audioMaster;
        patchManagerContainer = parentContainer->patchManagerContainer;
    }
    forEachPlugDescription(*this, [this](const PlugSource& source) { makePlug(*this, source); });
    CreateAudioBuffers();
    ConnectParameterPins();
}

// Differs from SetupDynamic in that pins from the type are offered to AssignPlugVariable by id, so
// the module can bind them to its members. Pins it listed itself bring their addresses along.
void ug_base::CreatePlugsFromInfo()
{
    forEachPlugDescription(*this,
                           [this](const PlugSource& source)
                           {
                               UPlug* plug = makePlug(*this, source);
                               if (!source.listed)
                                   AssignPlugVariable(source.id, plug);
                           });
}

// Binds pins to host controls or patch parameters. Outputs are watched, as they report a value,
// while inputs are driven by the container or its setter. Nothing happens without a type or a
// container.
void ug_base::ConnectParameterPins()
{
    if (!moduleType || !parentContainer)
        return;
    // Counts plugs, not pins: GUI pins have no plug, so with a GUI pin at id 1 the pin at id 2 is
    // plug 1.
    int32_t n = 0;
    for (const auto& [id, d] : moduleType->getDspPins())
    {
        if (d->isGuiPin())
            continue;
        UPlug* plug = GetPlug(n++);
        if (!plug)
            return;
        // Checked first, so a pin that carries both flags is bound to the host control.
        if (d->hasFlag(pinflag::hostControlBound))
        {
            if (plug->direction == DR_OUT)
            {
                if (auto* watcher = parentContainer->GetParameterWatcher())
                    watcher->WatchHostControl(d->getHostControl(), plug);
            }
            else
            {
                parentContainer->ConnectHostControl(d->getHostControl(), plug);
            }
        }
        else if (d->hasFlag(pinflag::parameterBound))
        {
            if (plug->direction == DR_OUT)
            {
                if (auto* watcher = parentContainer->GetParameterWatcher())
                    watcher->WatchParameter(handle, d->getParameterId(), plug);
            }
            else if (auto* setter = parentContainer->GetParameterSetter())
            {
                setter->ConnectParameterById(handle, d->getParameterId(), plug);
            }
        }
    }
}

// Gives unconnected inputs the default text of their type. A forwarded input is skipped as well,
// because its signal arrives at another plug. The description is looked up by pin id, as the plug
// index can differ from it.
void ug_base::ApplyPinDefaults()
{
    for (auto* plug : plugs)
    {
        if (plug->direction != DR_IN || !plug->connections.empty() || plug->forwardPlug || plug->datatype == DT_MIDI)
            continue;
        std::string text;
        if (moduleType)
            if (InterfaceObject* description = moduleType->getDspPin(plug->pinId))
                text = wideToUtf8(description->getDefault());
        plug->SetDefault(text);
    }
}

// ---------------------------------------------------------------------------------------------
// Copies per voice

ug_base* ug_base::Clone()
{
    ug_base* clone = Create();
    if (clone)
        CopyToClone(clone);
    return clone;
}

// The master is set after Clone, which has copied the original's. The map entry is what lets the
// reconnecting methods below find this copy.
ug_base* ug_base::CloneInto(IWbAudioMaster* master, CloneMap& cloneMap)
{
    ug_base* clone = Clone();
    if (!clone)
        return nullptr;
    clone->audioMaster = master;
    cloneMap.emplace(this, clone);
    return clone;
}

void ug_base::CopyToClone(ug_base* clone)
{
    // Copies are appended, so the chain keeps the order in which they were made. The head is
    // shared by all of them.
    ug_base* last = this;
    while (last->nextClone)
        last = last->nextClone;
    last->nextClone = clone;
    clone->cloneHead = cloneHead;

    // The type has to be there before CreatePlugsFromInfo, which makes no plugs without it.
    clone->moduleType = moduleType;
    clone->handle = handle;
    clone->ownLatency = ownLatency;
    clone->parentContainer = parentContainer;
    clone->cpuParent = cpuParent;
    clone->patchManagerContainer = patchManagerContainer;
    clone->audioMaster = audioMaster;

    clone->CreatePlugsFromInfo();
    // Adds the plugs that do not come from the type, such as extra pins from the description. With
    // 4 plugs from the type and 6 in the original, this copies indexes 4 and 5, so both modules
    // end with the same indexes.
    for (size_t i = clone->plugs.size(); i < plugs.size(); ++i)
        clone->AddPlug(new UPlug(clone, *plugs[i]));
    clone->CreateAudioBuffers();
    // The copy starts neither open nor suspended, whatever the original's state.
    clone->flags = flags & ~(UGF_SUSPENDED | UGF_OPEN);
    if (probe)
        clone->probe = std::make_unique<ModuleMonitor>(clone);
}

// Rebuilds the prototype's wires on this copy. An output goes to the partner's copy if the map has
// one, or to the same module if that is not polyphonic. For an oscillator into a filter into an
// adder, the copied oscillator feeds the copied filter, and the copied filter feeds the one adder.
// The map must hold the voice's copies before this is called.
void ug_base::ReconnectCopy(ug_base* prototype, CloneMap& cloneMap)
{
    for (size_t i = 0; i < prototype->plugs.size(); ++i)
    {
        UPlug* original = prototype->plugs[i];
        UPlug* copy = GetPlug(static_cast<int32_t>(i));
        if (!copy)
            continue;
        // A copy, because connecting to a shared input can insert an adder there, which takes the
        // prototype's own wire off this list.
        const std::vector<UPlug*> wires = original->connections;
        for (auto it = wires.rbegin(); it != wires.rend(); ++it)
        {
            UPlug* other = *it;
            if (original->direction == DR_OUT)
            {
                ug_base* counterpart = nullptr;
                if (auto found = cloneMap.find(other->owner); found != cloneMap.end())
                    counterpart = found->second;
                else if (!other->owner->IsPolyphonic())
                    counterpart = other->owner;
                if (UPlug* to = counterpart ? counterpart->GetPlug(other->index) : nullptr)
                    Connect(copy, to);
            }
            else if (!other->owner->IsPolyphonic())
            {
                Connect(other, copy);
            }
        }
    }
}

// Handles outputs alone. Unlike ReconnectCopy, it keeps the original partner when the map has no
// copy, even if that partner is polyphonic. Input wires have to come from elsewhere.
void ug_base::ReconnectOutputsByMap(ug_base* prototype, CloneMap& cloneMap)
{
    for (size_t i = 0; i < prototype->plugs.size(); ++i)
    {
        UPlug* original = prototype->plugs[i];
        UPlug* copy = GetPlug(static_cast<int32_t>(i));
        if (original->direction != DR_OUT || !copy)
            continue;
        const std::vector<UPlug*> wires = original->connections;
        for (auto it = wires.rbegin(); it != wires.rend(); ++it)
        {
            ug_base* downstream = (*it)->owner;
            if (auto found = cloneMap.find(downstream); found != cloneMap.end())
                downstream = found->second;
            if (UPlug* to = downstream->GetPlug((*it)->index))
                Connect(copy, to);
        }
    }
}
