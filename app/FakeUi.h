/*
 * Answers each user-interface request with null, zero or no action and keeps no state; because
 * GetDialogHost gives null, runFileDialog reports fileNotChosen with the initial path before it
 * asks for a chooser.
 */
#pragma once
#include "app/IWBAppManaged.h"

// The command line's user interface: no window, no dialogs, nothing to update.
class FakeUi final : public IWBAppManaged
{
public:
    void* GetParentWindow() override { return nullptr; }
    gmpi::api::IDialogHost* GetDialogHost() override { return nullptr; }
    void SetTexts(const std::wstring&, const std::wstring&) override {}
    int ShowMessage(const std::wstring&, int) override { return 0; }
    void OnStateChanged(const std::string&) override {}
    void OpenView(CContainer*, int) override {}
    void Forward(int, int, void*) override {}
    void ModuleFilesInstalled() override {}
    void ObjectFlagsChanged(CDocOb*, int, int) override {}
};
