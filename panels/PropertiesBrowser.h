#pragma once
// The properties panel: the selected module's type and title, a PINS section
// with an editor per shown pin and a PARAMETERS section with the fields,
// switches and MIDI automation of each of its parameters. A selection change
// drops the views at once; the next drawing declares them again.

#include "forms/Form.h"
#include "panels/PropertiesViewModel.h"

class ApplicationBase;
class CUG;
class IPlug;

namespace wirebench::panels
{
class PropertiesBrowser : public gmpi::ui::Form, public gmpi_forms::IObserver
{
public:
    explicit PropertiesBrowser(ApplicationBase* application);

    void connectToApplication();
    // The view model changed: the views go now, the next drawing rebuilds.
    void markDirty() override { onModelChanged(); }
    void onModelChanged();
    void Body() override;
    // Declares the editor of one parameter field (none for fields shown read-only).
    gmpi::ui::builder::View* addFieldEditor(PatchParameter_base* parameter, int32_t field, gmpi::drawing::Rect bounds);

    int32_t arrange(const gmpi::drawing::Rect* finalRect) override;
    int32_t getClipArea(gmpi::drawing::Rect* returnRect) override;
    int32_t render(gmpi::api::IUnknown* drawingContext) override;

    PropertiesViewModel model;
    gmpi::drawing::Rect bounds{};
    ApplicationBase* application;

protected:
    ~PropertiesBrowser() override;

private:
    void declarePin(IPlug* pin);
    void declareParameter(PatchParameter_base* parameter);
};

// A pin of the module is shown (not private; renamable or with an editable value).
bool isPinShown(IPlug* pin);
bool isPinValueEditable(IPlug* pin);
} // namespace wirebench::panels
