/*
 * Holds a sub-patch as one child list, modules in front and wires behind, and carries tree-wide
 * work such as handle registration, loading, parent changes and reopening views from a container
 * down to its children. An object that joins through AdoptChild or AddLine passes fixed steps:
 * parent, child list, Initialise, objectAdded notification, OnAddedTo. Edits that may change the
 * list while it is walked work on a copy of it. A container without a document pointer asks its
 * parent, so those lookups need the parent link in place first.
 */
#include "document/CContainer.h"

#include "document/CLine2.h"
#include "document/CWirebenchDocBase.h"
#include "document/ContainerOrdering.h"
#include "document/DocIterators.h"
#include "document/DocObFactory.h"
#include "document/IPatchManager.h"
#include "document/IPlug.h"
#include "moduledb/ModuleFlags.h"
#include "moduledb/Module_Info.h"

#include <algorithm>
#include <climits>
#include <vector>

CContainer* CreateContainer(Module_Info* type)
{
    return new CContainer(type);
}

CContainer::CContainer(Module_Info* type) : CUG_with_patches(type) {}

CContainer::~CContainer()
{
    // Listeners hear of the end while the children and the patch manager still exist.
    DetachAll(notify::goingAway);
    HandleRegistry* registry = GetHandleRegistry();
    // Last first: wires stand at the end, so they go before the modules they join.
    while (!children_.empty())
    {
        // The child leaves the list before it is deleted, so a call back into this container
        // during its destructor no longer finds it there.
        CDocOb* child = children_.back();
        children_.pop_back();
        // Read now because the object is gone by the time the entry is erased. The entry goes only
        // if it points at this very child; a handle that meanwhile belongs to another object keeps
        // its entry.
        const int32_t handle = child->GetHandle();
        const bool registered = registry && registry->Find(handle) == child;
        delete child;
        if (registered)
            registry->Erase(handle);
    }
    if (patchManager_)
        patchManager_->DetachPatchAutomators();
    delete patchManager_;
    patchManager_ = nullptr;
}

void CContainer::RegisterHandles()
{
    auto* registry = GetHandleRegistry();
    if (patchManager_ && registry)
        patchManager_->RegisterParameterHandles(*registry, false);
    CDocOb::RegisterHandles();
    // Back to front: modules are added at the front, so this reaches them oldest first, after the
    // wires.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        (*it)->RegisterHandles();
}

void CContainer::Initialise(bool loading)
{
    // Only the top container or one that directly holds a patch automator gets its own manager;
    // one that already exists, for instance from an earlier call, is kept.
    if ((!parent_ || HasPatchAutomator()) && !patchManager_)
        patchManager_ = createPatchManager(this);

    initialising_ = true;
    CUG::Initialise(loading);
    initialising_ = false;

    if (loading)
    {
        // A copy, because a child's Initialise may add to or reorder the list. It runs back to
        // front, like RegisterHandles.
        const std::vector<CDocOb*> children(children_.rbegin(), children_.rend());
        for (auto* child : children)
            child->Initialise(true);
    }
    else if (parent_)
    {
        // Called for its side effect: a new nested container gets its missing I/O modules here.
        // When loading they are not made, since the children then come from elsewhere.
        GetIoModule(false);
    }
}

void CContainer::GetIoNeeds(int& bits)
{
    for (auto* child : children_)
        child->GetIoNeeds(bits);
}

CWirebenchDocBase* CContainer::GetDocument()
{
    // Set on the master container only; a nested container climbs until it meets one that has it.
    // The result is null for a tree not attached to a document.
    if (document_)
        return document_;
    return parent_ ? parent_->GetDocument() : nullptr;
}

DocRect CContainer::GetViewLocation(int viewType)
{
    if (viewType == viewtype::panel)
        return panelLocation_;
    if (viewType == viewtype::structure)
        return structLocation_;
    return {};
}

void CContainer::SetViewLocation(int viewType, const DocRect& location)
{
    if (viewType == viewtype::panel)
        panelLocation_ = location;
    else if (viewType == viewtype::structure)
        structLocation_ = location;
}

void CContainer::SetParent(CContainer* container)
{
    CDocOb::SetParent(container);
    if (patchManager_)
        patchManager_->SetContainer(this);
    // The children's parent is the same as before, but setting it again makes nested containers
    // run this method too, so the change reaches the whole subtree.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        (*it)->SetParent(this);
}

