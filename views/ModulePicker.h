#pragma once
// The module picker as a child of a view: it draws the typed text, its caret
// and selection and the matching rows, takes key events through the key
// listener the view registers for it, and passes pointer events to its model
// (editing/ModulePickerModel.h). Made through the factory presenters use
// (editing/ModulePickerFactory.h), which this file installs. Main thread only.

#include "editing/ModulePickerModel.h"
#include "interfaces/DrawingApi.h"
#include "interfaces/GmpiGuiApi.h"
#include "views/ViewChild.h"

#include <string>
#include <vector>

class ModulePicker final : public WB2::ViewChild, public ModulePickerModel, public gmpi::api::IKeyListenerCallback
{
public:
    explicit ModulePicker(WB2::ViewBase* view);
    ~ModulePicker() override;

    // IViewChild
    void arrange(WB2::Rect finalRect) override;
    void render(gmpi::drawing::api::IDeviceContext* context) override;
    int32_t onPointerMove(WB2::Point point, int32_t flags) override;
    // May delete the picker (a click on a row closes it).
    int32_t onPointerDown(WB2::Point point, int32_t flags) override;
    // No document object stands behind the picker: its place comes from arrange alone.
    void setBounds(WB2::Rect) override {}
    void setNodes(const std::vector<WB2::Point>&) override {}

    // IKeyListenerCallback: the view deletes the picker, so nothing is counted.
    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t onKey(int32_t keyCode, int32_t modifierFlags) override;
    // May delete the picker (Escape, Tab, Return).
    int32_t onKeyDown(int32_t keyCode) override;
    // Deletes the picker.
    void onLostFocus() override;

    // The keyboard registration the view obtained for the picker (one more
    // reference is taken); released when focus is lost and with the picker.
    void setKeyRegistration(gmpi::api::IUnknown* registration);

    // The caret offsets of the text last drawn: entry i is the drawn width of its first i characters.
    const std::vector<float>& caretOffsets() const { return caretOffsets_; }
    float caretHeight() const { return caretHeight_; }
    // How many texts the picker measured to fill caretOffsets (one per text change drawn).
    int32_t caretMeasurements() const { return caretMeasurements_; }

protected:
    bool hasKeyRegistration() const override { return keyRegistration_ != nullptr; }
    void releaseKeyRegistration() override;

private:
    void measureCaretOffsets(gmpi::drawing::api::ITextFormat* format);

    gmpi::api::IUnknown* keyRegistration_ = nullptr;
    std::wstring measuredText_;
    std::vector<float> caretOffsets_;
    float caretHeight_ = 0.0f;
    int32_t caretMeasurements_ = 0;
};
