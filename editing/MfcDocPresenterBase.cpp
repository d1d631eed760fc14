/*
 * Joins a view to the container it shows: edits arrive as integer handles and are applied to
 * document objects, and the container's notifications are passed back to the view. Document,
 * application and undo history are all reached through the one container pointer, so once it is
 * null those lookups yield null and the methods that need them do nothing or refuse. Connecting
 * pins and inserting nodes also push undo and redo functions, which hold handles and values rather
 * than object pointers. Without a view, pin checks fall back to the document's own plugs.
 */
#include "editing/MfcDocPresenterBase.h"

#include "core/CableList.h"
#include "document/ApplicationBase.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CPlug4.h"
#include "document/CWirebenchDocBase.h"
#include "document/IPatchManager.h"
#include "document/IPlug.h"
#include "editing/CommandMgr.h"
#include "editing/ModulePickerFactory.h"

#include <algorithm>
#include <cmath>

namespace
{
// Shared by every presenter of the process.
int32_t nextViewOnlyHandle = -100;

// Told to the application's listeners when a view becomes active.
constexpr int patchManagerActivated = 63;
constexpr int editableActivated = 65;

WB2::RectF toRectF(const DocRect& r)
{
    return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
            static_cast<float>(r.bottom)};
}

// The wire the redo function of "Connect" makes, found again by handles.
void connectByHandles(CWirebenchDocBase* document, int32_t containerHandle, int32_t wireHandle, int32_t fromModule,
                      int fromPin, int32_t toModule, int toPin)
{
    // Looked up afresh on each run, because undo and redo may have destroyed or recreated the
    // objects since. If one of them is gone, nothing is connected.
    auto* container = FindInDocument<CContainer>(document, containerHandle);
    auto* from = FindInDocument<CUG>(document, fromModule);
    auto* to = FindInDocument<CUG>(document, toModule);
    if (!container || !from || !to)
        return;
    // Only a CPlug4 can start a wire, while the far end may be any IPlug.
    auto* fromPlug = dynamic_cast<CPlug4*>(from->GetPlug(fromPin));
    IPlug* toPlug = to->GetPlug(toPin);
    if (fromPlug && toPlug)
        fromPlug->Connect(toPlug, wireHandle);
}
} // namespace

MfcDocPresenterBase::MfcDocPresenterBase(CContainer* container) : container_(container)
{
    // Registers this object by raw pointer, so the destructor or ReleaseContainer has to take it
    // off the list again.
    if (container_)
        container_->AddListener(this);
}

MfcDocPresenterBase::~MfcDocPresenterBase()
{
    if (container_)
        container_->RemoveListener(this);
}

// Clearing the pointer keeps the destructor from unregistering a second time, and makes a repeated
// call harmless.
void MfcDocPresenterBase::ReleaseContainer()
{
    if (container_)
        container_->RemoveListener(this);
    container_ = nullptr;
}

CWirebenchDocBase* MfcDocPresenterBase::Document() const
{
    return container_ ? container_->GetDocument() : nullptr;
}

ApplicationBase* MfcDocPresenterBase::Application() const
{
    return container_ ? container_->GetApplication() : nullptr;
}

CommandMgr* MfcDocPresenterBase::History() const
{
    return CommandMgr::Of(Application());
}

int MfcDocPresenterBase::ViewType() const
{
    // With no view the structure type is assumed; a derived presenter that knows its own type
    // overrides this.
    return view_ ? view_->viewType() : viewtype::structure;
}

bool MfcDocPresenterBase::IsUsableCoordinate(float value)
{
    // NaN and infinities fail here; the limit itself is still accepted, in either sign.
    return std::isfinite(value) && std::fabs(value) <= coordinateLimit;
}

int MfcDocPresenterBase::GetSnapGridSize()
{
    ApplicationBase* application = Application();
    const int size = application ? application->GetSnapGridSize() : 8;
    // A size of 1 is kept in every view. Other sizes become 12 in a structure view: 8 gives 12
    // there but stays 8 on a panel.
    return size != 1 && ViewType() == viewtype::structure ? 12 : size;
}

