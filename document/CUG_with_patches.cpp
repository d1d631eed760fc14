/*
 * Routes the preset and bank commands of a module, from its menu or a host control, to file
 * dialogs and then to the virtual load, save and fallback methods that derived classes override.
 * Loads and preset saves run a chooser from the dialog host, while bank saves go through the
 * application's own file dialog. Both finish in a callback that looks the module up again by
 * handle before acting. The chooser is held in one member, so starting another releases the one
 * before.
 */
#include "document/CUG_with_patches.h"

#include "core/HandleRegistry.h"
#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "document/ApplicationBase.h"
#include "document/CWirebenchDocBase.h"
#include "sdk/FileDialogCallback.h"

#include <array>

namespace
{
const std::array<const char*, 3> presetExtensions{"xmlpreset", "aupreset", "vstpreset"};
constexpr const char* bankExtension = "xmlbank";

// Accepts the bank extension as well as the three preset ones, so a caller that must tell them
// apart has to test for the bank first.
bool isPresetFileExtension(const std::string& extension)
{
    return extension == presetExtensions[0] || extension == presetExtensions[1] || extension == presetExtensions[2] ||
           extension == bankExtension;
}
} // namespace

CUG_with_patches::~CUG_with_patches()
{
    if (pendingDialog_)
        pendingDialog_->release();
}

void CUG_with_patches::OnMenuCommand(int viewType, int command, int x, int y)
{
    // The program range is tested before the switch, with both ends included: 34930 gives program
    // 3, and 35054 gives 127, the last.
    if (command >= menucmd::firstProgram && command <= menucmd::lastProgram)
        return SetCurrentProgram(command - menucmd::firstProgram);
    switch (command)
    {
    case menucmd::presetsNothing:
        return;
    case menucmd::loadBank:
        return LoadChunk(false);
    case menucmd::loadPreset:
        return LoadChunk(true);
    case menucmd::saveBank:
    case menucmd::savePreset:
    {
        const bool isPreset = command == menucmd::savePreset;
        // The empty path makes SaveChunk open a dialog, whose callback calls SaveChunk again with
        // the chosen path.
        if (HasPatches())
            return SaveChunk(isPreset, {});
        return SavePresetFallback(isPreset, {});
    }
    default:
        return CUG::OnMenuCommand(viewType, command, x, y);
    }
}

void CUG_with_patches::DoHostCommand(int command)
{
    switch (command)
    {
    case patchcmd::loadPreset:
        return LoadChunk(true);
    case patchcmd::savePreset:
        return AskToSavePreset();
    case patchcmd::loadBank:
        return LoadChunk(false);
    case patchcmd::saveBank:
        return AskToSaveBank();
    default:
        // "Copy Patch" is done by the host-control parameter itself.
        return;
    }
}

// Gives null when there is no application or current document, or when the handle leads to no
// object of this class; callbacks then do nothing.
CUG_with_patches* CUG_with_patches::Find(ApplicationBase* application, int32_t handle)
{
    CWirebenchDocBase* document = application ? application->GetCurrentDocument() : nullptr;
    return document ? dynamic_cast<CUG_with_patches*>(document->GetHandles().Find(handle)) : nullptr;
}

gmpi::api::IFileDialog* CUG_with_patches::MakeChooser(int dialogType)
{
    if (pendingDialog_)
    {
        // The pointer is cleared along with the release because the early return below would
        // otherwise leave a released dialog for the destructor to release again.
        pendingDialog_->release();
        pendingDialog_ = nullptr;
    }
    ApplicationBase* application = GetApplication();
    gmpi::api::IDialogHost* host = application ? application->GetDialogHost() : nullptr;
    gmpi::api::IUnknown* made = nullptr;
    if (!host || host->MakeFileChooser(dialogType, &made) != gmpi::result::ok || !made)
        return nullptr;
    void* chooser = nullptr;
    if (made->queryInterface(&gmpi::api::IFileDialog_iid, &chooser) == gmpi::result::ok)
        pendingDialog_ = static_cast<gmpi::api::IFileDialog*>(chooser);
    // Drops the reference from MakeFileChooser; the one obtained by queryInterface stays in
    // pendingDialog_ until the next chooser or the destructor. If the query failed, the member is
    // still null and so is the result.
    made->release();
    return pendingDialog_;
}

