#pragma once
// Builder controls that show a value in a box and, when pressed, ask the
// form's dialog host for a native dialog: a text edit, a combo box over an
// enumeration list, a popup menu of commands and a file chooser. Answers come
// later through small callback objects and are written into the bound state.
// Without a dialog host a press does nothing.

#include "forms/Controls.h"
#include "interfaces/GmpiGuiApi.h"

#include <functional>
#include <memory>
#include <string>

namespace gmpi::sdk
{
// The host owns its lifetime: counting does nothing.
class TextEditCallback final : public gmpi::api::ITextEditCallback
{
public:
    explicit TextEditCallback(std::function<void(const std::string&)> done) : onDone(std::move(done)) {}

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    void onChanged(const char* t) override { text = t ? t : ""; }
    // Result 0 confirms the text; anything else (a cancel) changes nothing.
    void onComplete(int32_t result) override
    {
        if (result == 0 && onDone)
            onDone(text);
    }

    std::function<void(const std::string&)> onDone;
    std::string text;
};
} // namespace gmpi::sdk

namespace gmpi::ui::builder
{
class TextEditView : public View
{
public:
    TextEditView();
    Rect getBounds() override { return bounds; }
    void setBounds(const Rect& r) override { bounds = r; }
    void Render(gmpi_forms::Environment* environment, primitive::Canvas& canvas) override;

    Rect bounds{};
    gmpi_forms::StateRef<std::string> text;
    uint8_t textAlignment = 0; // 0 leading, 1 trailing
    bool multiLine = false;
    gmpi::forms::ComRef<gmpi::api::ITextEdit> textEdit;

private:
    void open(gmpi_forms::Environment* environment);
    primitive::TextBox* shown = nullptr;
    std::unique_ptr<gmpi::sdk::TextEditCallback> callback;
};

class ComboBoxView : public View
{
public:
    ComboBoxView();
    Rect getBounds() override { return bounds; }
    void setBounds(const Rect& r) override { bounds = r; }
    void Render(gmpi_forms::Environment* environment, primitive::Canvas& canvas) override;

    Rect bounds{};
    gmpi_forms::StateRef<std::string> items;
    gmpi_forms::StateRef<int> selected;
    gmpi::forms::ComRef<gmpi::api::IPopupMenu> menu;

private:
    void choose(int32_t index);
    primitive::TextBox* shown = nullptr;
};

class PopupMenuView : public View
{
public:
    PopupMenuView();
    Rect getBounds() override { return bounds; }
    void setBounds(const Rect& r) override { bounds = r; }
    void Render(gmpi_forms::Environment* environment, primitive::Canvas& canvas) override;

    Rect bounds{};
    gmpi_forms::StateRef<std::string> label;
    gmpi_forms::StateRef<std::string> items;
    std::function<void(int32_t)> onSelect;
    gmpi::forms::ComRef<gmpi::api::IPopupMenu> menu;

private:
    primitive::TextBox* shown = nullptr;
};

class FileBrowseButtonView : public View
{
public:
    explicit FileBrowseButtonView(Rect r = {}) : bounds(r) {}
    Rect getBounds() override { return bounds; }
    void setBounds(const Rect& r) override { bounds = r; }
    void Render(gmpi_forms::Environment* environment, primitive::Canvas& canvas) override;

    Rect bounds{};
    gmpi_forms::StateRef<std::string> path;
    gmpi::forms::ComRef<gmpi::api::IFileDialog> fileDialog;

private:
    void open(gmpi_forms::Environment* environment);
};

// Where a dialog opens for a control whose main text box is `box`: at the box's
// window position, the control's size (height doubled for a multi-line edit)
// mapped through the same transform.
Rect dialogRect(primitive::Visual& box, const Rect& controlBounds, bool doubleHeight);

ComboBoxView* declareComboBox(Rect r = {});
} // namespace gmpi::ui::builder

namespace gmpi::ui
{
// A text edit bound to the given state, bounds from an enclosing grid.
builder::TextEditView* TextEdit(gmpi_forms::State<std::string>& s);
} // namespace gmpi::ui
