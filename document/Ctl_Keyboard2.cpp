/*
 * Keeps the panel rectangle in the object itself and leaves other views to CUG. Serialise handles
 * CUG's data before the rectangle, an order saved files depend on.
 */
#include "document/Ctl_Keyboard2.h"

#include "document/PanelRectForm.h"

void Ctl_Keyboard2::Serialise(DocArchive& archive)
{
    CUG::Serialise(archive);
    serialisePanelRect(archive, panelRect_);
}

DocRect Ctl_Keyboard2::GetRect(int viewType)
{
    return viewType == viewtype::panel ? panelRect_ : CUG::GetRect(viewType);
}

void Ctl_Keyboard2::SetRect(int viewType, const DocRect& rect)
{
    if (viewType != viewtype::panel)
        CUG::SetRect(viewType, rect);
    else
        panelRect_ = rect;
}
