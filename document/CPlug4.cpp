/*
 * Implements a module pin that answers questions about its name, type, direction and parameter by
 * passing them to a chain of decorators which ends in the type's pin description, while it keeps
 * its wires and value text itself. Value changes made through SetDefault run OnValueStateChanged,
 * which tells the parent container, the engine and the modified mark. Messages and searches travel
 * from pin to pin along the wires, and a PinWalkGuard stops a walk that the guard refuses to
 * enter. Wiring a spare pin makes the pin that replaces it, and losing the last wire can remove a
 * pin again, so several methods depend on reading state before they change it.
 */
#include "document/CPlug4.h"

#include "core/HostControls.h"
#include "core/NumberUtils.h"
#include "core/PinDatatype.h"
#include "core/TextEncoding.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/CWirebenchDocBase.h"
#include "document/IPatchManager.h"
#include "document/IPatchParameter.h"
#include "document/PinDescriptionEnd.h"
#include "document/PinWalkGuard.h"
#include "document/Plug_decorator_sdk2.h"
#include "document/ScopedDspRebuild.h"
#include "document/SerialisationContext.h"
#include "document/it_plug_destinations.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/Module_Info.h"
#include "moduledb/PinFlags.h"

#include <json/json.h>
#include <tinyxml.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>

CPlug4::CPlug4(CUG* module, InterfaceObject* description)
    : description_(description), end_(std::make_unique<PinDescriptionEnd>(description)), first_(end_.get()),
      value_(description->getDefault()), module_(module)
{
}

// By the time this body runs, a derived pin's part is already destroyed, so virtual calls made
// from here resolve to the CPlug4 versions. The wires go first, then observers hear of the loss,
// then the chain. end_ is destroyed only after the body, so first_ can still be called on the last
// line.
CPlug4::~CPlug4()
{
    DisconnectAll();
    NotifySafe(notify::goingAway, nullptr);
    first_->OnPlugRemoved(this);
}

IPlugDescriptionDecorator* CPlug4::ChainEnd() const
{
    return end_.get();
}

const std::string& CPlug4::GetClassName() const
{
    return description_->getClassName();
}

bool CPlug4::HasDescriptionFlag(int32_t bits) const
{
    return description_->hasFlag(bits);
}

// Like the forwarding methods below, this asks first_ rather than the description, so a decorator
// placed in front can answer for this one pin without changing the description of its module type.
int CPlug4::GetAutoDuplicateIndex()
{
    return first_->GetAutoDuplicateIndex(this);
}
void CPlug4::SetAutoDuplicateIndex(int index)
{
    first_->SetAutoDuplicateIndex(this, index);
}
void CPlug4::SetName(const std::wstring& name)
{
    first_->SetName(this, name);
}
std::wstring CPlug4::GetName()
{
    return first_->GetName(this);
}
int CPlug4::GetParameterId()
{
    return first_->GetParameterId(this);
}
int CPlug4::GetDirection()
{
    return first_->GetDirection(this);
}
int CPlug4::GetDatatype()
{
    return first_->GetDatatype(this);
}
PinRangeMetadata CPlug4::GetParsedMetadata()
{
    return first_->GetParsedMetadata(this);
}
std::wstring CPlug4::GetFileExtension()
{
    return first_->GetFileExtension(this);
}
bool CPlug4::IsAutoDuplicate()
{
    return first_->IsAutoDuplicate(this);
}
bool CPlug4::HasFlag0x40()
{
    return first_->HasFlag0x40(this);
}
// Read straight from the description and not through the chain, so a decorator cannot alter the
// answer.
bool CPlug4::IsGuiPlug()
{
    return description_->hasFlag(pinflag::guiPin);
}
// An auto-duplicate pin counts as spare until its first wire arrives, so callers that care must
// ask before they touch connections_.
bool CPlug4::IsSpare()
{
    return IsAutoDuplicate() && connections_.empty();
}

