// Containerise moves the selected modules into a new container and re-routes
// every wire that crossed the selection's edge through new pins of that
// container. Uncontainerise dissolves a container into its parent. Both move
// the objects through the clipboard together with a proxy container that
// stands for the world outside them.

#include "core/PinDatatype.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CPlugIO4.h"
#include "document/CWirebenchDocBase.h"
#include "document/ContainerOrdering.h"
#include "document/DocObFactory.h"
#include "document/EditingGeometry.h"
#include "document/IPlug.h"
#include "document/IUndoHistory.h"
#include "document/ScopedDspRebuild.h"
#include "document/SerialisationContext.h"
#include "moduledb/ModuleFlags.h"

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <utility>
#include <vector>

using namespace editgeom;

namespace
{
constexpr int minimumExtent = 60;
// The middle of a container's structure view, where its content gathers.
constexpr int64_t structureMiddle = 3984;

// Set while pins are re-wired through the clipboard: sources are not told.
class ScopedRestructuring
{
public:
    // The destructor sets false rather than the earlier value, so these scopes must not be nested:
    // the inner one would end the outer one's effect.
    ScopedRestructuring() { doccontext::suppressPlugUpstream = true; }
    ~ScopedRestructuring() { doccontext::suppressPlugUpstream = false; }
    ScopedRestructuring(const ScopedRestructuring&) = delete;
    ScopedRestructuring& operator=(const ScopedRestructuring&) = delete;
};

// Gives small or empty rectangles an extent of at least 60 so that they count in unite. With left
// 10 and right 30, right becomes 70. The sum is made in 64 bits and then clamped.
DocRect widened(DocRect r)
{
    r.right = clampToInt32(std::max<int64_t>(r.right, static_cast<int64_t>(r.left) + minimumExtent));
    r.bottom = clampToInt32(std::max<int64_t>(r.bottom, static_cast<int64_t>(r.top) + minimumExtent));
    return r;
}

void unite(DocRect& bounds, const DocRect& r)
{
    // An empty bounds means that nothing has been collected yet. Merging with it would pull the
    // result towards the origin, so the first rectangle is taken whole.
    if (bounds.isEmpty())
    {
        bounds = r;
        return;
    }
    bounds.left = std::min(bounds.left, r.left);
    bounds.top = std::min(bounds.top, r.top);
    bounds.right = std::max(bounds.right, r.right);
    bounds.bottom = std::max(bounds.bottom, r.bottom);
}

DocPoint centreOf(const DocRect& r)
{
    return {clampToInt32((static_cast<int64_t>(r.left) + r.right) / 2),
            clampToInt32((static_cast<int64_t>(r.top) + r.bottom) / 2)};
}

// Each edge is clamped by itself, so a rectangle pushed against the integer limits loses size
// instead of wrapping round.
DocRect offsetBy(DocRect r, int64_t dx, int64_t dy)
{
    r.left = clampToInt32(r.left + dx);
    r.right = clampToInt32(r.right + dx);
    r.top = clampToInt32(r.top + dy);
    r.bottom = clampToInt32(r.bottom + dy);
    return r;
}

bool isSelectedModule(IPlug* pin)
{
    return pin && pin->GetModule() && pin->GetModule()->IsSelected();
}

IPlug* spareOf(CUG* module)
{
    return CUG::FindLastSpareIoPlug(module->GetPlugs());
}

// A module or container made by id, selected as asked, adopted by the container.
CContainer* newChildContainer(CContainer* parent, bool selected)
{
    CDocOb* created = createDocObById(L"Container");
    auto* container = dynamic_cast<CContainer*>(created);
    if (!container)
    {
        // The object may exist yet not be a container, and nobody has adopted it at this point, so
        // it is deleted here.
        delete created;
        return nullptr;
    }
    container->SetSelected(selected);
    parent->AdoptChild(container);
    return container;
}

// The wires that cross the selection's edge in one direction, in the order
// their new pins are made.
std::list<CLine2*> crossingWires(const std::list<CDocOb*>& children, bool entering)
{
    std::vector<CLine2*> wires;
    for (auto* child : children)
    {
        auto* wire = dynamic_cast<CLine2*>(child);
        if (!wire || !wire->IsValid())
            continue;
        const bool fromSelected = isSelectedModule(wire->GetFrom());
        const bool toSelected = isSelectedModule(wire->GetTo());
        // Wires with both ends on the same side don't cross and are left out.
        if (entering ? (!fromSelected && toSelected) : (fromSelected && !toSelected))
            wires.push_back(wire);
    }
    // Both directions are sorted by the end that lies outside the selection, so the new pins
    // follow the vertical order of the modules they are wired to.
    if (entering)
        ordering::SortBySourcePinHeight(wires);
    else
        ordering::SortByDestinationPinHeight(wires);
    return {wires.begin(), wires.end()};
}

// Counts how many of the listed wires meet at each pin. The result is a snapshot: it doesn't
// shrink as takeMatching removes wires from the list.
std::map<IPlug*, int> endCounts(const std::list<CLine2*>& wires)
{
    std::map<IPlug*, int> counts;
    for (auto* wire : wires)
    {
        ++counts[wire->GetFrom()];
        ++counts[wire->GetTo()];
    }
    return counts;
}

// Takes every listed wire that `matches` out of the list, in list order.
std::vector<CLine2*> takeMatching(std::list<CLine2*>& wires, const std::function<bool(CLine2*)>& matches)
{
    // The wires are only taken off the list; the objects themselves stay in the document.
    std::vector<CLine2*> taken;
    for (auto it = wires.begin(); it != wires.end();)
    {
        if (matches(*it))
        {
            taken.push_back(*it);
            it = wires.erase(it);
        }
        else
        {
            ++it;
        }
    }
    return taken;
}
} // namespace

