/*
 * Stands between one container and the view that shows it. Requests from the view change the
 * container at once; inserts and drags are recorded as fast undo steps that hold handles and look
 * their objects up again, while prefab inserts, cut, paste and uncontainerise take full snapshots.
 * Notifications come back through OnNotify, which passes small changes straight to the view or the
 * child concerned and otherwise asks for a refresh, carried out by the timer. childViews_ links
 * both sides by object handle and is refilled on each refresh. Many methods test container_ first,
 * since it can go away before the view does.
 */
#include "editing/MfcDocPresenter.h"

#include "core/CableList.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/IPatchManager.h"
#include "document/IPatchParameter.h"
#include "document/IPlug.h"
#include "document/ModuleInsertTool.h"
#include "document/ScopedDspRebuild.h"
#include "editing/CPatchManager.h"
#include "editing/CommandMgr.h"
#include "editing/MfcDocSubPresenter.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <map>
#include <utility>
#include <vector>

namespace
{
constexpr int presenterTimerMs = 50;
constexpr int hostControlPatchCables = 49;
constexpr int clickAddsToSelection = 0x10000;
constexpr int clickTogglesSelection = 0x20000;
const std::wstring prefabPrefix = L"*P=";
// Codes that change nothing a view of the container shows.
constexpr int ignoredCode61 = 61;
constexpr int ignoredCode63 = 63;
constexpr int ignoredCode64 = 64;
constexpr int ignoredCode67 = 67;

// Lets callers add in 64 bits and come back without wrapping: 2147483600 + 100 gives 2147483647
// instead of a negative coordinate.
int32_t clampToInt32(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Null when there is no manager or it has no such parameter; callers must test the result before
// passing it to readCables or writeCables, which dereference it.
IPatchParameter* cableParameter(IPatchManager* manager)
{
    return manager ? manager->GetHostControlParameter(hostControlPatchCables, true, nullptr, L"") : nullptr;
}

std::vector<CableListXml::Cable> readCables(IPatchParameter* parameter)
{
    return CableListXml::parse(parameter->getFieldBytes(0, 0, -1));
}

// The cables are stored as one text, so changing a single cable means reading the list, editing it
// and writing all of it back.
void writeCables(IPatchParameter* parameter, const std::vector<CableListXml::Cable>& cables)
{
    const std::string text = CableListXml::serialise(cables);
    parameter->setField(0, text.data(), static_cast<int32_t>(text.size()), 0, -1);
}

// Colour is left out on purpose of matching: two cables between the same pins count as the same
// one even when their colours differ, and removal needs no colour.
bool sameCable(const CableListXml::Cable& a, const CableListXml::Cable& b)
{
    return a.fromModule == b.fromModule && a.fromPin == b.fromPin && a.toModule == b.toModule && a.toPin == b.toPin;
}

// The first cable of the list with exactly these ends goes; false when none matched.
bool removeCable(IPatchManager* manager, const CableListXml::Cable& cable)
{
    IPatchParameter* parameter = cableParameter(manager);
    if (!parameter)
        return false;
    std::vector<CableListXml::Cable> cables = readCables(parameter);
    const auto it = std::find_if(cables.begin(), cables.end(), [&](const auto& c) { return sameCable(c, cable); });
    if (it == cables.end())
        return false;
    cables.erase(it);
    writeCables(parameter, cables);
    return true;
}

// A container inserted again gets the handles its inside had, so that later
// steps naming them still find them.
void reissueChildHandles(CUG* module, const std::vector<int32_t>& handles)
{
    auto* container = dynamic_cast<CContainer*>(module);
    HandleRegistry* registry = module->GetHandleRegistry();
    if (!container || !registry)
        return;
    // Children are paired with the recorded handles by position, so this relies on the container
    // listing its children in the same order as when the step was recorded.
    std::size_t i = 0;
    for (CDocOb* child : container->GetChildren())
    {
        if (i >= handles.size())
            break;
        // The index advances even when the child is skipped below, which keeps the later pairs
        // aligned. A handle that is already registered is never taken from its holder.
        const int32_t wanted = handles[i++];
        if (child->GetHandle() == wanted || registry->Find(wanted))
            continue;
        // The old entry has to go before SetHandle, while the child still knows its old handle,
        // and only if it really points to this child.
        if (registry->Find(child->GetHandle()) == child)
            registry->Erase(child->GetHandle());
        child->SetHandle(wanted);
        registry->Register(child);
    }
}

// The module would be drawn on a panel view of its container.
bool HasPanelView(CUG& module)
{
    // The export for a panel doubles as the test: a module that writes nothing into the JSON has
    // nothing to draw there.
    Json::Value form;
    module.ExportJson(form, savemode::panelJson);
    return !form.empty();
}

// Shared by undo and redo of a drag. MoveSelection works on whatever is selected, so the selection
// is first replaced by the recorded objects; handles that no longer resolve are skipped, and the
// moved objects stay selected afterwards.
void moveSelectionByHandles(CWirebenchDocBase* document, int32_t containerHandle, int viewType,
                            const std::vector<int32_t>& handles, int dx, int dy)
{
    auto* container = FindInDocument<CContainer>(document, containerHandle);
    if (!container)
        return;
    container->SetAllSelected(false);
    for (int32_t handle : handles)
    {
        if (auto* object = FindInDocument<CDocOb>(document, handle))
            object->SetSelected(true);
    }
    container->MoveSelection(viewType, dx, dy);
}
} // namespace

// Creating a presenter makes its view the document's current one. CommandMgr stamps new steps with
// these two values, and a full step reopens that view when it is applied.
MfcDocPresenter::MfcDocPresenter(CContainer* container, int viewType, ContainerGone containerGone)
    : MfcDocPresenterBase(container), viewType_(viewType), containerGone_(std::move(containerGone))
{
    if (CWirebenchDocBase* document = Document())
    {
        document->SelectedViewHandle = container_->GetHandle();
        document->SelectedViewType = viewType;
    }
}

MfcDocPresenter::~MfcDocPresenter()
{
    stopTimer();
    containerGone_ = {};
    childViews_.clear();
}

// Cuts the ties to container and view from the outside. Unlike the closing notifications in
// OnNotify, this drops containerGone_ without calling it.
void MfcDocPresenter::StopListening()
{
    stopTimer();
    ReleaseContainer();
    containerGone_ = {};
    view_ = nullptr;
    childViews_.clear();
}

void MfcDocPresenter::SetView(WB2::IPresentedView* view)
{
    view_ = view;
    // Called once by hand so that a pending refresh reaches the new view now and not only after
    // the first interval.
    onTimer();
    startTimer(presenterTimerMs);
}

bool MfcDocPresenter::onTimer()
{
    if (refreshNeeded_)
        RefreshView();
    return true;
}

void MfcDocPresenter::RefreshView()
{
    // Returning here leaves refreshNeeded_ as it is; without a view, however, the flag is cleared
    // below although nothing was drawn.
    if (!container_)
        return;
    Json::Value model;
    container_->ExportViewJson(model, viewType_ == viewtype::structure ? savemode::structureJson : savemode::panelJson);
    // The old child pointers are dropped before the view rebuilds its children, so none of them
    // outlives its child in the map; the view then enters the new ones.
    childViews_.clear();
    if (view_)
        view_->refresh(model, childViews_);
    refreshNeeded_ = false;
}

bool MfcDocPresenter::IsEditable()
{
    // A structure view can be edited even when the container is locked; the lock only counts for a
    // panel, and a panel without a container is not editable.
    if (viewType_ == viewtype::structure)
        return true;
    return container_ && container_->IsUnlocked();
}

WB2::IPresenter* MfcDocPresenter::CreateSubPresenter(int32_t containerHandle)
{
    return new MfcDocSubPresenter(this, containerHandle);
}

void MfcDocPresenter::SetViewLocation(const DocRect& location)
{
    if (container_)
        container_->SetViewLocation(viewType_, location);
}

DocPointF MfcDocPresenter::GetViewCenter()
{
    return container_ ? container_->GetViewCenter(viewType_) : DocPointF{};
}

void MfcDocPresenter::SetViewCenter(DocPointF centre)
{
    if (container_ && IsUsablePoint(centre))
        container_->SetViewCenter(viewType_, centre);
}

void MfcDocPresenter::SetViewZoom(float zoom)
{
    // A zero, negative, infinite or NaN zoom is ignored and the container keeps the one it has.
    if (container_ && std::isfinite(zoom) && zoom > 0.0f)
        container_->SetViewZoom(viewType_, zoom);
}

// Each half is checked separately, so an unusable zoom does not stop a good centre from being set,
// nor the other way round.
void MfcDocPresenter::SetViewCenterAndZoom(DocPointF centre, float zoom)
{
    SetViewZoom(zoom);
    SetViewCenter(centre);
}

float MfcDocPresenter::GetViewZoom()
{
    return container_ ? container_->GetViewZoom(viewType_) : 1.0f;
}

// Gives null for an object the view does not show, which is ordinary: OnNotify counts on it to
// drop news about such objects.
WB2::IPresentedChild* MfcDocPresenter::FindChildView(int32_t handle)
{
    const auto it = childViews_.find(handle);
    return it == childViews_.end() ? nullptr : it->second;
}

void MfcDocPresenter::InitializeModuleGuis()
{
    for (auto& [handle, child] : childViews_)
    {
        if (child)
            child->initializeGui();
    }
}

void MfcDocPresenter::OnObjectClicked(int32_t handle, int32_t modifierFlags)
{
    if (!container_)
        return;
    CDocOb* object = handle >= 0 ? Find<CDocOb>(handle) : nullptr;
    // On the panel of a locked container only rack modules react to a click. Any other object
    // there is treated like the background and falls through to the deselection below.
    if (object && (!container_->IsLocked() || viewType_ != viewtype::panel || object->IsRackModule()))
    {
        if (auto* module = dynamic_cast<CUG*>(object))
            module->SelectByClick(modifierFlags);
        // An object that is not a module, such as a wire, ends here with the selection unchanged.
        return;
    }
    // A background click with either modifier keeps the selection, so that a missed click does not
    // lose what was being collected.
    if (!(modifierFlags & (clickAddsToSelection | clickTogglesSelection)))
        container_->SetAllSelected(false);
}

void MfcDocPresenter::SelectObject(int32_t handle)
{
    if (handle < 0)
        return;
    if (auto* object = Find<CDocOb>(handle))
        object->SetSelected(true, false);
}

int32_t MfcDocPresenter::AddModule(const std::wstring& typeId, DocPointF point)
{
    CWirebenchDocBase* document = Document();
    // Refused before any conversion: a point the grid cannot hold inserts nothing.
    if (!container_ || !document || !IsUsablePoint(point))
        return -1;
    // The conversion cuts towards zero: 12.7 becomes 12 and -3.5 becomes -3. The cut point is also
    // what the undo step records, so redo inserts at the same place.
    const DocPoint at{static_cast<int32_t>(point.x), static_cast<int32_t>(point.y)};
    // The handle is chosen here and handed to the container, which lets redo insert the module
    // again under the same handle.
    const int32_t handle = document->GetHandles().NewHandle();
    CUG* module = container_->AddModule(viewType_, typeId, handle, at);
    if (module)
    {
        module->NotifySelected();
        RecordInsertModule(typeId, module, at);
    }
    // The insert tool is cleared even when the container refused the type, but not when the
    // request was turned down at the top.
    if (ApplicationBase* application = Application())
    {
        if (ModuleInsertTool* tool = application->GetModuleInsertTool())
            tool->Clear();
    }
    return module ? module->GetHandle() : -1;
}

// Chooses the kind of undo step for an insert. A type id starting with the prefab prefix gets a
// snapshot of the whole document; any other module is deleted on undo and added again on redo with
// the handles it had, so that neighbouring steps still find it.
void MfcDocPresenter::RecordInsertModule(const std::wstring& typeId, CUG* module, DocPoint point)
{
    CommandMgr* history = History();
    if (!history)
        return;
    if (typeId.compare(0, prefabPrefix.size(), prefabPrefix) == 0)
    {
        history->PushFullCheckpoint(L"Insert Module");
        return;
    }
    const int32_t containerHandle = container_->GetHandle();
    const int32_t handle = module->GetHandle();
    const int viewType = viewType_;
    std::vector<int32_t> insideHandles;
    if (auto* container = dynamic_cast<CContainer*>(module))
    {
        for (CDocOb* child : container->GetChildren())
            insideHandles.push_back(child->GetHandle());
    }
    // Read now, while the module exists: after an undo the redo function has no module left to ask
    // for its parameters' handles.
    std::map<int32_t, int32_t> parameterHandles;
    if (const CPatchManager* manager = patchManagerOf(module))
        parameterHandles = manager->GetModuleParameterHandles(module);
    history->PushFastCheckpoint(
        L"Insert Module",
        [handle](CWirebenchDocBase* d)
        {
            // A module that has gone in the meantime leaves nothing to undo.
            if (auto* object = FindInDocument<CDocOb>(d, handle))
            {
                ScopedDspRebuild rebuild(d->GetApplication());
                object->Delete();
            }
        },
        [=](CWirebenchDocBase* d)
        {
            auto* container = FindInDocument<CContainer>(d, containerHandle);
            if (!container)
                return;
            CPatchManager* manager = patchManagerOf(container);
            // The recorded handles must be in place before AddModule, because the parameters are
            // created during that call.
            if (manager)
                manager->ReuseParameterHandles(handle, parameterHandles);
            CUG* again = container->AddModule(viewType, typeId, handle, point);
            // Cleared before the result is tested, so that a failed insert does not leave the
            // handles waiting for the next module.
            if (manager)
                manager->ClearReusedParameterHandles();
            if (!again)
                return;
            // Needed only when the module is itself a container; for others the list is empty and
            // the function returns at once.
            reissueChildHandles(again, insideHandles);
            again->NotifySelected();
        });
}

// Finds a pin's direction and the patch manager its cables belong to, or says in end.refusal why
// it cannot. With a view it asks the child views, so only what is on screen can be connected;
// without one it asks the document directly.
bool MfcDocPresenter::ResolveCableEnd(int32_t module, int pin, CableEnd& end)
{
    if (view_)
    {
        WB2::IPresentedChild* child = FindChildView(module);
        if (!child)
        {
            end.refusal = "module is not in the view";
            return false;
        }
        end.direction = child->pinDirection(pin);
        // The child's own presenter is asked, not this one, since a child may belong to another
        // presenter with a different patch manager.
        WB2::IPresenter* owner = child->presenter();
        end.manager = owner ? owner->GetPatchManager() : nullptr;
    }
    else
    {
        // Without a view, the ends a panel view would offer: pins of modules that show on the panel.
        auto* object = Find<CUG>(module);
        if (!object)
        {
            end.refusal = "handle is not a module";
            return false;
        }
        if (!HasPanelView(*object))
        {
            end.refusal = "module has no panel view";
            return false;
        }
        IPlug* plug = object->GetPlug(pin);
        if (!plug)
        {
            end.refusal = "pin not found";
            return false;
        }
        end.direction = plug->GetDirection();
        end.manager = object->GetPatchManager();
    }
    // A child answers -1 for a pin it does not show, so this test catches unknown pins on the path
    // through the view.
    if (end.direction == 0 || end.direction == 1)
        return true;
    end.refusal = "pin not found";
    return false;
}

// Ends that share a manager keep their cable in its list; a cable between two different managers
// goes into the list of this presenter's own manager. Adding and removing must both use this rule
// to meet in the same list.
IPatchManager* MfcDocPresenter::CableManager(const CableEnd& from, const CableEnd& to)
{
    return from.manager == to.manager ? from.manager : GetPatchManager();
}

bool MfcDocPresenter::AddPatchCable(int32_t fromModule, int fromPin, int32_t toModule, int toPin, int colour,
                                    bool atFront)
{
    // Emptied first so that the reason of an earlier refusal does not remain after a call that
    // succeeds.
    patchCableRefusal_.clear();
    CableEnd from;
    CableEnd to;
    if (!ResolveCableEnd(fromModule, fromPin, from))
        return refusePatchCable(std::string("from: ") + from.refusal);
    if (!ResolveCableEnd(toModule, toPin, to))
        return refusePatchCable(std::string("to: ") + to.refusal);
    // Must come before the swap below, which relies on having exactly one input and one output.
    if (from.direction == to.direction)
        return refusePatchCable(from.direction == 0 ? "both ends are inputs" : "both ends are outputs");
    // The rule the connection rules give wires; a view offers no such cable either.
    if (!view_ && fromModule == toModule)
        return refusePatchCable("Can't connect module to itself.");
    // The cable lists both modules before both pins, an order that differs from this method's
    // parameters.
    CableListXml::Cable cable{fromModule, toModule, fromPin, toPin, colour};
    // Cables are stored from output to input. A request from input pin 2 of module 7 to output pin
    // 0 of module 5 is stored as module 5 pin 0 to module 7 pin 2, which lets the duplicate test
    // below find it whichever end was named first.
    if (from.direction == 0)
    {
        std::swap(cable.fromModule, cable.toModule);
        std::swap(cable.fromPin, cable.toPin);
        std::swap(from, to);
    }
    IPatchParameter* parameter = cableParameter(CableManager(from, to));
    if (!parameter)
        return refusePatchCable("no patch cable list");
    std::vector<CableListXml::Cable> cables = readCables(parameter);
    if (std::any_of(cables.begin(), cables.end(), [&](const auto& c) { return sameCable(c, cable); }))
        return refusePatchCable("that patch cable is there already");
    cables.insert(atFront ? cables.begin() : cables.end(), cable);
    writeCables(parameter, cables);
    return true;
}

void MfcDocPresenter::RemovePatchCable(int32_t fromModule, int fromPin, int32_t toModule, int toPin)
{
    CableEnd from;
    CableEnd to;
    if (!ResolveCableEnd(fromModule, fromPin, from) || !ResolveCableEnd(toModule, toPin, to))
        return;
    // Stored from the output to the input, whichever end the caller names first.
    CableListXml::Cable cable{fromModule, toModule, fromPin, toPin, 0};
    if (from.direction == 0 && to.direction == 1)
    {
        std::swap(cable.fromModule, cable.toModule);
        std::swap(cable.fromPin, cable.toPin);
        std::swap(from, to);
    }
    // Looks first in the list where AddPatchCable would have put the cable, then in this
    // presenter's own one. The comparison of managers avoids searching the same list twice.
    IPatchManager* manager = CableManager(from, to);
    if (!removeCable(manager, cable) && manager != GetPatchManager())
        removeCable(GetPatchManager(), cable);
}

// Takes the movement since the previous call, not since the start of the drag. Calls with (5, 0)
// and (3, -2) move the selection twice and leave dragOffset_ at (8, -2), which NotDragging turns
// into a single step.
void MfcDocPresenter::DragSelection(DocPointF offset)
{
    if (!container_ || !IsUsablePoint(offset))
        return;
    // The whole-number part is both moved and summed, so the recorded total agrees with the moves
    // requested even when the offsets had fractions.
    const int dx = static_cast<int>(offset.x);
    const int dy = static_cast<int>(offset.y);
    if (!dragging_)
    {
        dragging_ = true;
        dragOffset_ = {dx, dy};
    }
    else
    {
        dragOffset_ = {clampToInt32(static_cast<int64_t>(dragOffset_.x) + dx),
                       clampToInt32(static_cast<int64_t>(dragOffset_.y) + dy)};
    }
    container_->MoveSelection(viewType_, dx, dy);
    if (view_)
        view_->updateConnectors();
}

// Ends a drag and records it as one step. The objects are already in place, so the two functions
// run only on a later undo or redo; a call without a drag before it does nothing.
void MfcDocPresenter::NotDragging()
{
    if (!dragging_)
        return;
    dragging_ = false;
    CommandMgr* history = History();
    if (!container_ || !history)
        return;
    std::list<CDocOb*> selection;
    container_->GetSelection(selection);
    // Only handles are kept, because the objects may have been deleted and rebuilt by the time the
    // step is undone.
    std::vector<int32_t> handles;
    for (CDocOb* object : selection)
        handles.push_back(object->GetHandle());
    const int32_t containerHandle = container_->GetHandle();
    const int viewType = viewType_;
    const DocPoint offset = dragOffset_;
    history->PushFastCheckpoint(
        L"Drag",
        [=](CWirebenchDocBase* d)
        { moveSelectionByHandles(d, containerHandle, viewType, handles, -offset.x, -offset.y); },
        [=](CWirebenchDocBase* d)
        { moveSelectionByHandles(d, containerHandle, viewType, handles, offset.x, offset.y); });
}

// Moves the chosen edges by delta: 0 is left or top, 2 is right or bottom, and any other value
// leaves that axis alone. The opposite edge stays fixed and the moved one stops one unit short of
// it.
void MfcDocPresenter::ResizeObject(int32_t handle, int horizontalEdge, int verticalEdge, DocPointF delta)
{
    if (!container_ || !IsUsablePoint(delta))
        return;
    const int64_t dx = static_cast<int32_t>(delta.x);
    const int64_t dy = static_cast<int32_t>(delta.y);
    auto* module = Find<CUG>(handle);
    // A handle that does not name a module means the container's own panel rectangle is resized.
    DocRect r = module ? module->GetRect(viewType_) : container_->GetPanelRect();
    // With left 10, right 50 and dx 60 the left edge would land on 70; it is held at 49, so the
    // rectangle never turns inside out.
    if (horizontalEdge == 0)
        r.left = clampToInt32(std::min<int64_t>(static_cast<int64_t>(r.right) - 1, r.left + dx));
    else if (horizontalEdge == 2)
        r.right = clampToInt32(std::max<int64_t>(static_cast<int64_t>(r.left) + 1, r.right + dx));
    if (verticalEdge == 0)
        r.top = clampToInt32(std::min<int64_t>(static_cast<int64_t>(r.bottom) - 1, r.top + dy));
    else if (verticalEdge == 2)
        r.bottom = clampToInt32(std::max<int64_t>(static_cast<int64_t>(r.top) + 1, r.bottom + dy));
    if (module)
    {
        module->SetRect(viewType_, r);
        return;
    }
    container_->SetPanelRect(r);
    if (view_)
        view_->setChildBounds(handle, {static_cast<float>(r.left), static_cast<float>(r.top),
                                       static_cast<float>(r.right), static_cast<float>(r.bottom)});
}

// Carries out a view's edit command. The result is 1 even for an unknown code; only opening a
// structure can report failure, with -1.
int32_t MfcDocPresenter::EditCommand(int code, int32_t handle)
{
    if (!container_)
        return code == editcmd::openStructure ? -1 : 1;
    CommandMgr* history = History();
    switch (code)
    {
    case editcmd::deleteObjects:
        // A negative handle stands for the whole selection, any other for that one object whether
        // it is selected or not.
        if (handle < 0)
        {
            container_->DeleteSelection();
        }
        else if (auto* object = Find<CDocOb>(handle))
        {
            ScopedDspRebuild rebuild(Application());
            object->Delete();
        }
        break;
    case editcmd::selectAll:
        container_->SelectAll();
        break;
    case editcmd::undo:
        // Undo and redo may clear and reload the whole document, so nothing after them in this
        // method touches container_.
        if (history)
            history->Undo();
        break;
    case editcmd::redo:
        if (history)
            history->Redo();
        break;
    case editcmd::cut:
        // One step, and only when something went.
        if (container_->CutSelection() && history)
            history->PushFullCheckpoint(L"Cut");
        break;
    case editcmd::copy:
        container_->CopySelection();
        break;
    case editcmd::paste:
        RunMenuCommandWithCheckpoint(history, container_, viewType_, -1, -1, 57637, L"Paste");
        break;
    case editcmd::toFront:
        container_->MoveSelectionToFront();
        break;
    case editcmd::toBack:
        container_->MoveSelectionToBack();
        break;
    case editcmd::lock:
        container_->SetLocked(true);
        break;
    case editcmd::containerise:
        container_->ContainerizeSelection();
        break;
    case editcmd::uncontainerise:
    {
        // The selected container, else the one shown; the top container stays.
        CContainer* dissolved = container_->GetParent() ? container_ : nullptr;
        // The first selected container among the children, in their order, takes precedence over
        // the shown one.
        for (CDocOb* child : container_->GetChildren())
        {
            auto* inner = dynamic_cast<CContainer*>(child);
            if (inner && inner->IsSelected())
            {
                dissolved = inner;
                break;
            }
        }
        // Reached with null when the top container is shown and no container inside it is
        // selected.
        if (!dissolved)
            break;
        // This may dissolve the very container being shown. The history was fetched before the
        // switch, so recording the step does not need container_ any more.
        dissolved->UnContainerize();
        if (history)
            history->PushFullCheckpoint(L"Uncontainerize");
        break;
    }
    case editcmd::openStructure:
    {
        auto* inner = Find<CContainer>(handle);
        if (!inner)
            return -1;
        inner->OnMenuCommand(viewtype::structure, 35061, -1, -1);
        break;
    }
    case editcmd::refresh:
        RequestRefresh();
        break;
    case editcmd::unload:
        if (view_)
            view_->unload();
        break;
    case editcmd::saveAsPrefab:
        container_->OnEditToPrefab();
        break;
    case editcmd::pickUpByDestination:
        container_->PickUpLine(handle, 1);
        break;
    case editcmd::pickUpBySource:
        container_->PickUpLine(handle, 0);
        break;
    case editcmd::clearDraggingLine:
        container_->ClearDraggingLine();
        break;
    default:
        break;
    }
    return 1;
}

// Turns a notification into the smallest view update that covers it. The type behind data depends
// on the code, so each case casts it to what its sender passes.
void MfcDocPresenter::OnNotify(Notifier* from, int code, void* data)
{
    MfcDocPresenterBase::OnNotify(from, code, data);
    switch (code)
    {
    case notify::goingAway:
    case notify::documentClosing:
    {
        stopTimer();
        // Copied before the release so that containerGone_ can still be told which container it
        // was. The callback must leave this presenter alive, since view_ is read after it.
        CContainer* container = container_;
        ReleaseContainer();
        if (containerGone_ && container)
            containerGone_(container);
        if (view_)
            view_->closeNativeDialog();
        return;
    }
    case notify::pinRenamed:
        if (viewType_ == viewtype::structure)
            RequestRefresh();
        return;
    // These codes are listed only to keep them out of the default branch, where each would cost a
    // full rebuild of the view.
    case notify::currentObject:
    case notify::containerMenu34926:
    case notify::patchParametersChanged:
    case ignoredCode61:
    case ignoredCode63:
    case ignoredCode64:
    case ignoredCode67:
        return;
    case notify::inspectedPinSamples:
        if (auto* block = static_cast<InspectedPinSamples*>(data))
        {
            // The samples are moved, not copied, so the block is empty for anyone who reads it
            // afterwards.
            if (WB2::IPresentedChild* child = FindChildView(block->handle))
                child->addCpuSamples(std::make_unique<std::vector<float>>(std::move(block->samples)));
        }
        return;
    case notify::selectionChanged:
        if (view_ && data)
        {
            auto* object = static_cast<CDocOb*>(data);
            view_->setChildSelected(object->GetHandle(), object->IsSelected());
        }
        return;
    case notify::rectChanged:
        // Structure and panel rectangles are announced by separate codes; each presenter follows
        // only the one that matches its view type.
        if (viewType_ == viewtype::structure)
            UpdateChildRect(static_cast<CDocOb*>(data));
        return;
    case notify::highlightChanged:
        if (view_ && data)
        {
            auto* object = static_cast<CDocOb*>(data);
            view_->setLineHighlight(object->GetHandle(), object->GetHighlightFlags());
        }
        return;
    case notify::panelRectChanged:
        if (viewType_ == viewtype::panel)
            UpdateChildRect(static_cast<CDocOb*>(data));
        return;
    case notify::cpuRecordChanged:
        // The pointer must have been passed as a CDocOb, because a void pointer can only be cast
        // back to the type it came from; the step to CUG is then checked.
        if (auto* module = dynamic_cast<CUG*>(static_cast<CDocOb*>(data)))
        {
            if (WB2::IPresentedChild* child = FindChildView(module->GetHandle()))
                child->setCpuMeterMode(module->cpuHistory.get());
        }
        return;
    case notify::inspectedPinText:
        if (auto* text = static_cast<InspectedPinText*>(data))
        {
            if (WB2::IPresentedChild* child = FindChildView(text->handle))
                child->setStatusText(text->text);
        }
        return;
    case notify::viewCentreSet:
        if (view_ && container_)
            view_->showCentreAndZoom(container_->GetViewCenter(viewType_), container_->GetViewZoom(viewType_));
        return;
    default:
        // An unlisted code leads to a rebuild, so a new notification shows up in the view without
        // a case of its own, at the price of a full refresh.
        RequestRefresh();
        return;
    }
}