// Keeps the chain in ascending priority. With links of priority 10 and 30, inserting 20 leaves the
// head alone, stops the walk at 30 and gives 10, 20, 30. On a tie the new link goes behind an
// equal head but in front of an equal later link. The end link must have a higher priority than
// the decorators inserted, or they would land behind it.
IPlugDescriptionDecorator* CPlug4::InsertDecorator(IPlugDescriptionDecorator* decorator)
{
    if (first_->GetPriority() > decorator->GetPriority())
    {
        decorator->SetNext(first_);
        first_ = decorator;
        return decorator;
    }
    IPlugDescriptionDecorator* prev = first_;
    IPlugDescriptionDecorator* cur = first_->GetNext();
    while (cur && cur->GetPriority() < decorator->GetPriority())
    {
        prev = cur;
        cur = cur->GetNext();
    }
    decorator->SetNext(cur);
    prev->SetNext(decorator);
    return decorator;
}

// Unlinks and deletes the decorator, so the caller's pointer is dead afterwards, and returns the
// link that followed it. The end link is refused because end_ owns it. Null, or a decorator that
// is not in this chain, changes nothing.
IPlugDescriptionDecorator* CPlug4::RemoveDecorator(IPlugDescriptionDecorator* decorator)
{
    if (!decorator || decorator == end_.get())
        return nullptr;
    IPlugDescriptionDecorator* prev = nullptr;
    for (auto* cur = first_; cur; prev = cur, cur = cur->GetNext())
    {
        if (cur != decorator)
            continue;
        // Read before the delete, because the successor is needed for relinking and for the return
        // value.
        auto* next = cur->GetNext();
        if (prev)
            prev->SetNext(next);
        else
            first_ = next;
        delete cur;
        return next;
    }
    return nullptr;
}

// Identical texts match for any datatype. Otherwise numbers are parsed, so "0.50" and "0.5" are
// equal for DT_FLOAT but differ for a text pin.
bool CPlug4::ValueTextEquals(const std::wstring& a, const std::wstring& b, int datatype)
{
    if (a == b)
        return true;
    switch (datatype)
    {
    case DT_ENUM:
    case DT_INT:
        return wstringToInt(a) == wstringToInt(b);
    case DT_INT64:
        return cStrToInt64(wideToUtf8(a).c_str()) == cStrToInt64(wideToUtf8(b).c_str());
    case DT_DOUBLE:
    case DT_FSAMPLE:
    case DT_FLOAT:
    {
        const double x = wstringToDouble(a);
        const double y = wstringToDouble(b);
        // NaN never compares equal to itself, so two differently spelled NaN texts need this test
        // to count as the same value.
        if (std::isnan(x) || std::isnan(y))
            return std::isnan(x) && std::isnan(y);
        return x == y;
    }
    default:
        return false;
    }
}

// Strict ordering by three keys: non-adaptive pins before adaptive ones, then GUI pins before the
// others, then the auto-duplicate index. Type flag 0x1000 switches the second key off, so GUI and
// other pins are then mixed by index. Two pins with equal keys give false both ways, as a sort
// requires.
bool CPlug4::IsLessThan(IPlug* a, IPlug* b)
{
    const bool adaptiveA = a->IsAdaptive();
    if (adaptiveA != b->IsAdaptive())
        return !adaptiveA;
    const bool guiA = a->IsGuiPlug();
    if (guiA != b->IsGuiPlug())
    {
        const CUG* module = a->GetModule() ? a->GetModule() : b->GetModule();
        const int32_t typeFlags = module ? module->GetTypeFlags() : 0;
        if ((typeFlags & 0x1000) == 0)
            return guiA;
    }
    return a->GetAutoDuplicateIndex() < b->GetAutoDuplicateIndex();
}

// An equal value stops here without any notification, and the old text stays: setting "1.0" on a
// float pin that holds "1" keeps "1".
void CPlug4::SetDefault(const std::wstring& text)
{
    if (ValueTextEquals(text, value_.value, GetDatatype()))
        return;
    value_.set(text);
    OnValueStateChanged();
}

