/*
 * Implements a pin that works as half of a pair, one on a container and one on an I/O module
 * inside it, so that a signal can cross the container's boundary. The two partner_ pointers are
 * set and cleared together. The first wire on a spare pin ties it to a spare on the other side and
 * gives both their datatype, name and opposite directions. Messages and searches that cannot go on
 * along this pin's wires continue through the partner.
 */
#include "document/CPlugIO4.h"

#include "core/PinDatatype.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/PinWalkGuard.h"
#include "document/SerialisationContext.h"
#include "document/it_plug_destinations.h"
#include "moduledb/ModuleFlags.h"

#include <json/json.h>
#include <tinyxml2.h>

CPlugIO4::CPlugIO4(CUG* module, InterfaceObject* description) : CPlug4(module, description) {}

// Clears the partner's pointer back to this pin before the base destructor drops the wires. The
// partner itself stays alive, unlike in Untie.
CPlugIO4::~CPlugIO4()
{
    if (partner_)
    {
        partner_->partner_ = nullptr;
        partner_ = nullptr;
    }
}

bool CPlugIO4::IsOnIoModule() const
{
    return module_ && (module_->GetTypeFlags() & moduleflag::ioModule) != 0;
}

// Refuses null, the pin itself and any pin that already has a partner, and changes nothing in
// those cases. Otherwise both sides are set at once.
bool CPlugIO4::TieTo(CPlugIO4* other)
{
    if (!other || other == this || partner_ || other->partner_)
        return false;
    partner_ = other;
    other->partner_ = this;
    return true;
}

void CPlugIO4::ExportXml(tinyxml2::XMLElement* element, int saveMode)
{
    CPlug4::ExportXml(element, saveMode);
    if (direction_ == DR_OUT)
        element->SetAttribute("direction", "1");
    if (datatype_ != DT_FSAMPLE)
        element->SetAttribute("datatype", static_cast<int>(datatype_));
    // Only the pin on the I/O module records the tie, as the partner's module handle and pin
    // index.
    if (IsOnIoModule() && partner_ && partner_->GetModule())
    {
        element->SetAttribute("tiedtomod", partner_->GetModule()->GetHandle());
        element->SetAttribute("tiedtopin", partner_->GetModule()->GetPlugIndex(partner_));
    }
}

void CPlugIO4::ExportJson(Json::Value& value, int saveMode)
{
    CPlug4::ExportJson(value, saveMode);
    if (saveMode == 2 && partner_ && !partner_->HasActiveConnection())
        value["partial"] = true;
}

void CPlugIO4::ImportXml(const tinyxml2::XMLElement* element, int saveMode)
{
    CPlug4::ImportXml(element, saveMode);
    int direction = 0;
    if (element->QueryIntAttribute("direction", &direction) == tinyxml2::XML_SUCCESS && direction == 1)
        direction_ = DR_OUT;
    int datatype = 0;
    // The check sees the full int before it is narrowed to eight bits, where 300 would turn into
    // 44.
    if (element->QueryIntAttribute("datatype", &datatype) == tinyxml2::XML_SUCCESS && isValidPinDatatype(datatype))
        datatype_ = static_cast<uint8_t>(datatype);
    int tiedToModule = 0;
    int tiedToPin = 0;
    // The partner is found by its pin index on the parent container, so the container's pins must
    // exist before those of its I/O module are imported. TieTo refuses the null that a failed cast
    // gives.
    if (element->QueryIntAttribute("tiedtomod", &tiedToModule) == tinyxml2::XML_SUCCESS &&
        element->QueryIntAttribute("tiedtopin", &tiedToPin) == tinyxml2::XML_SUCCESS && module_)
    {
        // Only a container pin that has no partner yet: a pair is never one-sided.
        if (CContainer* container = module_->GetParent())
            TieTo(dynamic_cast<CPlugIO4*>(container->GetPlug(tiedToPin)));
    }
}

// The comparison ends the mutual calls: the partner finds that this pin already has the new name
// and does not call back.
void CPlugIO4::SetName(const std::wstring& name)
{
    CPlug4::SetName(name);
    if (partner_ && partner_->GetName() != name)
        partner_->SetName(name);
}

// An input follows its wires as usual. An output is fed from across the boundary, so its message
// goes on through the partner.
void CPlugIO4::SendUpstream(IPlug* sender, int message)
{
    if (direction_ == DR_IN)
    {
        CPlug4::SendUpstream(sender, message);
        return;
    }
    if (doccontext::suppressPlugUpstream || !partner_)
        return;
    PinWalkGuard guard(this, PinWalkGuard::upstream);
    if (guard.entered())
        partner_->SendUpstream(sender, message);
}

void CPlugIO4::SendDownstream(IPlug* sender, int message)
{
    if (direction_ == DR_OUT)
    {
        CPlug4::SendDownstream(sender, message);
        return;
    }
    if (!partner_)
        return;
    PinWalkGuard guard(this, PinWalkGuard::downstream);
    if (guard.entered())
        partner_->SendDownstream(sender, message);
}

