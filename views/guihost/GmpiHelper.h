#pragma once
// The host a GMPI plug-in GUI calls back into, one per module view: pointer
// capture, dialogs, pin values, drawing, parameters, resources and the pin
// list, each face forwarding to the module view, to its parent view, to the
// presenter's patch manager or to the editor's resource manager. The module
// view owns it; the GUI's references change nothing. Main thread only.

#include "interfaces/GmpiGuiApi.h"
#include "interfaces/WirebenchHostFaces.h"

#include <string>

namespace WB2
{
class ModuleView;

class GmpiHelper final : public gmpi::api::IInputHost,
                         public gmpi::api::IDialogHost,
                         public gmpi::api::IEditorHost,
                         public gmpi::api::IEditorHost2,
                         public gmpi::api::IDrawingHost,
                         public gmpi::api::IParameterSetter,
                         public wirebench::IEmbeddedFileSupport,
                         public wirebench::IPinCount
{
public:
    explicit GmpiHelper(ModuleView* view) : view_(view) {}

    // The eight faces; IUnknown gives the first. Not counted.
    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }

    // IInputHost: through the parent view; -1 without one.
    int32_t setCapture() override;
    int32_t getCapture(bool& returnValue) override;
    int32_t releaseCapture() override;

    // IDialogHost: the parent's dialog host; rectangles in the GUI's coordinates are placed in the window.
    int32_t createTextEdit(const gmpi::api::Rect* rect, gmpi::api::IUnknown** returnTextEdit) override;
    int32_t createPopupMenu(const gmpi::api::Rect* rect, gmpi::api::IUnknown** returnPopupMenu) override;
    int32_t createKeyListener(const gmpi::api::Rect* rect, gmpi::api::IUnknown* callback,
                              gmpi::api::IUnknown** returnObject) override;
    int32_t MakeFileChooser(int32_t dialogType, gmpi::api::IUnknown** returnFileDialog) override;
    int32_t createStockDialog(int32_t dialogType, const char* title, const char* text,
                              gmpi::api::IUnknown** returnStockDialog) override;

    // IEditorHost
    int32_t setPin(int32_t pinIndex, int32_t voice, int32_t size, const void* data) override;
    int32_t getHandle() override;

    // IEditorHost2
    int32_t requestLayout() override;

    // IDrawingHost: the parent's drawing host.
    int32_t getDrawingFactory(gmpi::api::IUnknown** returnFactory) override;
    void invalidateRect(const gmpi::api::Rect* invalidRect) override;
    void invalidateMeasure() override;
    float getRasterizationScale() override;

    // IParameterSetter: the module's parameters through the presenter's patch manager (voice 0).
    int32_t getParameterHandle(int32_t moduleParameterId, int32_t& returnHandle) override;
    int32_t setParameter(int32_t parameterHandle, int32_t fieldId, int32_t voice, int32_t size,
                         const void* data) override;

    // wirebench::IEmbeddedFileSupport: the module's resources in the parent's skin.
    int32_t resolveFilename(const char* fullName, gmpi::IString* returnUri) override;
    int32_t registerResourceUri(const char* uri) override;
    int32_t openFileUtf8(const char* path, gmpi::IProtectedFile2** file) override;
    int32_t clearResourceUris() override;

    // wirebench::IPinCount: the view's pin count (0 when it has none) and its GUI pins.
    int32_t getDuplicatedPinCount() override;
    int32_t reportPins(gmpi::IMpUnknown* receiver) override;

private:
    gmpi::api::IDialogHost* dialogHost() const;
    gmpi::api::IDrawingHost* drawingHost() const;

    ModuleView* view_;
};

// "my.knob.png" -> ("my.knob", "png"); a name without "." has no type.
void splitResourceName(const std::string& fullName, std::string& name, std::string& type);
} // namespace WB2