// A pin without a module has nobody to inform, so nothing happens. The parent container hears only
// about GUI pins that are inputs or settable outputs, while the engine and the modified mark are
// served for every pin that has a module.
void CPlug4::OnValueStateChanged()
{
    if (!module_)
        return;
    if (IsGuiPlug() && (GetDirection() == DR_IN || description_->hasFlag(pinflag::settableOutput)))
    {
        if (auto* parent = module_->GetParent())
            parent->Notify(notify::guiPinValueChanged, this);
    }
    module_->SendPinValueToDsp(this);
    module_->SetModified();
}

void CPlug4::Initialise(bool loading)
{
    first_->OnInitialise(this, loading);

    // On loading, the parameter takes its enum list or file extension from the input pin this one
    // leads to. FindPlugOfDirection returns this pin itself if it is an input. For other datatypes
    // field stays -1 and the parameter is left alone.
    if (loading && description_->hasFlag(pinflag::autoConfigureParameter) && module_)
    {
        IPlug* source = FindPlugOfDirection(DR_IN);
        IPatchParameter* parameter = module_->GetModuleParameter();
        if (source && parameter)
        {
            const int datatype = GetDatatype();
            std::wstring text;
            int field = -1;
            if (datatype == DT_ENUM)
            {
                field = paramfield::enumList;
                text = source->GetEnumList();
            }
            else if (datatype == DT_TEXT || datatype == DT_STRING_UTF8)
            {
                field = paramfield::fileExtension;
                text = source->GetFileExtension();
            }
            if (field >= 0)
            {
                // The length handed to setField counts bytes of the UTF-16 text, not characters.
                const std::string raw = toUtf16Bytes(text);
                parameter->setField(field, raw.data(), static_cast<int32_t>(raw.size()), 0, -1);
            }
        }
    }

    if (description_->hasFlag(pinflag::hostControlBound) && module_)
    {
        // A description without a host control, marked by -1, falls back to the pin's name.
        // Controls scoped to a container are skipped here, as are names that match none.
        int32_t hostControl = description_->getHostControl();
        if (hostControl == -1)
            hostControl = hostControlFromName(GetName());
        if (hostControl != -1 && !isContainerScopedHostControl(hostControl))
        {
            if (auto* manager = module_->GetPatchManager())
                manager->GetHostControlParameter(hostControl, true, module_->GetParent(), GetName());
        }
    }

    // The flag keeps a second Initialise from adding another observer, which would repeat the work
    // for one change.
    if (!valueObserverAdded_)
    {
        valueObserverAdded_ = true;
        value_.addObserver([this] { OnValueStateChanged(); });
    }
}

// An input passes the message to the output at the far end of each of its wires, and an output
// hands it to its own module, where the walk ends. The original sender is passed along unchanged.
void CPlug4::SendUpstream(IPlug* sender, int message)
{
    if (doccontext::suppressPlugUpstream)
        return;
    PinWalkGuard guard(this, PinWalkGuard::upstream);
    if (!guard.entered())
        return;
    if (GetDirection() == DR_OUT)
    {
        if (module_)
            module_->OnPlugMessage(this, sender, message);
        return;
    }
    // Walks a copy, because a handler further along may add or remove wires and so invalidate
    // iterators into connections_.
    const auto wires = connections_;
    for (auto* wire : wires)
    {
        if (wire->GetTo() == this && wire->GetFrom())
            wire->GetFrom()->SendUpstream(sender, message);
    }
}

// The mirror image of SendUpstream: outputs forward along their wires and inputs deliver to their
// module. The suppressPlugUpstream switch has no influence here.
void CPlug4::SendDownstream(IPlug* sender, int message)
{
    PinWalkGuard guard(this, PinWalkGuard::downstream);
    if (!guard.entered())
        return;
    if (GetDirection() == DR_IN)
    {
        if (module_)
            module_->OnPlugMessage(this, sender, message);
        return;
    }
    const auto wires = connections_;
    for (auto* wire : wires)
    {
        if (wire->GetFrom() == this && wire->GetTo())
            wire->GetTo()->SendDownstream(sender, message);
    }
}

