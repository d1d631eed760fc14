/*
 * Draws four controls and turns a press on one into a native dialog whose answer arrives later. A
 * Render adds boxes and a press target to the canvas; the target's callback asks the environment's
 * dialog host for a dialog, keeps it in the view's counted reference and starts it asynchronously.
 * Answers come back through callback objects that write the bound state, or call onSelect for the
 * popup menu. The views with a constructor here mark themselves dirty when a displayed state
 * changes, so the written value is drawn at the form's next update.
 */
#include "forms/DialogControls.h"

#include "core/ParseEnumList.h"
#include "sdk/FileDialogCallback.h"
#include "sdk/PopupMenuCallback.h"

namespace gmpi::sdk
{
int32_t TextEditCallback::queryInterface(const gmpi::api::Guid* iid, void** returnInterface)
{
    // The out pointer is cleared before the id is examined, so a caller asking for an unsupported
    // interface reads null.
    if (!returnInterface)
        return gmpi::result::fail;
    *returnInterface = nullptr;
    if (!iid || (!(*iid == gmpi::api::ITextEditCallback_iid) && !(*iid == gmpi::api::IUnknown_iid)))
        return gmpi::result::notSupported;
    *returnInterface = static_cast<gmpi::api::ITextEditCallback*>(this);
    return gmpi::result::ok;
}

} // namespace gmpi::sdk

