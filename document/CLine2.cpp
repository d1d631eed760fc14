/*
 * Connects two pins with a wire that may bend at a list of nodes. A new wire orders its ends by
 * pin direction so that it runs from from_ to to_, then registers with both pins; the destructor
 * undoes this. A loaded wire checks both ends before it creates a pin, and keeps no ends if the
 * check fails, so methods that reach modules through the pins test for valid ends first. Node
 * positions belong to the structure view, and node numbers in the editing calls start at 1.
 * Highlighting follows wires forward through paired container pins.
 */
#include "document/CLine2.h"

#include "core/TextUtils.h"
#include "document/CContainer.h"
#include "document/CPlugIO4.h"
#include "document/CUG.h"
#include "document/IPlug.h"
#include "document/it_plug_destinations.h"
#include "moduledb/InterfaceObject.h"
#include "moduledb/ModuleRegistry.h"
#include "moduledb/PinFlags.h"

#include <json/json.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>

namespace
{
Module_Info* lineType()
{
    return ModuleRegistry::instance().findModule(L"Line");
}

// Truncation toward zero that never overflows.
int32_t truncateToInt(double v)
{
    // Converting NaN or an out-of-range double to an integer is undefined in C++, so these cases
    // are settled before the cast.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

int intAttribute(const tinyxml2::XMLElement* element, const char* name, int fallback)
{
    int value = fallback;
    // A value that is present but not a number is treated like a missing one.
    if (element->QueryIntAttribute(name, &value) != tinyxml2::XML_SUCCESS)
        return fallback;
    return value;
}

bool isDecided(IPlug* pin)
{
    return !pin->IsPartnerInactive();
}

// One end of a wire read from a file, judged before any pin is made.
struct FileEnd
{
    bool exists = false;
    // An adaptive pin without a partner takes its direction from its wires.
    bool decided = false;
    int direction = 0;
};

FileEnd probeFileEnd(CUG* module, int index)
{
    // Looks without creating: an existing pin answers for itself, otherwise the description of a
    // pin that could still grow does. With neither, the end does not exist and the wire stays
    // unconnected.
    if (IPlug* pin = module->GetPlug(index))
    {
        auto* io = dynamic_cast<CPlugIO4*>(pin);
        return {true, !io || io->GetPartner() != nullptr, pin->GetDirection()};
    }
    if (const InterfaceObject* description = module->GetGrowthDescription(index))
    {
        const bool adaptive = description->hasFlag(pinflag::isContainerIoPlug);
        return {true, !adaptive, description->getDirection()};
    }
    return {};
}
} // namespace

CLine2::CLine2() : CDocOb(lineType()) {}

CLine2::CLine2(IPlug* a, IPlug* b) : CDocOb(lineType())
{
    bool swap = false;
    if (isDecided(a))
    {
        // from_ must end up on the pin with direction 1. If a has direction 0, the ends are
        // swapped and b becomes from_.
        swap = a->GetDirection() == 0;
    }
    else if (isDecided(b))
    {
        swap = b->GetDirection() == 1;
    }
    else
    {
        // Neither pin has a settled direction. If a has no destinations yet, b's current direction
        // decides, otherwise a's does.
        it_plug_destinations it(a);
        it.First();
        swap = it.IsDone() ? b->GetDirection() == 1 : a->GetDirection() == 0;
    }
    from_ = swap ? b : a;
    to_ = swap ? a : b;
    // Both ends are set before either pin learns of the wire, so a pin that looks at it sees a
    // complete connection.
    from_->AddConnection(this);
    to_->AddConnection(this);
}

// Takes the ends in the given order and does not register with the pins, unlike the constructor
// above.
CLine2::CLine2(IPlug* from, IPlug* to, AsIs) : CDocOb(lineType()), from_(from), to_(to) {}

CLine2::~CLine2()
{
    if (parent_)
        parent_->RemoveChild(this);
    // The members are cleared before the pins are called, so code that reaches this wire during
    // removal finds no ends. The local copies carry on the work.
    IPlug* from = from_;
    IPlug* to = to_;
    from_ = nullptr;
    to_ = nullptr;
    if (from)
        from->RemoveConnection(this);
    if (to)
        to->RemoveConnection(this);
    // A wire between the two pins of one tied pair: removing the first takes its partner.
    auto* fromIo = dynamic_cast<CPlugIO4*>(from);
    // Worked out before the first OnConnectionRemoved call, which may destroy both pins. Reading
    // the partner or calling to_'s pin afterwards could then touch freed memory.
    const bool toGoesWithFrom = fromIo && fromIo->GetPartner() == to;
    if (from)
        from->OnConnectionRemoved(this);
    if (to && !toGoesWithFrom)
        to->OnConnectionRemoved(this);
}

void CLine2::DetachPlug(IPlug* pin)
{
    // Any pin other than from_ clears to_, so the caller must pass one of this wire's own ends.
    if (from_ == pin)
        from_ = nullptr;
    else
        to_ = nullptr;
}

void CLine2::ExportXml(tinyxml2::XMLElement* element, int saveMode)
{
    CDocOb::ExportXml(element, saveMode);
    if (lineType_ != 0)
        element->SetAttribute("lineType", lineType_);
    // Without valid ends there are no modules to name, so neither the ends nor the nodes are
    // written.
    if (!IsValid())
        return;
    CUG* fromModule = from_->GetModule();
    CUG* toModule = to_->GetModule();
    element->SetAttribute("fMod", fromModule->GetHandle());
    element->SetAttribute("tMod", toModule->GetHandle());
    // Pin index 0 is omitted, and ImportXml falls back to 0 for a missing index.
    if (const int index = fromModule->GetPlugIndex(from_); index != 0)
        element->SetAttribute("fPlg", index);
    if (const int index = toModule->GetPlugIndex(to_); index != 0)
        element->SetAttribute("tPlg", index);
    if (!nodes_.empty())
    {
        auto* nodes = element->InsertNewChildElement("nodes");
        for (const auto& point : nodes_)
        {
            auto* node = nodes->InsertNewChildElement("node");
            node->SetAttribute("x", point.x);
            node->SetAttribute("y", point.y);
        }
    }
}

void CLine2::ImportXml(DocHandleMap& handles, const tinyxml2::XMLElement* element, int saveMode)
{
    CDocOb::ImportXml(handles, element, saveMode);
    // A wire is a wire, whatever its element claims.
    type_ = lineType();
    lineType_ = intAttribute(element, "lineType", 0);
    const int fromHandle = intAttribute(element, "fMod", 0);
    const int toHandle = intAttribute(element, "tMod", 0);
    const int fromIndex = intAttribute(element, "fPlg", 0);
    const int toIndex = intAttribute(element, "tPlg", 0);

    // Only objects already in the map can be found, so modules must be loaded before their wires.
    // A handle that names something other than a module counts as not found.
    auto find = [&handles](int handle) -> CUG*
    {
        const auto it = handles.find(handle);
        return it == handles.end() ? nullptr : dynamic_cast<CUG*>(it->second);
    };
    CUG* fromModule = find(fromHandle);
    CUG* toModule = find(toHandle);
    // A file is not trusted: both ends lie directly in this wire's container,
    // and the pins exist or may grow, before anything is created.
    if (fromModule && toModule && parent_ && fromModule->GetParent() == parent_ && toModule->GetParent() == parent_)
    {
        const FileEnd from = probeFileEnd(fromModule, fromIndex);
        const FileEnd to = probeFileEnd(toModule, toIndex);
        // Two settled pins of equal direction cannot be joined. An unsettled end passes, since it
        // can still adapt to the wire.
        const bool sameDirection = from.decided && to.decided && from.direction == to.direction;
        // The last test stops a pin from being wired to itself, while two different pins of one
        // module are accepted.
        if (from.exists && to.exists && !sameDirection && (fromModule != toModule || fromIndex != toIndex))
        {
            // Pins are created only here, after both ends have passed, so a rejected wire leaves
            // no extra pin on either module.
            from_ = fromModule->GetOrCreatePlug(fromIndex);
            to_ = toModule->GetOrCreatePlug(toIndex);
            from_->AppendConnection(this);
            to_->AppendConnection(this);
        }
    }

    nodes_.clear();
    if (const auto* nodes = element->FirstChildElement("nodes"))
    {
        for (const auto* node = nodes->FirstChildElement(); node; node = node->NextSiblingElement())
            nodes_.push_back({intAttribute(node, "x", 0), intAttribute(node, "y", 0)});
    }
}

void CLine2::ExportJson(Json::Value& value, int saveMode)
{
    // In these modes wires add nothing: the value stays as it was passed in, without even the type
    // and handle.
    if (saveMode == 3 || saveMode == 4 || saveMode == 10)
        return;
    if (IsValid())
    {
        value["fMod"] = from_->GetModule()->GetHandle();
        value["tMod"] = to_->GetModule()->GetHandle();
        value["fPlg"] = from_->GetModule()->GetPlugIndex(from_);
        value["tPlg"] = to_->GetModule()->GetPlugIndex(to_);
    }
    if (lineType_ != 1)
        value["lineType"] = lineType_;
    if (!nodes_.empty())
    {
        Json::Value nodes(Json::arrayValue);
        for (const auto& point : nodes_)
        {
            Json::Value node;
            node["x"] = point.x;
            node["y"] = point.y;
            nodes.append(node);
        }
        value["nodes"] = nodes;
    }
    if (saveMode == 2)
        value["highlightFlags"] = highlightFlags_;
    CDocOb::ExportJson(value, saveMode);
}

DocRect CLine2::GetRect(int viewType)
{
    return viewType == viewtype::structure ? structRect_ : DocRect{};
}

void CLine2::SetRect(int, const DocRect& rect)
{
    if (!(rect == structRect_))
        structRect_ = rect;
}

void CLine2::Move(int viewType, int dx, int dy)
{
    if (viewType != viewtype::structure)
        return;
    // Only the bends are shifted; the ends follow from the pins.
    for (auto& point : nodes_)
    {
        point.x += dx;
        point.y += dy;
    }
}

void CLine2::DragMove(int viewType, int dx, int dy)
{
    if (!IsValid())
        return;
    const bool fromSelected = from_->GetModule()->IsSelected();
    const bool toSelected = to_->GetModule()->IsSelected();
    DocRect area;
    // With both modules moving, the area is made large enough to take in practically any node.
    // With one, only nodes near that module follow it.
    if (fromSelected && toSelected)
        area = {-1073741823, -1073741823, 1073741823, 1073741823};
    else if (fromSelected)
        area = from_->GetModule()->GetRect(viewType);
    else if (toSelected)
        area = to_->GetModule()->GetRect(viewType);
    else
        return;

    // Widened to 64 bits so that adding the margins cannot overflow at extreme coordinates.
    int64_t right = area.right;
    int64_t bottom = area.bottom;
    // A module with almost no width or height is treated as 60 wide or high. With left 100 and
    // right 102, right becomes 160, and nodes with x from 51 to 209 qualify.
    if (right - area.left < 5)
        right = static_cast<int64_t>(area.left) + 60;
    if (bottom - area.top < 5)
        bottom = static_cast<int64_t>(area.top) + 60;

    bool moved = false;
    for (auto& point : nodes_)
    {
        if (area.left - 50LL < point.x && point.x < right + 50 && area.top - 50LL < point.y && point.y < bottom + 50)
        {
            point.x += dx;
            point.y += dy;
            moved = true;
        }
    }
    // One notification covers all moved nodes, and none is sent if no node was near enough.
    if (moved && parent_)
        parent_->Notify(notify::rectChanged, this);
}

bool CLine2::IsIncludedInCopy()
{
    if (parent_ && parent_->IsIncludedInCopy())
        return true;
    // The wire's own selection does not count: a copy holding just one of its modules would leave
    // an end loose.
    return IsValid() && from_->GetModule()->IsIncludedInCopy() && to_->GetModule()->IsIncludedInCopy();
}

bool CLine2::InsertNode(int n, double x, double y)
{
    if (n < 1)
        return false;
    const DocPoint point{truncateToInt(x), truncateToInt(y)};
    // With three nodes, n = 2 inserts before the second, and n = 4 or anything higher appends.
    if (static_cast<std::size_t>(n) > nodes_.size())
        nodes_.push_back(point);
    else
        nodes_.insert(nodes_.begin() + (n - 1), point);
    SetModified();
    return true;
}

bool CLine2::DeleteNode(int n)
{
    // Unlike InsertNode, a number past the last node is refused, and the document is not marked as
    // modified.
    if (n < 1 || static_cast<std::size_t>(n) > nodes_.size())
        return false;
    nodes_.erase(nodes_.begin() + (n - 1));
    SetModified();
    return true;
}

bool CLine2::MoveNode(int n, double x, double y)
{
    if (n < 1 || static_cast<std::size_t>(n) > nodes_.size())
        return false;
    nodes_[static_cast<std::size_t>(n - 1)] = {truncateToInt(x), truncateToInt(y)};
    SetModified();
    return true;
}

void CLine2::Straighten()
{
    nodes_.clear();
    SetModified();
}

bool CLine2::HighlightIfLeadsTo(CUG* module, int flags)
{
    // One list serves the whole search, so loops are noticed across all branches.
    std::vector<const CLine2*> visited;
    return HighlightIfLeadsTo(module, flags, visited);
}

bool CLine2::HighlightIfLeadsTo(CUG* module, int flags, std::vector<const CLine2*>& visited)
{
    if (!to_)
        return false;
    // A wire that already carries one of the two lowest flags counts as leading to the module,
    // which saves following its path again.
    if ((highlightFlags_ & 3) != 0 || to_->GetModule() == module)
    {
        SetHighlightFlags(flags);
        return true;
    }
    // Only a container pin with a partner continues the path. At any other pin the search ends
    // without a match.
    auto* io = dynamic_cast<CPlugIO4*>(to_);
    if (!io || !io->GetPartner())
        return false;
    // Wires can form a loop through containers, and without this check the recursion would not
    // end.
    if (std::find(visited.begin(), visited.end(), this) != visited.end())
        return false;
    visited.push_back(this);
    bool any = false;
    const auto wires = io->GetPartner()->GetConnections();
    // The loop goes on after a match so that every branch reaching the module is marked. The wire
    // itself is marked on the way back, after the ones ahead of it.
    for (auto* wire : wires)
    {
        if (wire->HighlightIfLeadsTo(module, flags, visited))
        {
            any = true;
            SetHighlightFlags(flags);
        }
    }
    return any;
}
