#pragma once
// The GUI of "WB PatchCableChangeNotifier": invisible; its one pin is bound to
// the host control "PatchCables", and every new cable list it receives goes to
// the view that hosts it (only a host of the older GUI family, which is where
// the views put it).

#include "guimodules/GuiModuleBase.h"
#include "interfaces/MpBlob.h"
#include "sdk/MpGuiBlobPin.h"

class PatchCableChangeNotifier final : public wbgui::Counted<MpGuiBase2>
{
public:
    PatchCableChangeNotifier();
    static void* CreateInstance();

private:
    void onCablesChanged(int32_t voice);

    MpGuiPin<MpBlob> cables_;
};