namespace gmpi::ui::builder
{
namespace api = gmpi::api;

// The top left corner is the transform's translation; controlBounds supplies only width and
// height. For a 100 by 20 control, scale 2, translation (30, 40) and doubled height, h is 40 and
// the result is {30, 40, 230, 120}.
Rect dialogRect(primitive::Visual& box, const Rect& controlBounds, bool doubleHeight)
{
    const auto m = box.getTransform();
    const float w = controlBounds.right - controlBounds.left;
    const float h = (controlBounds.bottom - controlBounds.top) * (doubleHeight ? 2.0f : 1.0f);
    return {m._31, m._32, m._31 + w * m._11 + h * m._21, m._32 + w * m._12 + h * m._22};
}

static api::IDialogHost* dialogHostOf(gmpi_forms::Environment* environment)
{
    return environment ? environment->dialogHost : nullptr;
}

// Asks a newly made dialog object for the interface and drops the object's own reference.
template <class T> static void takeDialog(api::IUnknown* made, const api::Guid& iid, gmpi::forms::ComRef<T>& into)
{
    if (!made)
        return;
    void* found = nullptr;
    // The reference gained by this query passes to `into`, whose put() first releases what it
    // held. The release below gives up the creation reference whether or not the query succeeded.
    if (made->queryInterface(&iid, &found) == gmpi::result::ok && found)
        *into.put() = static_cast<T*>(found);
    made->release();
}

// Insets only the sides, so text keeps clear of the box's edge: left 10 and right 110 become 14
// and 106.
static Rect narrowed(const Rect& r)
{
    return {r.left + 4.0f, r.top, r.right - 4.0f, r.bottom};
}

// The callbacks passed in hold the view and the environment as raw pointers, so the target must
// not outlive either. The canvas takes ownership of it.
static void addPressTarget(primitive::Canvas& canvas, Rect r, std::function<void()> onPress)
{
    auto target = std::make_unique<primitive::RectangleMouseTarget>(r);
    target->onPointerDownCallback = [press = std::move(onPress)](const primitive::PointerEvent*) { press(); };
    canvas.interactors.push_back(std::move(target));
}

// Opens a popup menu under the control's text box with the items of an
// enumeration list, each under its value or its index; `chosen` gets the id.
static void openMenu(gmpi_forms::Environment* environment, gmpi::forms::ComRef<api::IPopupMenu>& menu,
                     primitive::TextBox* shown, const Rect& bounds, const std::string& itemsText,
                     std::function<void(int32_t)> chosen, bool valueAsId)
{
    // The previous menu is released first, even when no new one can be made.
    menu.reset();
    auto* host = dialogHostOf(environment);
    if (!host || !shown)
        return;
    const Rect r = dialogRect(*shown, bounds, false);
    api::IUnknown* made = nullptr;
    // After a failed call the pointer is forced to null, so takeDialog never releases something
    // the host did not hand over.
    if (host->createPopupMenu(&r, &made) != gmpi::result::ok)
        made = nullptr;
    takeDialog(made, api::IPopupMenu_iid, menu);
    if (!menu)
        return;
    menu->setAlignment(0, 0, 0);
    auto* callback = new gmpi::sdk::PopupMenuCallback(std::move(chosen));
    // One callback serves all items, and the id tells them apart. An item with index 1 and value 5
    // is added as 5 when valueAsId is set, otherwise as 1.
    for (const auto& item : ParseEnumList(itemsText))
        menu->addItem(item.text.c_str(), valueAsId ? item.value : item.index, 0, callback);
    menu->showAsync();
    // Gives up the creating reference only now, so the callback stays alive while items are added
    // and the menu is shown.
    callback->release();
}

// --- text edit --------------------------------------------------------------------

TextEditView::TextEditView()
{
    text.addCallback([this] { markDirty(); });
}

void TextEditView::Render(gmpi_forms::Environment* environment, primitive::Canvas& into)
{
    const int theme = formsThemeValue();
    const Rect inner = narrowed(bounds);
    addControlBox(into, bounds, theme);
    // An unattached view shows the placeholder "!!!". Only textAlignment 1 is drawn trailing;
    // other values fall back to 0.
    auto box = std::make_unique<primitive::TextBox>(addTextStyle(into, 2, theme, textAlignment == 1 ? 1 : 0), inner,
                                                    text.state ? text.state->value : "!!!");
    // The raw pointer is taken before the move empties `box`. It is valid only while the canvas
    // keeps that box, and each Render replaces it.
    shown = box.get();
    into.visuals.push_back(std::move(box));
    addPressTarget(into, inner, [this, environment] { open(environment); });
}

void TextEditView::open(gmpi_forms::Environment* environment)
{
    // The old edit is released before its callback is replaced further down, because it was given
    // a raw pointer to that callback.
    textEdit.reset();
    auto* host = dialogHostOf(environment);
    if (!host || !shown)
        return;
    const Rect r = dialogRect(*shown, bounds, multiLine);
    api::IUnknown* made = nullptr;
    if (host->createTextEdit(&r, &made) != gmpi::result::ok)
        made = nullptr;
    takeDialog(made, api::ITextEdit_iid, textEdit);
    if (!textEdit)
        return;
    // Multi-line is added on top of the alignment, so a trailing multi-line edit passes 0x10001.
    textEdit->setAlignment((multiLine ? 0x10000 : 0) + textAlignment, 0, 0);
    textEdit->setText(shown->text.c_str());
    // The view must own this object, since its reference counting does nothing. The state is
    // tested again inside because the answer comes after open() has returned.
    callback = std::make_unique<gmpi::sdk::TextEditCallback>(
        [this](const std::string& final)
        {
            if (text.state)
                text.set(final);
        });
    textEdit->showAsync(callback.get());
}

// --- combo box ----------------------------------------------------------------------

ComboBoxView::ComboBoxView()
{
    // The shown text depends on both the list and the selected value, so a change of either needs
    // a redraw.
    items.addCallback([this] { markDirty(); });
    selected.addCallback([this] { markDirty(); });
}

void ComboBoxView::Render(gmpi_forms::Environment* environment, primitive::Canvas& into)
{
    const int theme = formsThemeValue();
    const Rect inner = narrowed(bounds);
    addControlBox(into, bounds, theme);
    std::string shownText;
    // The first item whose value equals the selection supplies the text; without a match the box
    // stays empty.
    if (items.state && selected.state)
        for (const auto& item : ParseEnumList(items.state->value))
            if (item.value == selected.state->value)
            {
                shownText = item.text;
                break;
            }
    // The arrow's width follows the height: a control 100 wide and 20 high has 92 inside, of which
    // 14 go to the arrow and 78 to the text.
    const float arrow = (inner.bottom - inner.top) * 0.7f;
    auto* style = addTextStyle(into, 2, theme, 0);
    auto box = std::make_unique<primitive::TextBox>(
        style, Rect{inner.left, inner.top, inner.right - arrow, inner.bottom}, shownText);
    shown = box.get();
    into.visuals.push_back(std::move(box));
    into.visuals.push_back(std::make_unique<primitive::TextBox>(
        style, Rect{inner.right - arrow, inner.top - 4.0f, inner.right, inner.bottom}, "\xE2\x8C\x84"));
    // The target covers the arrow as well as the text. The item list is read at the press, not at
    // Render, so the menu shows the current items.
    addPressTarget(into, inner,
                   [this, environment]
                   {
                       openMenu(
                           environment, menu, shown, bounds, items.state ? items.state->value : std::string(),
                           [this](int32_t i) { choose(i); }, false);
                   });
}

void ComboBoxView::choose(int32_t index)
{
    if (!selected.state)
        return;
    const auto list = ParseEnumList(items.state ? items.state->value : std::string());
    // The menu reported a position, which is turned back into the item's value by parsing the list
    // again. With values 2, 5 and 9, index 1 selects 5; an index outside the list, such as -1 or
    // 3, selects 0.
    const int value =
        index >= 0 && index < static_cast<int32_t>(list.size()) ? list[static_cast<size_t>(index)].value : 0;
    selected.set(value);
}

// --- popup menu -----------------------------------------------------------------------

PopupMenuView::PopupMenuView()
{
    // Only the label is drawn; the items are read at the press, so changing them needs no redraw.
    label.addCallback([this] { markDirty(); });
}

void PopupMenuView::Render(gmpi_forms::Environment* environment, primitive::Canvas& into)
{
    const float h = bounds.bottom - bounds.top;
    // Text size follows the height: 20 high gives size 16.
    auto box = std::make_unique<primitive::TextBox>(addTextStyle(into, 1, formsThemeValue(), 0, h * 0.8f), bounds,
                                                    label.state ? label.state->value : std::string());
    shown = box.get();
    into.visuals.push_back(std::move(box));
    // Items of value 0 or less are never reported.
    addPressTarget(into, bounds,
                   [this, environment]
                   {
                       openMenu(
                           environment, menu, shown, bounds, items.state ? items.state->value : std::string(),
                           [this](int32_t id)
                           {
                               if (onSelect && id > 0)
                                   onSelect(id);
                           },
                           true);
                   });
}

// --- file browse button -----------------------------------------------------------------

void FileBrowseButtonView::Render(gmpi_forms::Environment* environment, primitive::Canvas& into)
{
    const int theme = formsThemeValue();
    addControlBox(into, bounds, theme);
    into.visuals.push_back(
        std::make_unique<primitive::TextBox>(addTextStyle(into, 2, theme, 2), bounds, "\xE2\x80\xA6"));
    // Only the top 13 units react to a press, whatever the control's height.
    addPressTarget(into, {bounds.left, bounds.top, bounds.right, bounds.top + 13.0f},
                   [this, environment] { open(environment); });
}

void FileBrowseButtonView::open(gmpi_forms::Environment* environment)
{
    fileDialog.reset();
    auto* host = dialogHostOf(environment);
    if (!host)
        return;
    api::IUnknown* made = nullptr;
    if (host->MakeFileChooser(0, &made) != gmpi::result::ok)
        made = nullptr;
    takeDialog(made, api::IFileDialog_iid, fileDialog);
    if (!fileDialog)
        return;
    // Starts from the bound path, or from an empty name when no state is attached.
    fileDialog->SetProposedName(path.state ? path.state->value.c_str() : "");
    fileDialog->AddFilter("*", "");
    // The lambda holds the raw view pointer, so the view must still exist when a file is chosen.
    // The local reference is dropped only after RunAsync has received the callback.
    auto* callback = new gmpi::sdk::FileDialogCallback(
        [this](const std::string& chosen)
        {
            if (path.state)
                path.set(chosen);
        });
    fileDialog->RunAsync(nullptr, callback);
    callback->release();
}

// Returns a non-owning pointer; the caller still has to attach items and selected, without which
// the combo box shows no text.
ComboBoxView* declareComboBox(Rect r)
{
    auto view = std::make_unique<ComboBoxView>();
    view->bounds = r;
    return addView(std::move(view));
}
} // namespace gmpi::ui::builder

namespace gmpi::ui
{
// The view stays linked to s, so s must live at least as long as the view.
builder::TextEditView* TextEdit(gmpi_forms::State<std::string>& s)
{
    auto view = std::make_unique<builder::TextEditView>();
    view->text.attach(&s);
    return builder::addView(std::move(view));
}
} // namespace gmpi::ui
