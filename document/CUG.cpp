#include "document/CUG.h"

#include "core/Datatypes.h"
#include "core/NumberUtils.h"
#include "core/ParseEnumList.h"
#include "core/PinDatatype.h"
#include "core/TextEncoding.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CPlugIO4.h"
#include "document/CWirebenchDocBase.h"
#include "document/IPatchManager.h"
#include "document/IPatchParameter.h"
#include "document/PinWalkGuard.h"
#include "document/Plug_decorator_sdk2.h"
#include "document/SerialisationContext.h"
#include "moduledb/LegacyTables.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/Module_Info.h"
#include "moduledb/PinFlags.h"

#include <algorithm>
#include <set>

namespace
{
constexpr int hostControlOffline = 59;

} // namespace

CUG::CUG(Module_Info* type) : CDocOb(type)
{
    if (type)
    {
        title_.set(wideToUtf8(moduleDisplayName(*type)));
        for (const auto& entry : type->getGuiPins())
            AddPlug(CreatePlug(entry.second.get()));
        for (const auto& entry : type->getDspPins())
            AddPlug(CreatePlug(entry.second.get()));
    }
    title_.addObserver(
        [this]
        {
            SetModified();
            if (parent_)
                parent_->Notify(notify::childChanged, nullptr);
        });
}

CUG::~CUG()
{
    DetachAll(notify::goingAway);
    while (!plugs_.empty())
        RemovePlug(plugs_.back());
    if (parent_)
    {
        if (auto* manager = GetPatchManager())
            manager->RemoveModuleParameters(this, -1);
    }
}

void CUG::Initialise(bool loading)
{
    CDocOb::Initialise(loading);
    if (type_)
    {
        if (auto* manager = GetPatchManager())
        {
            for (std::size_t n = 0; auto* parameter = type_->getParameterByIndex(n); ++n)
                manager->CreateModuleParameter(this, *parameter);
        }
    }
    for (std::size_t i = 0; i < plugs_.size(); ++i)
        plugs_[i]->Initialise(loading);
}

void CUG::GetIoNeeds(int& bits)
{
    if (IsInactive())
        return;
    const std::wstring id = GetTypeId();
    if (id == L"Sound In")
        bits |= 4;
    else if (id == L"Sound Out")
        bits |= 8;
    else if (id == L"MIDI In" || id == L"MIDI Out")
        bits |= 2;
    else if (id == L"Wave Recorder")
        bits |= 1;
}

void CUG::Delete()
{
    int i = static_cast<int>(plugs_.size()) - 1;
    while (i >= 0)
    {
        const std::size_t before = plugs_.size();
        plugs_[static_cast<std::size_t>(i)]->DisconnectAll();
        // A spare copy that removed itself shifts the pins: go on from the last.
        i = plugs_.size() == before ? i - 1 : static_cast<int>(plugs_.size()) - 1;
    }
    DetachAll(notify::goingAway);
    CDocOb::Delete();
}

DocRect CUG::GetRect(int viewType)
{
    return viewType == viewtype::structure ? structRect_ : DocRect{};
}

void CUG::SetRect(int viewType, const DocRect& rect)
{
    if (viewType != viewtype::structure || rect == structRect_)
        return;
    structRect_ = rect;
    SetModified();
    if (parent_)
        parent_->Notify(notify::rectChanged, this);
}

void CUG::Move(int viewType, int dx, int dy)
{
    DocRect r = GetRect(viewType);
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    SetRect(viewType, r);
}

std::wstring CUG::GetTitle()
{
    return utf8ToWide(title_.value);
}

void CUG::SetTitle(const std::wstring& title)
{
    title_.set(wideToUtf8(title));
}

void CUG::RefreshModuleInfo()
{
    CDocOb::RefreshModuleInfo();
    for (auto* pin : plugs_)
        static_cast<CPlug4*>(pin)->RefreshDescription();
}

bool CUG::GetShowTitleOnPanel()
{
    if (type_ && type_->getSdkVersion() == 1)
        return true;
    const IPlug* pin = GetPlugByName(L"Show Title On Panel");
    return pin && pin->GetDefault() == L"1";
}

bool CUG::IsAutomaticListPin(IPlug* pin)
{
    auto* plug = dynamic_cast<CPlug4*>(pin);
    return plug && pin->GetDatatype() == DT_ENUM && !pin->IsGuiPlug() &&
           plug->GetDescription()->getMetadata() == L"{AUTO}";
}