void CPlugIO4::AddConnection(CLine2* wire)
{
    // Both are read before the base class stores the wire. The second is true when this first wire
    // completes a path whose other half is already active.
    const bool spare = IsSpare();
    const bool crossing = connections_.empty() && partner_ && partner_->HasActiveConnection();

    CPlugIO4* newPartner = nullptr;
    IPlug* io = wire->FarEnd(this);
    if (spare && io && module_)
    {
        // From an I/O module the other side is its container. From a container it is one of its
        // I/O modules, chosen by whether the far pin is an output.
        CUG* otherSide = nullptr;
        if (IsOnIoModule())
            otherSide = module_->GetParent();
        else if (auto* container = dynamic_cast<CContainer*>(module_))
            otherSide = container->GetIoModule(io->GetDirection() == DR_OUT);
        if (otherSide)
        {
            auto* candidate = CUG::FindLastSpareIoPlug(otherSide->GetPlugs());
            if (candidate && !partner_ && TieTo(candidate))
                newPartner = candidate;
        }
        if (newPartner)
        {
            // The far pin settles the directions. If it is an output, this pin becomes an input
            // and the partner an output that carries the signal on. If it is an input, the roles
            // are swapped and the partner, now the input, takes over its value.
            datatype_ = newPartner->datatype_ = static_cast<uint8_t>(io->GetDatatype());
            if (io->GetDirection() == DR_OUT)
            {
                direction_ = DR_IN;
                newPartner->direction_ = DR_OUT;
            }
            else
            {
                direction_ = DR_OUT;
                newPartner->direction_ = DR_IN;
                newPartner->SetDefault(io->GetDefault());
            }
            SetName(io->GetName());
        }
    }

    // Comes after the tie because the base class reads the datatype and sends messages by
    // direction. It also makes this side's new spare, and the block below makes the partner's.
    CPlug4::AddConnection(wire);

    if (newPartner && newPartner->GetModule())
    {
        CUG* partnerModule = newPartner->GetModule();
        IPlug* copy = newPartner->CreateAutoDuplicate();
        partnerModule->AddPlugAndNotify(copy);
        copy->Initialise(false);
        newPartner->SetName(GetName());
    }
    if (crossing && partner_ && partner_->GetModule())
    {
        if (auto* container = partner_->GetModule()->GetParent())
            container->Notify(notify::childChanged, container);
    }
}

void CPlugIO4::OnConnectionRemoved(CLine2* wire)
{
    // Captured first, because the base call may delete this pin. Only locals are used after it.
    const bool notifyPartnerSide = connections_.empty() && partner_ && partner_->HasActiveConnection();
    CUG* partnerModule = partner_ ? partner_->GetModule() : nullptr;
    CPlug4::OnConnectionRemoved(wire);
    if (notifyPartnerSide && partnerModule)
    {
        if (auto* container = partnerModule->GetParent())
            container->Notify(notify::childChanged, container);
    }
}

IPlug* CPlugIO4::FindPlugOfDirection(int direction)
{
    PinWalkGuard guard(this, PinWalkGuard::findDirection);
    if (!guard.entered())
        return nullptr;
    // A pin of the wanted direction only stands in for the real one, so the search crosses to the
    // partner, which has the opposite direction and looks along its own wires.
    if (direction_ == direction)
        return partner_ ? partner_->FindPlugOfDirection(direction) : nullptr;
    if (connections_.empty())
        return nullptr;
    it_plug_destinations it(this);
    it.First();
    return it.IsDone() ? nullptr : it.Current();
}

// Has no fixed kind of its own: the first destination decides, then the partner's first
// destination. With neither connected the answer is false.
bool CPlugIO4::IsGuiPlug()
{
    PinWalkGuard guard(this, PinWalkGuard::guiTest);
    if (!guard.entered())
        return false;
    it_plug_destinations own(this);
    own.First();
    if (!own.IsDone())
        return own.Current()->IsGuiPlug();
    if (!partner_)
        return false;
    it_plug_destinations other(partner_);
    other.First();
    return !other.IsDone() && other.Current()->IsGuiPlug();
}

PinRangeMetadata CPlugIO4::GetParsedMetadata()
{
    if (IPlug* p = FindPlugOfDirection(DR_IN))
        return parsePinRangeMetadata(p->GetEnumList());
    return {10.0, 0.0, 10.0, 0.0};
}

std::wstring CPlugIO4::GetEnumList()
{
    PinWalkGuard guard(this, PinWalkGuard::enumList);
    if (!guard.entered())
        return {};
    // GUI pins have the opposite sense of direction, so there the list comes from an output pin.
    IPlug* p = FindPlugOfDirection(IsGuiPlug() ? DR_OUT : DR_IN);
    return p ? p->GetEnumList() : std::wstring();
}

std::wstring CPlugIO4::GetFileExtension()
{
    PinWalkGuard guard(this, PinWalkGuard::fileExtension);
    if (!guard.entered())
        return {};
    IPlug* p = FindPlugOfDirection(IsGuiPlug() ? DR_OUT : DR_IN);
    return p ? p->GetFileExtension() : std::wstring();
}

// A pin without a partner also counts as having an inactive one.
bool CPlugIO4::IsPartnerInactive()
{
    return !partner_ || !partner_->HasActiveConnection();
}

// Both halves must be without wires, so a container pin that is wired only on the inside is not
// spare and is kept.
bool CPlugIO4::IsSpare()
{
    return connections_.empty() && (!partner_ || partner_->connections_.empty());
}

// Both pointers are cleared before the partner is removed, so its destructor does not reach back
// to this pin. The module is fetched beforehand because the notification still needs it.
void CPlugIO4::Untie()
{
    if (!partner_)
        return;
    CPlugIO4* partner = partner_;
    partner->partner_ = nullptr;
    partner_ = nullptr;
    CUG* module = partner->GetModule();
    if (!module)
        return;
    module->RemovePlug(partner);
    if (auto* container = module->GetParent())
        container->Notify(notify::objectChanged, module);
}

void CPlugIO4::HighlightConnections(int flags)
{
    if (partner_ && partner_->GetModule())
        partner_->GetModule()->HighlightPlugConnections(partner_->GetModule()->GetPlugIndex(partner_), flags);
}