DocRect CContainer::GetRect(int viewType)
{
    return viewType == viewtype::panel ? panelWndPosition_ : CUG::GetRect(viewType);
}

void CContainer::SetRect(int viewType, const DocRect& rect)
{
    if (viewType != viewtype::panel)
    {
        CUG::SetRect(viewType, rect);
        return;
    }
    // An unchanged rectangle ends here, so the parent is notified only of real changes.
    if (rect == panelWndPosition_)
        return;
    panelWndPosition_ = rect;
    if (parent_)
        parent_->Notify(notify::panelRectChanged, this);
}

void CContainer::Move(int viewType, int dx, int dy)
{
    // An x of -99999, the initial value, means that no offset has been set. Shifting it would turn
    // the marker into an ordinary looking position.
    if (viewType == viewtype::panel && panelOffset_.x > -99999)
    {
        panelOffset_.x += dx;
        panelOffset_.y += dy;
    }
    CUG::Move(viewType, dx, dy);
}

void CContainer::RefreshModuleInfo()
{
    CUG::RefreshModuleInfo();
    it_doc_ob_recursive it(this);
    for (it.First(); !it.IsDone(); it.Next())
    {
        CDocOb* object = it.CurrentItem();
        const Module_Info* type = object->GetType();
        // Types that are already current, or whose description does not match, are left alone, as
        // are objects without a type.
        if (type && !type->current && !type->descriptionMismatch)
            object->RefreshModuleInfo();
    }
}

IPatchManager* CContainer::GetPatchManager()
{
    return patchManager_ ? patchManager_ : CDocOb::GetPatchManager();
}

void CContainer::OnConnectionChanged(CLine2* wire)
{
    // Only a wire whose "to" end is this container's own pin with auto-duplicate index 2 concerns
    // the parent; other wires are ignored.
    IPlug* to = wire->GetTo();
    if (to && to->GetModule() == this && to->GetAutoDuplicateIndex() == 2 && parent_)
        parent_->Notify(notify::objectChanged, this);
}

void CContainer::OnTreeEvent(int event)
{
    for (auto* child : children_)
    {
        // Wires are skipped. A nested container is itself a CUG, so its override passes the event
        // further down.
        if (auto* module = dynamic_cast<CUG*>(child))
            module->OnTreeEvent(event);
    }
}

void CContainer::AddChild(CDocOb* object)
{
    // This keeps the modules-then-wires order that the destructor depends on when it deletes from
    // the back.
    if (dynamic_cast<CLine2*>(object))
        children_.push_back(object);
    else
        children_.push_front(object);
}

CDocOb* CContainer::InsertChildBefore(CDocOb* existing, CDocOb* object)
{
    object->SetParent(this);
    // When `existing` is not a child, the object goes where AddChild puts it. Unlike AdoptChild,
    // this neither initialises the object nor notifies listeners.
    const auto it = children_.find(existing);
    if (it == children_.end())
        AddChild(object);
    else
        children_.insert(it, object);
    return object;
}

void CContainer::AdoptChild(CDocOb* object)
{
    // The parent must come first: a container initialised without one takes itself for the top
    // container, so it would create a patch manager and skip its I/O modules.
    object->SetParent(this);
    AddChild(object);
    object->Initialise(false);
    Notify(notify::objectAdded, object);
    object->OnAddedTo(this);
}

CDocOb* CContainer::RemoveChild(CDocOb* object)
{
    if (!IsChild(object))
        return nullptr;
    // Sent while the object is still in the list, so listeners can look it up. Nothing is deleted
    // here; the caller receives the object and decides what becomes of it.
    Notify(notify::objectRemoving, object);
    object->DetachAll(notify::goingAway);
    Notify(notify::childChanged, nullptr);
    children_.remove(object);
    object->OnRemovedFrom(this);
    return object;
}

CLine2* CContainer::AddLine(IPlug* a, IPlug* b, int handle)
{
    // Both ends must be pins of modules in this container.
    if (!a || !b || a == b || !a->GetModule() || !b->GetModule() || a->GetModule()->GetParent() != this ||
        b->GetModule()->GetParent() != this)
        return nullptr;
    // A negative handle asks for a new one. Without a registry it stays negative.
    if (handle < 0)
    {
        if (auto* registry = GetHandleRegistry())
            handle = registry->NewHandle();
    }
    auto* wire = new CLine2(a, b);
    wire->SetHandle(handle);
    wire->SetParent(this);
    AddChild(wire);
    wire->Initialise(false);
    Notify(notify::objectAdded, wire);
    wire->OnAddedTo(this);
    return wire;
}

