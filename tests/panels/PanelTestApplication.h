#pragma once
// An application for the panel tests: it answers what the panels ask and holds
// a real insert tool; everything else does nothing.

#include "document/ApplicationBase.h"
#include "document/ModuleInsertTool.h"

namespace paneltest
{
struct Application : ApplicationBase
{
    int ShowMessageBox(const std::wstring&, const std::wstring&, int) override { return 0; }
    void RequestDspRebuild() override {}
    void SendInspectedPin(int, int, int) override {}
    void OpenView(CContainer*, int) override {}
    void ShowHelp(const std::wstring&, int) override {}
    void OpenWithShell(const std::wstring&) override {}
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring&) override { return L"/files/" + name; }
    std::wstring GetApplicationFolder() override { return L"/app/"; }
    std::wstring GetPluginsFolder() override { return L"/plugins/"; }
    IUndoHistory* GetUndoHistory() override { return nullptr; }
    void StopSoundEngine() override {}
    void UpdateViews() override {}
    std::string GetVendor4charCode() const override { return "Wbcl"; }
    ModuleInsertTool* GetModuleInsertTool() override { return &tool; }

    ModuleInsertTool tool{this};
};
} // namespace paneltest