// The handler is a plain function pointer, so the lambdas passed here can't capture anything and
// get the module as an argument.
void CUG_with_patches::RunChooser(int dialogType, const std::string& proposedName, bool presetKinds,
                                  void (*chosen)(CUG_with_patches& module, const std::string& path))
{
    gmpi::api::IFileDialog* chooser = MakeChooser(dialogType);
    if (!chooser)
        return;
    if (!proposedName.empty())
        chooser->SetProposedName(proposedName.c_str());
    if (presetKinds)
        for (const char* extension : presetExtensions)
            chooser->AddFilter(extension, "");
    else
        chooser->AddFilter(bankExtension, "");
    chooser->AddFilter("*", "");

    // The module may be gone when the dialog ends: it is found again by its handle.
    ApplicationBase* application = GetApplication();
    const int32_t handle = GetHandle();
    auto* callback = new gmpi::sdk::FileDialogCallback(
        [application, handle, chosen](const std::string& path)
        {
            if (CUG_with_patches* module = Find(application, handle))
                chosen(*module, path);
        });
    // The release that follows gives up this function's own reference to the callback.
    chooser->RunAsync(nullptr, callback);
    callback->release();
}

void CUG_with_patches::LoadChunk(bool isPreset)
{
    if (!HasPatches())
        return LoadPresetFallback(isPreset, {});
    RunChooser(0, {}, isPreset,
               [](CUG_with_patches& module, const std::string& path)
               {
                   const std::string extension = getFileExtensionLower(std::string_view(path));
                   // The file's extension decides between bank and preset, whatever command opened
                   // the dialog: picking an "xmlbank" file through "*" after a load preset command
                   // loads a bank. Other extensions are ignored.
                   if (extension == bankExtension)
                       module.LoadPresetFile(path, false);
                   else if (isPresetFileExtension(extension))
                       module.LoadPresetFile(path, true);
               });
}

void CUG_with_patches::AskToSavePreset()
{
    const std::wstring name = fileNameFromTitle(GetProgramNameAt(GetCurrentProgram()));
    RunChooser(1, wideToUtf8(name) + ".xmlpreset", true,
               [](CUG_with_patches& module, const std::string& path)
               {
                   // HasPatches is asked once the path is known, since the host command comes here
                   // without checking it.
                   if (module.HasPatches())
                       module.SaveChunk(true, utf8ToWide(path));
                   else
                       module.SavePresetFallback(true, utf8ToWide(path));
               });
}

void CUG_with_patches::AskToSaveBank()
{
    ApplicationBase* application = GetApplication();
    if (!application)
        return;
    const int32_t handle = GetHandle();
    application->FileDialogForExtension(false, L"xmlbank", GetTitle(),
                                        [application, handle](int code, const std::wstring& path)
                                        {
                                            // Any code other than 1 ends without saving.
                                            CUG_with_patches* module = code == 1 ? Find(application, handle) : nullptr;
                                            if (!module)
                                                return;
                                            // A path inside the kind's folder comes back relative to it.
                                            const std::wstring full = application->ResolveFilename(path, L"xmlbank");
                                            if (module->HasPatches())
                                                module->SaveChunk(false, full);
                                            else
                                                module->SavePresetFallback(false, full);
                                        });
}

void CUG_with_patches::SaveChunk(bool isPreset, const std::wstring& path)
{
    if (path.empty())
        return isPreset ? AskToSavePreset() : AskToSaveBank();
    // Here the extension only permits the save; isPreset, from the command, still decides what is
    // written. A path ending in ".txt" writes nothing and reports nothing.
    if (!isPresetFileExtension(getFileExtensionLower(std::string_view(wideToUtf8(path)))))
        return;
    SavePresetFile(wideToUtf8(path), isPreset, -1);
}