bool MfcDocPresenterBase::CanConnect(int kind, int32_t fromModule, int fromPin, int32_t toModule, int toPin)
{
    if (kind == 0)
    {
        // A patch cable: the two pins face each other.
        int fromDirection = -1;
        int toDirection = -1;
        // With a view, its child views answer for the pins; otherwise the modules' plugs do.
        // Either way a missing end refuses the cable.
        if (view_)
        {
            WB2::IPresentedChild* a = FindChildView(fromModule);
            WB2::IPresentedChild* b = FindChildView(toModule);
            if (!a || !b)
                return false;
            fromDirection = a->pinDirection(fromPin);
            toDirection = b->pinDirection(toPin);
        }
        else
        {
            auto* a = Find<CUG>(fromModule);
            auto* b = Find<CUG>(toModule);
            IPlug* pa = a ? a->GetPlug(fromPin) : nullptr;
            IPlug* pb = b ? b->GetPlug(toPin) : nullptr;
            if (!pa || !pb)
                return false;
            fromDirection = pa->GetDirection();
            toDirection = pb->GetDirection();
        }
        // Directions 0 and 1 connect, 0 and 0 do not. A negative direction on either side means no
        // usable pin and also refuses.
        return fromDirection >= 0 && toDirection >= 0 && fromDirection != toDirection;
    }
    auto* a = Find<CUG>(fromModule);
    auto* b = Find<CUG>(toModule);
    auto* from = a ? dynamic_cast<CPlug4*>(a->GetPlug(fromPin)) : nullptr;
    IPlug* to = b ? b->GetPlug(toPin) : nullptr;
    if (!from || !to)
        return false;
    // This is only a query, so the reason for a refusal is dropped; AddConnector shows it to the
    // user.
    std::wstring message;
    return from->CanConnect(to, message);
}

bool MfcDocPresenterBase::AddConnector(int32_t fromModule, int fromPin, int32_t toModule, int toPin, bool)
{
    auto* a = Find<CUG>(fromModule);
    auto* b = Find<CUG>(toModule);
    auto* from = a ? dynamic_cast<CPlug4*>(a->GetPlug(fromPin)) : nullptr;
    IPlug* to = b ? b->GetPlug(toPin) : nullptr;
    CWirebenchDocBase* document = Document();
    if (!from || !to || !document || !container_)
        return false;
    std::wstring message;
    if (!from->CanConnect(to, message))
    {
        if (!message.empty())
        {
            if (ApplicationBase* application = Application())
                application->ShowMessageBox(message, L"", msgbox::ok);
        }
        return false;
    }
    const int32_t containerHandle = container_->GetHandle();
    // The handle is reserved before connecting, so that each redo gives the wire the same handle
    // and the undo function can still find it.
    const int32_t wireHandle = document->GetHandles().NewHandle();
    auto redo = [=](CWirebenchDocBase* d)
    { connectByHandles(d, containerHandle, wireHandle, fromModule, fromPin, toModule, toPin); };
    redo(document);
    // connectByHandles reports nothing, so success is judged by whether the wire now exists. A
    // failed attempt leaves no entry in the history.
    if (!FindInDocument<CLine2>(document, wireHandle))
        return false;
    if (CommandMgr* history = History())
    {
        history->PushFastCheckpoint(
            L"Connect",
            [wireHandle](CWirebenchDocBase* d)
            {
                if (auto* wire = FindInDocument<CLine2>(d, wireHandle))
                    wire->Delete();
            },
            redo);
    }
    return true;
}

void MfcDocPresenterBase::HighlightPin(int32_t module, int pinIndex, int flags)
{
    if (auto* object = Find<CUG>(module))
        object->HighlightPlugConnections(pinIndex, flags);
}

void MfcDocPresenterBase::MoveLineNode(int32_t line, int index, DocPointF point)
{
    auto* wire = Find<CLine2>(line);
    // The wire numbers its nodes from 1 and this index counts from 0, so index 0 moves node 1. The
    // upper bound keeps the addition from overflowing.
    if (wire && IsUsablePoint(point) && index < INT32_MAX)
        wire->MoveNode(index + 1, point.x, point.y);
}

void MfcDocPresenterBase::InsertNode(int32_t line, int position, DocPointF point)
{
    auto* wire = Find<CLine2>(line);
    if (!wire || !IsUsablePoint(point))
        return;
    // Counted before the insertion, as the size afterwards no longer tells whether the position
    // lay past the end.
    const int before = static_cast<int>(wire->GetNodes().size());
    if (!wire->InsertNode(position, point.x, point.y))
        return;
    // A position past the end appended the point: undo removes that one.
    const int inserted = position > before ? before + 1 : position;
    // Example: with 3 nodes and position 7, the new node is number 4, read from element 3. Reading
    // it back lets redo insert the point as the wire stored it.
    const DocPoint at = wire->GetNodes()[static_cast<std::size_t>(inserted - 1)];
    const int32_t wireHandle = wire->GetHandle();
    // Called only when undo or redo really changed the nodes, so the container's listeners learn
    // of the new shape.
    auto notifyMoved = [](CLine2* w)
    {
        if (CContainer* parent = w->GetParent())
            parent->Notify(notify::rectChanged, w);
    };
    if (CommandMgr* history = History())
    {
        history->PushFastCheckpoint(
            L"Insert Node",
            [=](CWirebenchDocBase* d)
            {
                auto* w = FindInDocument<CLine2>(d, wireHandle);
                if (w && w->DeleteNode(inserted))
                    notifyMoved(w);
            },
            [=](CWirebenchDocBase* d)
            {
                auto* w = FindInDocument<CLine2>(d, wireHandle);
                if (w && w->InsertNode(inserted, at.x, at.y))
                    notifyMoved(w);
            });
    }
}