std::wstring CUG::ResolveEnumList(IPlug* pin, const std::wstring& metadata)
{
    if (!IsAutomaticListPin(pin))
        return metadata;
    std::wstring list;
    for (auto* p : plugs_)
    {
        if (!p->IsAutoDuplicate() || p->GetConnectionCount() == 0)
            continue;
        if (!list.empty())
            list += L',';
        list += p->GetName();
    }
    return list.empty() ? std::wstring(L"<none>") : list;
}

void CUG::RemovePlug(IPlug* pin)
{
    auto it = std::find(plugs_.begin(), plugs_.end(), pin);
    if (it == plugs_.end())
        return;

    auto* plug = static_cast<CPlug4*>(pin);
    if (parent_ && plug->HasDescriptionFlag(pinflag::parameterBound))
    {
        if (auto* manager = GetPatchManager())
            manager->RemoveModuleParameters(this, pin->GetParameterId());
    }
    pin->Untie();

    it = std::find(plugs_.begin(), plugs_.end(), pin);
    if (it != plugs_.end())
        plugs_.erase(it);

    if (pin->IsAutoDuplicate() && type_ && type_->getSdkVersion() > 1)
    {
        const int removedId = pin->GetAutoDuplicateIndex();
        for (auto rit = plugs_.rbegin(); rit != plugs_.rend(); ++rit)
        {
            IPlug* p = *rit;
            if (!p->IsAutoDuplicate())
                continue;
            const int id = p->GetAutoDuplicateIndex();
            if (id <= removedId)
                break;
            p->SetAutoDuplicateIndex(id - 1);
        }
    }

    delete pin;
    RefreshAutoEnumLists();
    Notify(notify::pinsChanged, this);
}

void CUG::RefreshAutoEnumLists()
{
    const auto pins = plugs_;
    for (auto* pin : pins)
    {
        if (!IsAutomaticListPin(pin))
            continue;
        if (pin->GetConnectionCount() > 0)
            pin->SendUpstream(pin, plugmsg::enumListChanged);
        else
            pin->Notify(notify::enumListChanged, nullptr);
    }
}

bool CUG::IsInactive()
{
    const bool active = type_ && type_->isAvailable() && !muted_ && (!parent_ || !parent_->IsInactive());
    return !active;
}

IPlug* CUG::GetPlug(int index) const
{
    if (index < 0 || index >= static_cast<int>(plugs_.size()))
        return nullptr;
    return plugs_[static_cast<std::size_t>(index)];
}

IPlug* CUG::GetPlugByName(const std::wstring& name) const
{
    for (auto* pin : plugs_)
    {
        if (pin->GetName() == name)
            return pin;
    }
    return nullptr;
}

IPlug* CUG::FindNthPlug(int direction, int datatype, int n) const
{
    for (auto* pin : plugs_)
    {
        if (pin->GetDirection() == direction && pin->GetDatatype() == datatype && n-- == 0)
            return pin;
    }
    return nullptr;
}

int CUG::GetPlugIndex(const IPlug* pin) const
{
    const auto it = std::find(plugs_.begin(), plugs_.end(), pin);
    return it == plugs_.end() ? -1 : static_cast<int>(it - plugs_.begin());
}

int CUG::GetPinIndexOfKind(const IPlug* pin, bool dspPins) const
{
    int count = 0;
    for (auto* p : plugs_)
    {
        if (p == pin)
            return count;
        if (!p->IsSpare() && p->IsGuiPlug() != dspPins)
            ++count;
    }
    return -1;
}

IPlug* CUG::GetOrCreatePlug(int index)
{
    if (IPlug* pin = GetPlug(index))
        return pin;
    InterfaceObject* last = GetGrowthDescription(index);
    if (!last)
        return nullptr;
    takePinGrowth(index + 1 - static_cast<int64_t>(plugs_.size()));
    while (static_cast<int>(plugs_.size()) <= index)
        AddPlug(CreatePlug(last));
    return GetPlug(index);
}

InterfaceObject* CUG::GetGrowthDescription(int index) const
{
    // A number from a file: never grow a module without bound.
    if (index < static_cast<int>(plugs_.size()) || index >= maxAutoDuplicatePins || !type_ ||
        !pinGrowthAllowed(index + 1 - static_cast<int64_t>(plugs_.size())))
        return nullptr;
    const auto dspCount = type_->getDspPins().size();
    InterfaceObject* last = dspCount ? type_->getDspPin(static_cast<int32_t>(dspCount) - 1) : nullptr;
    return last && last->hasFlag(pinflag::autoDuplicate) ? last : nullptr;
}