void CPlug4::AddConnection(CLine2* wire)
{
    // Must be read before the wire is stored, since a pin with a wire is no longer spare and no
    // replacement would be made.
    const bool spare = IsSpare();
    connections_.push_back(wire);
    if (module_)
        module_->OnConnectionChanged(wire);

    // With its first wire, a settable output takes over the value of the input it now drives.
    // Later wires leave the value as it is.
    if (description_->hasFlag(pinflag::settableOutput) && connections_.size() == 1 && wire->GetTo())
        SetDefault(wire->GetTo()->GetDefault());

    if (spare && module_)
    {
        if (description_->hasFlag(pinflag::autoRename))
        {
            if (IPlug* far = wire->FarEnd(this))
                SetName(far->GetName());
        }
        // The pin just used stops being spare, so a fresh one takes its place. It joins the module
        // before it is initialised, with loading false.
        IPlug* copy = CreateAutoDuplicate();
        module_->AddPlugAndNotify(copy);
        copy->Initialise(false);
    }

    // An enum pin that is not a GUI pin reports upstream that the list may have changed. A listed
    // GUI pin reports downstream, because its sense of direction is reversed.
    if (GetDatatype() == DT_ENUM)
    {
        if (!IsGuiPlug())
            SendUpstream(this, plugmsg::enumListChanged);
        if (description_->hasFlag(pinflag::listedGuiPin))
            SendDownstream(this, plugmsg::enumListChanged);
    }

    // Only the input end sends these messages, so a wire that is attached to both pins announces
    // itself once.
    if (wire->GetTo() == this)
    {
        if (wire->GetFrom())
            wire->GetFrom()->SendUpstream(this, plugmsg::connected);
        if (IsGuiPlug())
            SendDownstream(this, plugmsg::guiConnected);
    }
}

// The GUI message goes out while the wire is still in connections_, so its receivers see the old
// wiring. Removing a wire that is not in the list does nothing.
void CPlug4::RemoveConnection(CLine2* wire)
{
    if (wire->GetTo() == this && IsGuiPlug())
        SendDownstream(this, plugmsg::guiDisconnected);
    connections_.remove(wire);
}

void CPlug4::OnConnectionRemoved(CLine2*)
{
    // Kept in a local because RemovePlug destroys this pin, after which no member may be read, yet
    // the parent must still be told which module changed.
    CUG* module = module_;
    if (!module)
        return;
    module->OnConnectionRemoved(this);
    if (RemoveWhenUnconnected())
    {
        module->RemovePlug(this); // deletes this pin
        if (auto* parent = module->GetParent())
            parent->Notify(notify::objectChanged, module);
    }
}

// Takes the front wire each time instead of iterating, as the list shrinks underneath. The wire
// lets go of this pin and leaves connections_ before it is deleted, so every pass makes progress.
void CPlug4::DisconnectAll()
{
    while (!connections_.empty())
    {
        CLine2* wire = connections_.front();
        wire->DetachPlug(this);
        connections_.remove(wire);
        wire->Delete();
    }
}

// Returns this pin if the direction already fits, and otherwise follows the first wire only. An
// output with two wires asked for DR_IN therefore gives the input on the front wire. The result is
// null if there is no wire or the walk is refused.
IPlug* CPlug4::FindPlugOfDirection(int direction)
{
    if (GetDirection() == direction)
        return this;
    PinWalkGuard guard(this, PinWalkGuard::findDirection);
    if (!guard.entered() || connections_.empty())
        return nullptr;
    IPlug* far = connections_.front()->FarEnd(this);
    return far ? far->FindPlugOfDirection(direction) : nullptr;
}

