#pragma once
// The host an older-family (SDK3) module GUI calls back into, one per module
// view: pin values and module messages, resources, the host's name and
// version, file-name resolution, the pin count, and the graphics host with
// capture, invalidation, the drawing factory of the older interface and
// native dialogs (newer dialogs presented through the legacy adapters). The
// module view owns it; the GUI's references change nothing. Main thread only.

#include "interfaces/GuiGraphicsApi.h"
#include "interfaces/GuiInterfaces.h"
#include "views/guihost/GmpiHelper.h"

namespace WB2
{
class ModuleView;

class Sdk3Helper final : public gmpi::IMpUserInterfaceHost2,
                         public gmpi::IMpUserInterfaceHost,
                         public gmpi_gui::IMpGraphicsHost
{
public:
    explicit Sdk3Helper(ModuleView* view) : view_(view), shared_(view) {}

    // The three faces; IUnknown gives the graphics host. -1 for a null out pointer. Not counted.
    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    // Both host faces.
    int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) override;
    int32_t createPinIterator(gmpi::IMpPinIterator** iterator) override;
    int32_t getHandle(int32_t* handle) override;
    // To the module's engine part through the presenter's patch manager.
    int32_t sendMessageToAudio(int32_t id, int32_t size, const void* data) override;
    int32_t reservedOperation11() override { return -1; }

    // Host 2: resources in the parent's skin.
    int32_t clearResourceUris() override;
    // Resolves and records the resource for the module.
    int32_t registerResourceUri(const char* name, const char* type, gmpi::IString* uri) override;
    int32_t openUri(const char* uri, gmpi::IProtectedFile2** file) override;
    int32_t findResourceUri(const char* name, const char* type, gmpi::IString* uri) override;

    // Host.
    int32_t reservedOperation5() override { return -1; }
    // "Wirebench" with its terminator; -1 when the buffer cannot hold it.
    int32_t getHostId(int32_t capacity, char16_t* name) override;
    int32_t getHostVersion(int32_t* version) override;
    int32_t resolveFilename(const char16_t* shortName, int32_t capacity, char16_t* fullPath) override;
    // -1 while the view has no pin count.
    int32_t getPinCount(int32_t* count) override;
    int32_t lastOperation(int32_t argument, void** out) override;

    // Graphics host: as the newer host's faces, dialogs wrapped for the older family.
    int32_t createFileDialog(int32_t dialogType, gmpi_gui::legacy::IMpFileDialog** returnFileDialog) override;
    int32_t GetDrawingFactory(gmpi::IMpUnknown** returnFactory) override;
    void invalidateRect(const gmpi::drawing::Rect* invalidRect) override;
    void invalidateMeasure() override;
    int32_t setCapture() override;
    int32_t getCapture(int32_t& returnValue) override;
    int32_t releaseCapture() override;
    int32_t createPlatformMenu(const gmpi::drawing::Rect* rect,
                               gmpi_gui::legacy::IMpPlatformMenu** returnMenu) override;
    int32_t createPlatformTextEdit(const gmpi::drawing::Rect* rect,
                                   gmpi_gui::legacy::IMpPlatformText** returnTextEdit) override;
    int32_t createOkCancelDialog(int32_t dialogType, gmpi::IMpUnknown** returnDialog) override;

    // The hidden patch-cable notifier's list of cables, for the view root.
    void onPatchCablesChanged(const char* bytes, int32_t length);

private:
    std::string skinName() const;

    ModuleView* view_;
    // Capture, invalidation and the dialog host are the newer host's.
    GmpiHelper shared_;
};
} // namespace WB2