CLine2* CContainer::AddLineAsIs(IPlug* from, IPlug* to)
{
    if (!from || !to || from == to || !from->GetModule() || !to->GetModule() ||
        from->GetModule()->GetParent() != this || to->GetModule()->GetParent() != this)
        return nullptr;
    auto* wire = new CLine2(from, to, CLine2::asIs);
    wire->SetParent(this);
    AddChild(wire);
    wire->Initialise(false);
    Notify(notify::objectAdded, wire);
    wire->OnAddedTo(this);
    // This path appends the wire to both pins itself, as the last step, and assigns no handle,
    // unlike AddLine.
    from->AppendConnection(wire);
    to->AppendConnection(wire);
    return wire;
}

void CContainer::GetSelection(std::list<CDocOb*>& selection) const
{
    for (auto* child : children_.marked())
    {
        // The marked children include those that are only highlighted, so the selection has to be
        // tested again. They arrive in list order.
        if (child->IsSelected())
            selection.push_back(child);
    }
}

void CContainer::SelectAll()
{
    const std::vector<CDocOb*> children(children_.begin(), children_.end());
    for (auto* child : children)
        child->SetSelected(true);
}

void CContainer::SetAllSelected(bool selected, CDocOb* except)
{
    // Clearing visits only the children that are selected or highlighted: the others have
    // nothing to clear.
    const std::vector<CDocOb*> children =
        selected ? std::vector<CDocOb*>(children_.begin(), children_.end()) : children_.marked();
    for (auto* child : children)
    {
        if (child != except)
            child->SetSelected(selected);
    }
    if (!selected && !except)
    {
        // -5 is the bitwise complement of 4, the highlight bit that ChildList tests. With an
        // `except` object the highlights stay as they are.
        for (auto* child : children)
            child->SetHighlightFlags(-5);
    }
}

void CContainer::MoveSelection(int viewType, int dx, int dy)
{
    const std::vector<CDocOb*> children(children_.begin(), children_.end());
    if (viewType == viewtype::structure)
    {
        // In the structure view every wire gets the drag, selected or not, and before any module
        // does, so the modules are still at their old places.
        for (auto* child : children)
        {
            if (dynamic_cast<CLine2*>(child))
                child->DragMove(viewtype::structure, dx, dy);
        }
    }
    for (auto* child : children)
    {
        if (child->IsSelected() && !dynamic_cast<CLine2*>(child))
            child->DragMove(viewType, dx, dy);
    }
    if (auto* document = GetDocument())
        document->SetModified(true);
}

bool CContainer::DeleteSelectedObjects()
{
    std::vector<CDocOb*> selection;
    // Collected before anything is deleted, because each deletion alters the child list.
    for (auto* child : children_.marked())
    {
        if (child->IsSelected())
            selection.push_back(child);
    }
    ordering::SortWiresFirst(selection);
    bool deleted = false;
    for (auto* object : selection)
    {
        // An earlier deletion may have taken this object with it.
        if (!IsChild(object))
            continue;
        // The IsChild test above looks up the pointer value without touching the object, so it
        // also works for one that an earlier pass has already deleted.
        object->Delete();
        deleted = true;
    }
    return deleted;
}