void MfcDocPresenterBase::SetObjectRect(int32_t handle, const WB2::RectF& rect)
{
    auto* module = Find<CUG>(handle);
    if (!module || !IsUsableCoordinate(rect.left) || !IsUsableCoordinate(rect.top) || !IsUsableCoordinate(rect.right) ||
        !IsUsableCoordinate(rect.bottom))
        return;
    // The fraction is cut toward zero: 10.9 becomes 10 and -10.9 becomes -10. The range check has
    // to come first, since converting a float that does not fit the integer is undefined.
    const DocRect r{static_cast<int32_t>(rect.left), static_cast<int32_t>(rect.top), static_cast<int32_t>(rect.right),
                    static_cast<int32_t>(rect.bottom)};
    module->SetRect(view_ ? view_->viewType() : viewtype::panel, r);
}

WB2::RectF MfcDocPresenterBase::GetObjectRect(int32_t handle)
{
    auto* module = Find<CUG>(handle);
    if (!module)
        return {};
    return toRectF(module->GetRect(view_ ? view_->viewType() : viewtype::panel));
}

void MfcDocPresenterBase::NotifyViewActivated()
{
    ApplicationBase* application = Application();
    if (!application)
        return;
    application->Notify(patchManagerActivated, GetPatchManager());
    // Only a locked container shown as a panel counts as not editable; its structure view still
    // does.
    const bool editable = !(container_ && container_->IsLocked() && ViewType() == viewtype::panel);
    // The pointer argument carries the flag itself, 0 or 1, so a listener must not dereference it.
    application->Notify(editableActivated, reinterpret_cast<void*>(static_cast<intptr_t>(editable)));
}

IPatchManager* MfcDocPresenterBase::GetPatchManager()
{
    return container_ ? container_->GetPatchManager() : nullptr;
}

int32_t MfcDocPresenterBase::NewViewOnlyHandle()
{
    // Counts downward: the first call gives -100, the next -101, so presenters sharing the counter
    // get different handles.
    return nextViewOnlyHandle--;
}

void MfcDocPresenterBase::SendToModuleGui(void* message)
{
    if (view_)
        view_->sendToModuleGui(message);
}

void MfcDocPresenterBase::SetInspectedPin(int32_t module, int pinIndex)
{
    if (auto* object = Find<CUG>(module))
        object->SetInspectedPin(pinIndex);
}

void MfcDocPresenterBase::ShowFeedbackPath(const std::vector<int32_t>& moduleHandles)
{
    if (ApplicationBase* application = Application())
        application->ShowFeedbackPath(moduleHandles);
}

void MfcDocPresenterBase::ClearModulePathHighlight()
{
    if (ApplicationBase* application = Application())
        application->HighlightModulePath(-3, nullptr);
}

ModulePicker* MfcDocPresenterBase::CreateModulePicker(WB2::IPresentedView* view)
{
    return makeModulePicker(view);
}

void MfcDocPresenterBase::UpdateChildRect(CDocOb* object)
{
    if (!view_ || !object)
        return;
    // Wires are tested first because the view draws them from their node list; other objects are
    // placed by the rectangle for the current view type.
    if (auto* wire = dynamic_cast<CLine2*>(object))
    {
        std::vector<DocPointF> nodes;
        for (const DocPoint& p : wire->GetNodes())
            nodes.push_back({static_cast<float>(p.x), static_cast<float>(p.y)});
        view_->setLineNodes(wire->GetHandle(), nodes);
        return;
    }
    view_->setChildBounds(object->GetHandle(), toRectF(object->GetRect(view_->viewType())));
}

void MfcDocPresenterBase::OnNotify(Notifier*, int code, void* data)
{
    if (code == notify::objectRemoving && view_ && data)
    {
        // The cast from void* is unchecked: whoever sends this code must pass a CDocOb pointer,
        // still alive during the call.
        auto* object = static_cast<CDocOb*>(data);
        // A removed wire asks for a refresh instead of a direct removal, while any other object's
        // child view goes at once.
        if (dynamic_cast<CLine2*>(object))
            RequestRefresh();
        else
            view_->removeChild(object->GetHandle());
    }
    else if (code == notify::moduleGuiMessage)
    {
        SendToModuleGui(data);
    }
}
