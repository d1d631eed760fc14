#pragma once
// The module level that owns programs (presets); containers derive from it and fill in the program
// interface. It answers the preset and bank commands of the module's menu and of the
// "PatchCommands" host control: load or save one program (a preset) or all of them (a bank)
// through a file dialog, the file's kind chosen by its extension. Main thread only.

#include "document/CUG.h"

#include <cstdint>
#include <string>

namespace gmpi::api
{
class IFileDialog;
}

// Menu commands of a module with programs.
namespace menucmd
{
inline constexpr int presetsNothing = 32788;
inline constexpr int loadBank = 34909;
inline constexpr int saveBank = 34910;
inline constexpr int loadPreset = 34911;
inline constexpr int savePreset = 34912;
// Program p is selected by firstProgram + p (0 to 127).
inline constexpr int firstProgram = 34927;
inline constexpr int lastProgram = 35054;
} // namespace menucmd

// Commands of the "PatchCommands" host control.
namespace patchcmd
{
inline constexpr int copyPatch = 1;
inline constexpr int loadPreset = 2;
inline constexpr int savePreset = 3;
inline constexpr int loadBank = 4;
inline constexpr int saveBank = 5;
} // namespace patchcmd

class CUG_with_patches : public CUG
{
public:
    using CUG::CUG;
    ~CUG_with_patches() override;
    CUG_with_patches(const CUG_with_patches&) = delete;
    CUG_with_patches& operator=(const CUG_with_patches&) = delete;

    void OnMenuCommand(int viewType, int command, int x, int y = -1) override;

    virtual bool HasPatches() { return true; }
    // A command of the "PatchCommands" host control (the container adds its sub-preset commands).
    virtual void DoHostCommand(int command);
    // Copies the current program into programs first to last.
    virtual void CopyPatch(int32_t /*first*/, int32_t /*last*/) {}
    // What a module without programs does with its preset and bank commands (nothing here).
    virtual void SavePresetFallback(bool /*isPreset*/, const std::wstring& /*path*/) {}
    virtual void LoadPresetFallback(bool /*isPreset*/, const std::wstring& /*path*/) {}
    // The plug-in id written as "pluginId" in presets.
    virtual int32_t GetPluginUniqueId(bool /*fromProcessorId*/) { return 0; }
    virtual int32_t GetCurrentProgram() { return 0; }
    virtual void SetCurrentProgram(int32_t /*program*/) {}
    virtual void SetProgramName(const std::wstring& /*name*/) {}
    virtual std::wstring GetProgramName() { return {}; }
    virtual std::wstring GetProgramNameAt(int32_t /*program*/) { return {}; }
    virtual int32_t GetProgramCount() { return 128; }
    // Preset files by extension (UTF-8 paths): a preset (one program) or a bank (all of them).
    virtual void LoadPresetFile(const std::string& /*path*/, bool /*isPreset*/) {}
    // -1: the current program.
    virtual void SavePresetFile(const std::string& /*path*/, bool /*isPreset*/, int32_t /*program*/) {}

    // Asks for a preset (".xmlpreset", ".aupreset", ".vstpreset") or a bank (".xmlbank") to load.
    void LoadChunk(bool isPreset);
    // Saves to the path when its extension is one of the four preset kinds; nothing otherwise. An
    // empty path asks for one first.
    void SaveChunk(bool isPreset, const std::wstring& path);

private:
    void AskToSavePreset();
    void AskToSaveBank();
    // A chooser of the dialog host (0 open, 1 save), kept as the one pending dialog; null when
    // there is no host or it makes none.
    gmpi::api::IFileDialog* MakeChooser(int dialogType);
    // Runs a chooser offering the preset kinds (or the bank kind) and "*"; a chosen path goes to
    // the function with this module, when it is still there.
    void RunChooser(int dialogType, const std::string& proposedName, bool presetKinds,
                    void (*chosen)(CUG_with_patches& module, const std::string& path));
    // The module of this handle in the application's current document, when it is still there.
    static CUG_with_patches* Find(ApplicationBase* application, int32_t handle);

    gmpi::api::IFileDialog* pendingDialog_ = nullptr;
};
