#pragma once
// What the two plug-in GUI hosts share.

#include "core/IGuiHost2.h"
#include "document/IPatchManager.h"
#include "editing/IPresenter.h"
#include "interfaces/IMpUnknown.h"
#include "views/ModuleView.h"

#include <cstdint>

namespace WB2::guihost
{
// The GUI host of the patch manager the view's presenter edits, or null.
inline IGuiHost2* parameterHost(ModuleView& view)
{
    IPresenter* owner = view.presenter();
    IPatchManager* manager = owner ? owner->GetPatchManager() : nullptr;
    return manager ? manager->GetGuiHost() : nullptr;
}

// An operation the host does not offer: a null out-parameter and "fail".
template <class Out> int32_t refuse(Out** out)
{
    if (out)
        *out = nullptr;
    return gmpi::result::fail;
}
} // namespace WB2::guihost
