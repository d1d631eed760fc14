/*
 * Connects a container drawn inside another container's panel to the presenter of the enclosing
 * view, which does the selecting, cabling, menus and refreshing. The container is looked up once,
 * at construction, and calls fall back to doing nothing or to a default when it or the parent is
 * null. The parent is neither owned nor ever cleared, so it must outlive this object.
 */
#include "editing/MfcDocSubPresenter.h"

#include "document/CContainer.h"
#include "editing/MfcDocPresenter.h"

namespace
{
// Searches the document of the container the parent shows; null when any link is missing.
CContainer* containerOf(MfcDocPresenter* parent, int32_t handle)
{
    CContainer* shown = parent ? parent->GetContainer() : nullptr;
    return shown ? FindInDocument<CContainer>(shown->GetDocument(), handle) : nullptr;
}
} // namespace

MfcDocSubPresenter::MfcDocSubPresenter(MfcDocPresenter* parent, int32_t containerHandle)
    : MfcDocPresenterBase(containerOf(parent, containerHandle)), parent_(parent)
{
}

int MfcDocSubPresenter::ViewType() const
{
    return parent_ ? parent_->ViewType() : viewtype::panel;
}

void MfcDocSubPresenter::RequestRefresh()
{
    if (parent_)
        parent_->RequestRefresh();
}

WB2::IPresenter* MfcDocSubPresenter::CreateSubPresenter(int32_t containerHandle)
{
    return parent_ ? parent_->CreateSubPresenter(containerHandle) : nullptr;
}

DocPointF MfcDocSubPresenter::GetViewCenter()
{
    if (!container_)
        return {};
    const DocPoint offset = container_->GetPanelOffset();
    return {static_cast<float>(offset.x), static_cast<float>(offset.y)};
}

void MfcDocSubPresenter::SetViewCenter(DocPointF centre)
{
    // The check comes first because converting a float too large for int32_t is undefined.
    if (container_ && IsUsablePoint(centre))
        container_->SetPanelOffset({static_cast<int32_t>(centre.x), static_cast<int32_t>(centre.y)});
}

WB2::IPresentedChild* MfcDocSubPresenter::FindChildView(int32_t handle)
{
    return parent_ ? parent_->FindChildView(handle) : nullptr;
}

// The inner handle is ignored: clicking anything inside selects the nested container as a whole.
void MfcDocSubPresenter::SelectObject(int32_t)
{
    if (parent_ && container_)
        parent_->SelectObject(container_->GetHandle());
}

void MfcDocSubPresenter::populateContextMenu(gmpi::api::IContextItemSink* sink, DocPointF point, int32_t handle,
                                             int32_t part)
{
    if (parent_)
        parent_->populateContextMenu(sink, point, handle, part);
}

bool MfcDocSubPresenter::AddPatchCable(int32_t fromModule, int fromPin, int32_t toModule, int toPin, int colour,
                                       bool atFront)
{
    return parent_ && parent_->AddPatchCable(fromModule, fromPin, toModule, toPin, colour, atFront);
}

void MfcDocSubPresenter::RemovePatchCable(int32_t fromModule, int fromPin, int32_t toModule, int toPin)
{
    if (parent_)
        parent_->RemovePatchCable(fromModule, fromPin, toModule, toPin);
}

void MfcDocSubPresenter::OnNotify(Notifier* from, int code, void* data)
{
    MfcDocPresenterBase::OnNotify(from, code, data);
    switch (code)
    {
    case notify::childChanged:
    case notify::objectAdded:
    case notify::guiPinValueChanged:
        RequestRefresh();
        break;
    case notify::goingAway:
        // Done after the base class has handled the notice; from then on the centre is reported as
        // zero.
        ReleaseContainer();
        break;
    case notify::panelRectChanged:
        // The cast is unchecked, so senders of this code must pass a CDocOb pointer.
        UpdateChildRect(static_cast<CDocOb*>(data));
        break;
    default:
        break;
    }
}