// Works in stages: check the selection, make the container and a proxy, route crossing wires
// through both, move the selection with the proxy by clipboard, swap the proxy for the container's
// I/O modules, then place everything. Returns null if nothing can be moved or a helper can't be
// made.
CContainer* CContainer::ContainerizeSelection()
{
    ApplicationBase* application = GetApplication();
    ScopedDspRebuild rebuild(application);
    if (application)
        application->Notify(notify::currentObject, nullptr);

    DocRect bounds;
    bool anyModule = false;
    const std::vector<CDocOb*> children(children_.begin(), children_.end());
    for (auto* child : children)
    {
        if (auto* wire = dynamic_cast<CLine2*>(child))
        {
            // Only wires lying wholly inside the selection travel with it. Those that cross its
            // edge are rebuilt further down.
            wire->SetSelected(wire->IsValid() && isSelectedModule(wire->GetFrom()) && isSelectedModule(wire->GetTo()));
            continue;
        }
        if (!child->IsSelected())
            continue;
        // One I/O module stops the whole operation, before any object has been created.
        if (child->GetTypeFlags() & moduleflag::ioModule)
        {
            if (application)
                application->ShowMessageBox(L"Can't Containerize an 'IO Module'. Please un-select it and try again",
                                            L"", msgbox::iconWarning);
            return nullptr;
        }
        anyModule = true;
        unite(bounds, widened(child->GetRect(viewtype::structure)));
    }
    if (!anyModule)
        return nullptr;

    // The proxy is selected so that it travels with the modules, and the container is not, so that
    // it survives DeleteSelectedObjects. Both are made after the loop above, which would otherwise
    // count the proxy as part of the selection and its bounds.
    CContainer* proxy = newChildContainer(this, true);
    CContainer* container = proxy ? newChildContainer(this, false) : nullptr;
    if (!container)
    {
        if (proxy)
            proxy->Delete();
        return nullptr;
    }
    // The last pin of the new proxy is its free one, which the first routed wire will use. Pins
    // from this index on are therefore the ones made below.
    const int proxyFirstPin = proxy->GetPlugCount() - 1;
    // The proxy object is deleted and pasted again, so its handle, not its pointer, is what
    // identifies it afterwards.
    const int32_t proxyHandle = proxy->GetHandle();
    CUG* outputIo = container->GetIoModule(false);
    CUG* inputIo = container->GetIoModule(true);
    if (!outputIo || !inputIo)
    {
        proxy->Delete();
        container->Delete();
        return nullptr;
    }

    {
        ScopedRestructuring restructuring;

        // Each turn of the two loops uses one new pin on the container and one on the proxy. This
        // keeps both sets of pins in the same order, which the replacement of the proxy below
        // relies on.
        std::list<CLine2*> entering = crossingWires(children_, true);
        std::map<IPlug*, int> count = endCounts(entering);
        while (!entering.empty())
        {
            IPlug* source = entering.front()->GetFrom();
            IPlug* destination = entering.front()->GetTo();
            // The busier end decides what is merged. A source feeding three inputs counts 3
            // against 1 and gets one container pin, with three wires inside. Two sources feeding
            // one input count 1 against 2 and share a pin named after that input. Equal counts
            // take the second branch.
            if (count[source] > count[destination])
            {
                // One outside source feeds several selected inputs: one container pin.
                IPlug* pin = spareOf(container);
                IPlug* inside = spareOf(proxy);
                AddLine(source, pin, -1);
                for (auto* wire : takeMatching(entering, [source](CLine2* w) { return w->GetFrom() == source; }))
                    AddLine(inside, wire->GetTo(), -1);
                pin->SetName(source->GetName());
            }
            else
            {
                IPlug* inside = spareOf(proxy);
                AddLine(inside, destination, -1);
                IPlug* pin = spareOf(container);
                for (auto* wire :
                     takeMatching(entering, [destination](CLine2* w) { return w->GetTo() == destination; }))
                    AddLine(wire->GetFrom(), pin, -1);
                pin->SetName(destination->GetName());
            }
        }

        // Wires added by the first loop join either two selected or two unselected modules, so
        // none of them is picked up here.
        std::list<CLine2*> leaving = crossingWires(children_, false);
        count = endCounts(leaving);
        while (!leaving.empty())
        {
            IPlug* source = leaving.front()->GetFrom();
            IPlug* destination = leaving.front()->GetTo();
            // Two selected outputs feeding one outside input count 1 against 2 and are merged
            // inside. Equal counts go to the other branch, which gives the source a pin of its own
            // and fans out on the outside.
            if (count[source] < count[destination])
            {
                // Several selected outputs feed one outside input: one container pin.
                AddLine(spareOf(container), destination, -1);
                IPlug* inside = spareOf(proxy);
                for (auto* wire : takeMatching(leaving, [destination](CLine2* w) { return w->GetTo() == destination; }))
                    AddLine(wire->GetFrom(), inside, -1);
            }
            else
            {
                AddLine(source, spareOf(proxy), -1);
                IPlug* pin = spareOf(container);
                for (auto* wire : takeMatching(leaving, [source](CLine2* w) { return w->GetFrom() == source; }))
                    AddLine(pin, wire->GetTo(), -1);
                pin->SetName(source->GetName());
            }
        }

        // The copy must come before the delete, and the delete before the paste, so that the
        // pasted objects don't meet their originals in the document.
        CopySelection();
        DeleteSelectedObjects();
        container->PasteXml({0, 0}, viewtype::structure, nullptr);

        DocRect panelUnion;
        std::list<CDocOb*> moved;
        container->GetSelection(moved);
        for (auto* object : moved)
        {
            const DocRect r = object->GetRect(viewtype::panel);
            if (!r.isEmpty())
                unite(panelUnion, r);
        }
        // No moved object has a place on the panel, so there is no group to centre.
        if (panelUnion.isEmpty())
        {
            for (auto* object : moved)
            {
                if (!dynamic_cast<CLine2*>(object))
                    object->SetRect(viewtype::panel, DocRect{});
            }
        }
        else
        {
            const DocPoint to = centreOf(container->GetPanelRect());
            const DocPoint from = centreOf(panelUnion);
            for (auto* object : moved)
            {
                // The same offset is used for the whole group, which keeps its layout. Objects
                // with an empty panel rectangle are left empty.
                const DocRect r = object->GetRect(viewtype::panel);
                if (!dynamic_cast<CLine2*>(object) && !r.isEmpty())
                    object->SetRect(viewtype::panel, offsetBy(r, static_cast<int64_t>(to.x) - from.x,
                                                              static_cast<int64_t>(to.y) - from.y));
            }
        }

        HandleRegistry* registry = GetHandleRegistry();
        auto* pastedProxy = registry ? dynamic_cast<CContainer*>(registry->Find(proxyHandle)) : nullptr;
        // The parent test makes sure that the handle leads to the pasted proxy inside the new
        // container and not to some other object.
        if (pastedProxy && pastedProxy->GetParent() == container)
        {
            int outputs = 0;
            int inputs = 0;
            // A proxy output stands for an outside source, so its wires move to the next pin of
            // inputIo; a proxy input moves to outputIo. For proxy pins running out, out, in, these
            // are inputIo pins 0 and 1 and outputIo pin 0. The proxy's free pin comes last and has
            // no wires to move.
            for (int index = std::max(proxyFirstPin, 0); index < pastedProxy->GetPlugCount(); ++index)
            {
                IPlug* pin = pastedProxy->GetPlug(index);
                const std::list<CLine2*> wires = pin->GetConnections();
                for (auto* wire : wires)
                {
                    if (wire->GetFrom() && wire->GetFrom()->GetModule() == pastedProxy)
                        container->AddLineAsIs(inputIo->GetPlug(outputs), wire->GetTo());
                    else
                        container->AddLineAsIs(wire->GetFrom(), outputIo->GetPlug(inputs));
                }
                if (pin->GetDirection() == DR_OUT)
                    ++outputs;
                else
                    ++inputs;
            }
            // The proxy goes only after its wires have been read for their far ends.
            pastedProxy->Delete();
        }
    }

    // Centred on the selection, inside the visible part of the structure view.
    DocRect r = container->GetRect(viewtype::structure);
    const DocPoint target = centreOf(bounds);
    const DocPoint current = centreOf(r);
    r = offsetBy(r, static_cast<int64_t>(target.x) - current.x, static_cast<int64_t>(target.y) - current.y);
    const VisibleArea area = visibleArea(structCentre_, structZoom_);
    // The later tests win when the module is larger than the visible area. With an area from 0 to
    // 300 and a module 400 high, the top is first brought to 0, then the bottom to 300, which
    // leaves the top at -100.
    if (r.top < area.top)
        r = offsetBy(r, 0, static_cast<int64_t>(area.top) - r.top);
    if (r.left < area.left)
        r = offsetBy(r, static_cast<int64_t>(area.left) - r.left, 0);
    if (r.bottom > area.bottom)
        r = offsetBy(r, 0, static_cast<int64_t>(area.bottom) - r.bottom);
    if (r.right > area.right)
        r = offsetBy(r, static_cast<int64_t>(area.right) - r.right, 0);
    container->SetRect(viewtype::structure, r);

    // The moved objects gather around the middle of the new container's structure view.
    DocRect inside;
    std::list<CDocOb*> selection;
    container->GetSelection(selection);
    for (auto* object : selection)
    {
        if (!dynamic_cast<CLine2*>(object))
            unite(inside, widened(object->GetRect(viewtype::structure)));
    }
    const DocPoint middle = centreOf(inside);
    // A group centred at x = 1000 moves by 2984 to reach 3984.
    const int dx = clampToInt32(structureMiddle - middle.x);
    const int dy = clampToInt32(structureMiddle - middle.y);
    const std::vector<CDocOb*> contents(container->children_.begin(), container->children_.end());
    // Wires are moved whether selected or not, so those newly made to the I/O modules shift along
    // with the content. Other objects move only if selected.
    for (auto* object : contents)
    {
        if (dynamic_cast<CLine2*>(object))
            object->DragMove(viewtype::structure, dx, dy);
    }
    for (auto* object : contents)
    {
        if (!dynamic_cast<CLine2*>(object) && object->IsSelected())
            object->DragMove(viewtype::structure, dx, dy);
    }

    SetModified();
    container->SetSelected(true);
    container->NotifySelected();
    // The checkpoint comes last, so that it holds the finished layout and selection.
    if (IUndoHistory* history = application ? application->GetUndoHistory() : nullptr)
        history->PushFullCheckpoint(L"Containerize");
    return container;
}