void CContainer::AlignSelection(int viewType, DocPoint point, CDocOb* excluded)
{
    // The first pass finds the top left corner of the selection's bounding box, the second shifts
    // the modules by one common distance, which keeps their spacing. For rectangles at (10, 20)
    // and (40, 5) and the point (100, 100), the corner is (10, 5), the shift (90, 95), and they
    // land at (100, 115) and (130, 100).
    int32_t left = INT32_MAX;
    int32_t top = INT32_MAX;
    bool found = false;
    for (auto* child : children_)
    {
        if (!child->IsSelected() || child == excluded)
            continue;
        const DocRect r = child->GetRect(viewType);
        if (r.isEmpty())
            continue;
        found = true;
        left = std::min(left, r.left);
        top = std::min(top, r.top);
    }
    if (!found || (left == point.x && top == point.y))
        return;
    const int32_t dx = point.x - left;
    const int32_t dy = point.y - top;
    const std::vector<CDocOb*> children(children_.begin(), children_.end());
    for (auto* child : children)
    {
        if (!child->IsSelected() || child == excluded || !dynamic_cast<CUG*>(child))
            continue;
        // Read afresh and skipped when empty, as in the first pass: a module without a place in
        // this view must not be given one by the shift.
        DocRect r = child->GetRect(viewType);
        if (r.isEmpty())
            continue;
        r.left += dx;
        r.right += dx;
        r.top += dy;
        r.bottom += dy;
        child->SetRect(viewType, r);
    }
}

CUG* CContainer::GetIoModule(bool first)
{
    std::vector<CUG*> modules;
    for (auto* child : children_)
    {
        auto* module = dynamic_cast<CUG*>(child);
        if (module && (child->GetTypeFlags() & moduleflag::ioModule))
            modules.push_back(module);
    }
    int created = 0;
    // Makes I/O modules until there are two. In an empty container the first is moved by 2984 and
    // the second by 4984, which puts the second to the right. If the type cannot be created the
    // loop stops, and the caller may get null or a single module that serves as both.
    while (modules.size() < 2)
    {
        auto* module = dynamic_cast<CUG*>(createDocObById(L"IO Mod"));
        if (!module)
            break;
        module->SetParent(this);
        AddChild(module);
        module->Initialise(false);
        Notify(notify::objectAdded, module);
        module->OnAddedTo(this);
        module->Move(viewtype::structure, created == 0 ? ioModuleOffsetX1 : ioModuleOffsetX2, ioModuleOffsetY);
        ++created;
        modules.push_back(module);
    }
    if (modules.empty())
        return nullptr;
    // Input and output are told apart by position alone: the leftmost module is the input, the
    // rightmost the output. Dragging one past the other therefore swaps their roles.
    ordering::SortByLeftEdge(modules);
    return first ? modules.front() : modules.back();
}

bool CContainer::HasPolyphonySource() const
{
    return std::any_of(children_.begin(), children_.end(),
                       [](const CDocOb* child) { return (child->GetTypeFlags() & moduleflag::polyphonicSource) != 0; });
}

bool CContainer::HasPatchAutomator() const
{
    // Looks at direct children only; an automator in a nested container does not count.
    return std::any_of(children_.begin(), children_.end(),
                       [](const CDocOb* child) { return child->GetTypeId() == L"WB Patch Automator"; });
}

DocPointF CContainer::GetViewCenter(int viewType) const
{
    return viewType == viewtype::panel ? panelCentre_ : structCentre_;
}

void CContainer::SetViewCenter(int viewType, DocPointF centre)
{
    if (viewType == viewtype::panel)
        panelCentre_ = centre;
    else
        structCentre_ = centre;
    Notify(notify::viewCentreSet, nullptr);
}

float CContainer::GetViewZoom(int viewType) const
{
    return viewType == viewtype::panel ? panelZoom_ : structZoom_;
}

bool CContainer::ShowsControls(int viewType)
{
    // Pin 1 governs the structure view, pin 2 the others. A connected pin counts as on whatever
    // its default says, and a missing pin means no controls.
    IPlug* pin = GetPlug(viewType == viewtype::structure ? 1 : 2);
    return pin && (pin->GetDefault() == L"1" || pin->GetConnectionCount() > 0);
}

void CContainer::ClearDraggingLine()
{
    draggingLine_ = {};
}

void CContainer::SetLocked(bool locked)
{
    locked_ = locked;
    SetModified();
}

void CContainer::ReopenViews()
{
    auto* document = GetDocument();
    if (!document)
        return;
    // The top container's structure view opens even when its flag is not set, so a document does
    // not come up without a view.
    if ((viewOpenFlags & viewtype::structure) || !parent_)
        document->OpenView(this, viewtype::structure);
    if (viewOpenFlags & viewtype::panel)
        document->OpenView(this, viewtype::panel);
    const std::vector<CDocOb*> children(children_.begin(), children_.end());
    for (auto* child : children)
    {
        if (auto* container = dynamic_cast<CContainer*>(child))
            container->ReopenViews();
    }
}