CPlugIO4* CUG::FindLastSpareIoPlug(const std::vector<IPlug*>& pins)
{
    for (auto it = pins.rbegin(); it != pins.rend(); ++it)
    {
        if ((*it)->IsSpare())
            return dynamic_cast<CPlugIO4*>(*it);
    }
    return nullptr;
}

IPlug* CUG::CreatePlug(InterfaceObject* description)
{
    if (description->hasFlag(pinflag::isContainerIoPlug))
        return new CPlugIO4(this, description);
    auto* pin = new CPlug4(this, description);
    if (description->hasFlag(pinflag::listedGuiPin))
        pin->InsertDecorator(new Plug_decorator_sdk2(-1));
    return pin;
}

IPlug* CUG::AddPlug(IPlug* pin)
{
    pin->SetModule(this);
    if (plugs_.empty() || CPlug4::IsLessThan(plugs_.back(), pin))
    {
        plugs_.push_back(pin);
        return pin;
    }
    auto it = std::find_if(plugs_.begin(), plugs_.end(), [pin](IPlug* p) { return CPlug4::IsLessThan(pin, p); });
    plugs_.insert(it, pin);
    return pin;
}

void CUG::AddPlugAndNotify(IPlug* pin)
{
    AddPlug(pin);
    Notify(notify::pinsChanged, this);
    if (parent_)
        parent_->Notify(notify::objectChanged, this);
}

IPatchParameter* CUG::GetModuleParameter()
{
    auto* manager = GetPatchManager();
    if (!manager)
        return nullptr;
    for (auto* pin : plugs_)
    {
        if (static_cast<CPlug4*>(pin)->HasDescriptionFlag(pinflag::parameterBound))
            return manager->GetModuleParameter(this, pin->GetParameterId());
    }
    return nullptr;
}

void CUG::SetMuted(bool muted)
{
    muted_ = muted;
    Notify(notify::muteChanged, &muted_);
    if (parent_)
        parent_->Notify(notify::childChanged, nullptr);
    if (auto* application = GetApplication())
        application->RequestDspRebuild();
    SetModified();
}

bool CUG::IsIncludedInExport()
{
    if (IsInactive())
        return false;
    if (excludeFromVst && (doccontext::exportFlags & 0x4000))
        return false;
    if (excludeFromJUCE && (doccontext::exportFlags & 0x20000))
        return false;
    return true;
}

std::wstring CUG::GetContainerPath()
{
    std::wstring path = L"/" + GetTitle();
    for (CContainer* c = parent_; c; c = c->GetParent())
        path = L"/" + c->GetTitle() + path;
    return path;
}

DocRect CUG::GetVisiblePanelRect()
{
    const DocRect r = GetRect(viewtype::panel);
    if (r.isEmpty())
        return r;
    for (CContainer* c = parent_; c; c = c->GetParent())
    {
        // The master container and the containers directly in it show their own panels.
        if (!c->GetParent() || !c->GetParent()->GetParent())
            continue;
        return c->ShowsControls(viewtype::panel) ? r : DocRect{};
    }
    return r;
}

void CUG::SetInspectedPin(int index)
{
    inspectedPin_ = index;
    int moduleHandle = GetHandle();
    int pinIndex = -1;
    std::string text;
    auto* application = GetApplication();

    if (index != -1)
    {
        IPlug* pin = GetPlug(index);
        if (!pin)
        {
            text = "Invalid IDX";
        }
        else
        {
            bool offline = false;
            CContainer* master = parent_;
            while (master && master->GetParent())
                master = master->GetParent();
            if (master)
            {
                if (auto* manager = master->GetPatchManager())
                {
                    if (auto* p = manager->GetHostControlParameter(hostControlOffline, true, master, L""))
                        offline = p->getNumericValue(0, 0, -1) != 0.0;
                }
            }
            const bool isInput = pin->GetDirection() == DR_IN;
            const bool live =
                !pin->IsSpare() && !offline && !pin->IsGuiPlug() && (!isInput || pin->HasActiveConnection());
            if (live)
            {
                if (pin->IsAdaptive())
                {
                    if (IPlug* source = pin->FindPlugOfDirection(DR_IN); source && source->GetModule())
                    {
                        moduleHandle = source->GetModule()->GetHandle();
                        pinIndex = source->GetModule()->GetPinIndexOfKind(source, true);
                    }
                }
                else
                {
                    pinIndex = GetPinIndexOfKind(pin, true);
                }
            }
            else if (isInput && !pin->HasActiveConnection())
            {
                if (pin->GetDatatype() != DT_ENUM)
                {
                    text = normaliseValueText(pin->GetDefault(), pin->GetDatatype());
                }
                else
                {
                    const int value = wstringToInt(pin->GetDefault());
                    for (const auto& item : ParseEnumList(wideToUtf8(pin->GetEnumList())))
                    {
                        if (item.value == value)
                        {
                            text = item.text;
                            break;
                        }
                    }
                }
            }
        }
        if (parent_)
        {
            InspectedPinText data{GetHandle(), text};
            parent_->Notify(notify::inspectedPinText, &data);
        }
    }
    if (application)
        application->SendInspectedPin(moduleHandle, GetHandle(), pinIndex);
}