std::wstring CPlug4::GetEnumList()
{
    PinWalkGuard guard(this, PinWalkGuard::enumList);
    if (!guard.entered())
        return {};
    const bool output = GetDirection() == DR_OUT;
    // An ordinary input and a listed GUI output answer for themselves. The two other combinations,
    // an ordinary output and a listed GUI input, ask their first destination and give an empty
    // text if there is none.
    if (output != description_->hasFlag(pinflag::listedGuiPin))
    {
        it_plug_destinations it(this);
        it.First();
        return it.IsDone() ? std::wstring() : it.Current()->GetEnumList();
    }
    // For datatypes other than DT_ENUM this is the raw metadata text, which
    // CPlugIO4::GetParsedMetadata relies on.
    std::wstring metadata = first_->GetMetadata(this);
    if (GetDatatype() != DT_ENUM || !module_)
        return metadata;
    return module_->ResolveEnumList(this, metadata);
}

IPlug* CPlug4::GetConnectedPlug()
{
    return connections_.empty() ? nullptr : connections_.front()->FarEnd(this);
}

// Any wire makes a GUI pin active. Another pin needs at least one wire whose far module exists and
// is not inactive.
bool CPlug4::HasActiveConnection()
{
    for (auto* wire : connections_)
    {
        if (IsGuiPlug())
            return true;
        IPlug* far = wire->FarEnd(this);
        if (far && far->GetModule() && !far->GetModule()->IsInactive())
            return true;
    }
    return false;
}

bool CPlug4::IsConnectedTo(const IPlug* other) const
{
    return std::any_of(connections_.begin(), connections_.end(),
                       [other](const CLine2* wire) { return wire->GetFrom() == other || wire->GetTo() == other; });
}

void CPlug4::NotifyParentIfInput()
{
    if (GetDirection() != DR_IN || !module_)
        return;
    if (auto* parent = module_->GetParent())
        parent->Notify(notify::inputPinChanged, this);
}

// Needs a module, which callers check first. Callers also add the returned pin to a module and
// initialise it.
IPlug* CPlug4::CreateAutoDuplicate()
{
    InterfaceObject* description = end_->GetDescription();
    IPlug* copy = module_->CreatePlug(description);
    if (!description->hasFlag(pinflag::autoDuplicate))
        return copy;

    Module_Info* type = module_->GetType();
    if (type && type->getSdkVersion() > 1)
    {
        // The new index follows that of the last pin in the list: 7 gives 8, and an empty list
        // gives 0. This is unique only while the last pin has the highest index.
        const auto& pins = module_->GetPlugs();
        const int last = pins.empty() ? -1 : pins.back()->GetAutoDuplicateIndex();
        copy->SetAutoDuplicateIndex(last + 1);
    }
    else if (type && description->hasFlag(pinflag::parameterBound) && description->getDirection() == DR_OUT &&
             description->hasFlag(pinflag::listedGuiPin))
    {
        if (const auto* parameter = type->getParameter(description->getParameterId()))
        {
            // Works on a copy of the type's parameter so the shared record stays unchanged. The
            // new id is one above the highest in use by the module's pins: with ids 0 to 4 it
            // becomes 5.
            ParameterDescription own = *parameter;
            int highest = -1;
            for (auto* pin : module_->GetPlugs())
                highest = std::max(highest, pin->GetParameterId());
            own.id = highest + 1;
            // This pin keeps the new parameter; the new spare starts without one.
            for (auto* link = first_; link; link = link->GetNext())
            {
                if (auto* sdk2 = dynamic_cast<Plug_decorator_sdk2*>(link))
                {
                    sdk2->SetOwnParameterId(own.id);
                    break;
                }
            }
            // Created under the same id that the decorator has just received, so this pin and its
            // parameter match.
            if (auto* manager = module_->GetPatchManager())
                manager->CreateModuleParameter(module_, own);
        }
    }
    return copy;
}

CLine2* CPlug4::Connect(IPlug* other, int handle)
{
    if (!module_ || !module_->GetParent())
        return nullptr;
    module_->SetModified();
    // Lives until the function returns, so AddLine runs entirely within its scope.
    ScopedDspRebuild rebuild(module_->GetApplication());
    return module_->GetParent()->AddLine(this, other, handle);
}