// Moves the contents to the parent and joins each outside wire directly to the inside ends behind
// its pin. Pasting goes through a proxy again, which holds those inside ends until they can be
// wired. A container without a parent is left alone.
void CContainer::UnContainerize()
{
    CContainer* outer = parent_;
    if (!outer)
        return;
    ScopedDspRebuild rebuild(GetApplication());

    const std::vector<CDocOb*> children(children_.begin(), children_.end());
    // The I/O modules aren't taken along, as they only serve the container that is being
    // dissolved.
    for (auto* child : children)
        child->SetSelected((child->GetTypeFlags() & moduleflag::ioModule) == 0);

    CContainer* proxy = newChildContainer(this, true);
    if (!proxy)
        return;
    const int32_t proxyHandle = proxy->GetHandle();

    // Each outer pin wired on both sides gets one proxy pin joined to the inside ends.
    std::vector<std::pair<IPlug*, int>> proxyPinOf;
    for (IPlug* pin : GetPlugs())
    {
        auto* outerPin = dynamic_cast<CPlugIO4*>(pin);
        CPlugIO4* partner = outerPin ? outerPin->GetPartner() : nullptr;
        // A pin wired on one side only leads nowhere once the container is gone, so its wires
        // aren't carried over.
        if (!partner || outerPin->GetConnectionCount() == 0 || partner->GetConnectionCount() == 0)
            continue;
        IPlug* proxyPin = spareOf(proxy);
        if (!proxyPin)
            continue;
        // The index is stored because the proxy's pins are replaced by new objects in the paste,
        // while the outer pin stays valid until Delete at the end.
        const int proxyIndex = proxy->GetPlugIndex(proxyPin);
        // The partner is the inner side of the pin. If it is an output, the inside ends are the
        // inputs it feeds; otherwise they are the sources that feed it.
        const bool partnerOutputs = partner->GetDirection() == DR_OUT;
        const std::list<CLine2*> wires = partner->GetConnections();
        for (auto* wire : wires)
            AddLine(proxyPin, partnerOutputs ? wire->GetTo() : wire->GetFrom(), -1);
        proxyPinOf.emplace_back(pin, proxyIndex);
    }

    ScopedRestructuring restructuring;
    CopySelection();
    DeleteSelectedObjects();
    // The container's own place in the parent is where its contents are to appear, in both views.
    const DocRect structure = GetRect(viewtype::structure);
    const DocRect panel = GetRect(viewtype::panel);
    outer->PasteXml({structure.left, structure.top}, viewtype::structure, nullptr);

    HandleRegistry* registry = GetHandleRegistry();
    auto* pastedProxy = registry ? dynamic_cast<CContainer*>(registry->Find(proxyHandle)) : nullptr;
    // Found elsewhere, the handle belongs to some other object, which must be neither rewired nor
    // deleted.
    if (pastedProxy && pastedProxy->GetParent() != outer)
        pastedProxy = nullptr;
    outer->AlignSelection(viewtype::structure, {structure.left, structure.top}, pastedProxy);
    outer->AlignSelection(viewtype::panel, {panel.left, panel.top}, pastedProxy);

    if (pastedProxy)
    {
        for (const auto& [pin, proxyIndex] : proxyPinOf)
        {
            IPlug* inside = pastedProxy->GetPlug(proxyIndex);
            if (!inside)
                continue;
            const bool output = pin->GetDirection() == DR_OUT;
            const std::list<CLine2*> outsideWires = pin->GetConnections();
            const std::list<CLine2*> insideWires = inside->GetConnections();
            // Each outside end is joined to each inside end, so 2 outside wires and 3 inside wires
            // make 6 direct ones. The inside end is the source when the container pin is an
            // output, and the destination otherwise.
            for (auto* outside : outsideWires)
            {
                for (auto* through : insideWires)
                {
                    if (output)
                        outer->AddLine(through->GetFrom(), outside->GetTo(), -1);
                    else
                        outer->AddLine(outside->GetFrom(), through->GetTo(), -1);
                }
            }
        }
        pastedProxy->Delete();
    }
    // This has to be last: the loop above still reads the outside wires from this container's
    // pins.
    Delete();
}