bool CUG::HighlightConnectionsTo(CUG* module, int flags)
{
    SetHighlightFlags(flags);
    bool any = false;
    const auto pins = plugs_;
    for (auto* pin : pins)
    {
        if (pin->GetDirection() != DR_OUT)
            continue;
        const auto wires = pin->GetConnections();
        for (auto* wire : wires)
            any = wire->HighlightIfLeadsTo(module, flags) || any;
    }
    return any;
}

void CUG::HighlightPlugConnections(int pinIndex, int flags)
{
    IPlug* pin = GetPlug(pinIndex);
    if (!pin)
        return;
    PinWalkGuard guard(pin, PinWalkGuard::highlight);
    if (!guard.entered())
        return;
    const auto wires = pin->GetConnections();
    for (auto* wire : wires)
    {
        wire->SetHighlightFlags(flags);
        if (IPlug* far = wire->FarEnd(pin))
            far->HighlightConnections(flags);
    }
}

void CUG::NotifySelected()
{
    if (auto* application = GetApplication())
        application->Notify(notify::currentObject, this);
}

void CUG::SelectByClick(int pointerFlags)
{
    const bool toggle = (pointerFlags & 0x20000) != 0;
    const bool add = (pointerFlags & 0x10000) != 0;
    const bool newState = !(toggle && selected_);
    const bool deselectOthers = !selected_ && !add && !toggle;
    SetSelected(newState, deselectOthers);
    if (newState)
        NotifySelected();
}

void CUG::ShowInStructureView()
{
    SetSelected(true, true);
    const DocRect r = GetRect(viewtype::structure);
    if (parent_)
    {
        const auto sumX = static_cast<int32_t>(static_cast<int64_t>(r.left) + r.right);
        const auto sumY = static_cast<int32_t>(static_cast<int64_t>(r.top) + r.bottom);
        parent_->SetViewCenter(viewtype::structure, {static_cast<float>(sumX) * 0.5f, static_cast<float>(sumY) * 0.5f});
        if (auto* document = GetDocument())
            document->OpenView(parent_, viewtype::structure);
    }
    NotifySelected();
}

void CUG::MoveTo(DocPoint point, int viewType)
{
    DocRect r = GetRect(viewType);
    r.right += point.x - r.left;
    r.bottom += point.y - r.top;
    r.left = point.x;
    r.top = point.y;
    SetRect(viewType, r);
}

bool CUG::AdoptInstalledType()
{
    Module_Info* installed = type_ ? ModuleRegistry::instance().findModule(type_->getId()) : nullptr;
    if (!installed)
        return false;
    type_ = installed;
    std::set<const InterfaceObject*> described;
    for (const auto* pins : {&installed->getGuiPins(), &installed->getDspPins()})
    {
        for (const auto& entry : *pins)
            described.insert(entry.second.get());
    }
    auto foreign = [&described](IPlug* pin)
    {
        auto* plug = static_cast<CPlug4*>(pin);
        plug->RefreshDescription();
        return described.count(plug->GetDescription()) == 0;
    };
    for (;;)
    {
        // Removing a wire may remove spare pins: look the list up again each time.
        const auto it = std::find_if(plugs_.begin(), plugs_.end(), foreign);
        if (it == plugs_.end())
            break;
        IPlug* pin = *it;
        pin->DisconnectAll();
        if (std::find(plugs_.begin(), plugs_.end(), pin) != plugs_.end())
            RemovePlug(pin);
    }
    // Pins the installed type has and the module lacks.
    for (const auto* pins : {&installed->getGuiPins(), &installed->getDspPins()})
    {
        for (const auto& entry : *pins)
        {
            InterfaceObject* description = entry.second.get();
            const bool bound = std::any_of(plugs_.begin(), plugs_.end(),
                                           [description](IPlug* pin)
                                           { return static_cast<CPlug4*>(pin)->GetDescription() == description; });
            if (bound)
                continue;
            IPlug* pin = CreatePlug(description);
            AddPlugAndNotify(pin);
            pin->Initialise(true);
        }
    }
    return true;
}