// Looks the pin up again by its id in the type's current record. If nothing is found, the old
// description stays bound.
void CPlug4::RefreshDescription()
{
    if (!module_ || !module_->GetType())
        return;
    Module_Info* type = module_->GetType();
    InterfaceObject* old = end_->GetDescription();
    const int id = old->getPinId();
    InterfaceObject* found = nullptr;
    if (IsGuiPlug() && !old->hasFlag(pinflag::listedGuiPin))
    {
        found = type->getGuiPin(id);
        if (!found)
            found = type->getDspPin(GetAutoDuplicateIndex());
    }
    else
    {
        found = type->getDspPin(id);
    }
    if (!found && old->hasFlag(pinflag::listedGuiPin))
    {
        // Listed GUI pins are numbered after the DSP pins: with 5 DSP pins, id 7 means the GUI pin
        // at index 2.
        const int dspCount = static_cast<int>(type->getDspPins().size());
        if (id >= dspCount)
            found = type->getGuiPinByIndex(static_cast<std::size_t>(id - dspCount));
    }
    if (found)
    {
        // Both must change together, because the chain answers from end_ while the flag tests read
        // description_ directly.
        end_->Rebind(found);
        description_ = found;
    }
}

bool CPlug4::IsInputForForms()
{
    // GUI-side pins listed by DSP modules have the opposite sense of direction.
    const int inputDirection = description_->hasFlag(pinflag::listedGuiPin) ? DR_OUT : DR_IN;
    return GetDirection() == inputDirection;
}

void CPlug4::ExportXml(tinyxml2::XMLElement* element, int saveMode)
{
    first_->ExportXml(this, element, saveMode);
    // The value is written only if it differs from the type's default. A pin loaded without the
    // attribute keeps the default its constructor set.
    if (GetDatatype() != DT_MIDI && !IsSpare() &&
        (IsInputForForms() || description_->hasFlag(pinflag::settableOutput)) &&
        !ValueTextEquals(value_.value, description_->getDefault(), GetDatatype()))
    {
        element->SetAttribute("default", wideToUtf8(value_.value).c_str());
    }
}

void CPlug4::ExportJson(Json::Value& value, int saveMode)
{
    first_->ExportJson(this, value, saveMode);
    // Unlike the XML form, these modes write the value even when it equals the default, but leave
    // it out for an input with an active connection, unless it is a settable output.
    const bool viewMode = saveMode == 2 || saveMode == 3 || saveMode == 4 || saveMode == 10;
    if (viewMode &&
        ((GetDirection() == DR_IN && !HasActiveConnection()) || description_->hasFlag(pinflag::settableOutput)))
    {
        value["default"] = wideToUtf8(value_.value);
    }
}

void CPlug4::ImportXml(const tinyxml2::XMLElement* element, int saveMode)
{
    if (const char* text = element->Attribute("default"))
        SetDefaultSilently(utf8ToWide(text));
    if (const char* name = element->Attribute("name"))
        SetName(utf8ToWide(name));
    // The decorator goes in before the chain imports, because it may become the new first_ and
    // must then receive the element.
    int parameterId = 0;
    if (element->QueryIntAttribute("parameterId", &parameterId) == tinyxml2::XML_SUCCESS)
        InsertDecorator(new Plug_decorator_sdk2(parameterId));
    first_->ImportXml(this, element, saveMode);
}

TiXmlElement* CPlug4::ExportDspXml()
{
    TiXmlElement* element = first_->ExportDspXml(this);
    // The chain may return null, so an element is made here only if there is a value to carry.
    // Parameter-bound pins get no Default, and the result can still be null.
    if (((GetDirection() == DR_IN && !HasActiveConnection()) || description_->hasFlag(pinflag::settableOutput)) &&
        !description_->hasFlag(pinflag::parameterBound))
    {
        if (!element)
            element = new TiXmlElement("Plug");
        element->SetAttribute("Default", wideToUtf8(value_.value));
    }
    return element;
}
