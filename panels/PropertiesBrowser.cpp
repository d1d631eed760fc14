/*
 * Builds the editors for the selected module's pins and parameters and ties them to the values
 * they edit. A change of selection, size or theme sets model.dirty; the next render clears it and
 * rebuilds the views through Body, declarePin and declareParameter. Pin editors bind to the pin's
 * own value state or to states owned by their view, while parameter field editors bind through the
 * model's maps, keyed by handle and field. Because views refer to states in those maps, the views
 * are destroyed before the maps are cleared.
 */
#include "panels/PropertiesBrowser.h"

#include "core/NumberText.h"
#include "core/TextEncoding.h"
#include "document/ApplicationBase.h"
#include "document/CPlug4.h"
#include "document/CUG.h"
#include "editing/CPatchManager.h"
#include "editing/PatchParameter_base.h"
#include "forms/DialogControls.h"
#include "forms/ScrollPortal.h"
#include "moduledb/LegacyTables.h"
#include "panels/ModuleBrowser.h"
#include "panels/ModuleBrowserModel.h"
#include "panels/PropertyEdits.h"

#include <cstdlib>
#include <limits>

namespace wirebench::panels
{
namespace builder = gmpi::ui::builder;
using gmpi::drawing::Rect;

namespace
{
constexpr int32_t flagAutoRename = 0x4;
constexpr int32_t flagFileName = 0x10;
constexpr int32_t flagSettableOutput = 0x20;
constexpr int32_t flagPrivate = 0x100;
constexpr int32_t flagSwapsDirection = 0x100000;
constexpr float infinite = std::numeric_limits<float>::infinity();

// Only a CPlug4 carries description flags, so a null pin or one of another class answers false for
// each flag.
bool hasFlag(IPlug* pin, int32_t bits)
{
    auto* described = dynamic_cast<CPlug4*>(pin);
    return described && described->HasDescriptionFlag(bits);
}

bool isNumberDatatype(int d)
{
    return d == 3 || d == 5 || d == 6 || d == 8 || d == 9;
}

builder::GridDescriptor column()
{
    builder::GridDescriptor d;
    d.gap = 3.0f;
    d.defaultSize = infinite;
    return d;
}

builder::GridDescriptor row(std::vector<float> widths)
{
    builder::GridDescriptor d;
    d.gap = 3.0f;
    d.rowHeight = 16.0f;
    d.orientation = 1;
    d.defaultSize = -1.0f;
    d.columnWidths = std::move(widths);
    return d;
}

// A view-owned state, kept as long as the view.
template <class T> gmpi_forms::State<T>* ownState(builder::View* view, T initial)
{
    auto made = std::make_unique<gmpi_forms::State<T>>(std::move(initial));
    auto* raw = made.get();
    view->ownedStates.push_back(std::move(made));
    return raw;
}

// A converter between the pin's wide value text and an editor's state, owned by the view.
template <class B>
gmpi_forms::StateTypeConverter<std::wstring, B>* convert(builder::View* view, gmpi_forms::State<std::wstring>& value,
                                                         std::function<B(const std::wstring&)> forward,
                                                         std::function<std::wstring(const B&)> backward)
{
    // The source and both directions are set before init, and the view takes ownership last, so
    // the returned pointer lives as long as the view.
    auto made = std::make_unique<gmpi_forms::StateTypeConverter<std::wstring, B>>();
    auto* converter = made.get();
    converter->source.attach(&value);
    converter->toConverted = std::move(forward);
    converter->toSource = std::move(backward);
    converter->init();
    view->ownedStates.push_back(std::move(made));
    return converter;
}
} // namespace

// Datatype 2 and spare pins have no editable value. Otherwise inputs qualify, and outputs only
// with flagSettableOutput. Direction 0 counts as input unless flagSwapsDirection reverses the
// test: a pin of direction 1 with that flag is editable, while one of direction 0 with it needs
// flagSettableOutput.
bool isPinValueEditable(IPlug* pin)
{
    if (!pin || pin->GetDatatype() == 2 || pin->IsSpare())
        return false;
    const bool swapped = hasFlag(pin, flagSwapsDirection);
    const bool input = swapped ? pin->GetDirection() != 0 : pin->GetDirection() == 0;
    return input || hasFlag(pin, flagSettableOutput);
}

// The private flag wins over the other tests. A spare pin fails both remaining ones, so it is not
// shown even when it carries flagAutoRename.
bool isPinShown(IPlug* pin)
{
    if (!pin || hasFlag(pin, flagPrivate))
        return false;
    return (hasFlag(pin, flagAutoRename) && !pin->IsSpare()) || isPinValueEditable(pin);
}

PropertiesBrowser::PropertiesBrowser(ApplicationBase* app) : application(app)
{
    connectPanelsToTheme();
}

PropertiesBrowser::~PropertiesBrowser()
{
    // The views go first because their editors may still be attached to states that clearMaps
    // deletes.
    destroyViews();
    model.clearMaps();
    if (application)
        application->RemoveListener(&model);
    std::erase(model.observers, static_cast<gmpi_forms::IObserver*>(this));
}

// Listens for selection messages and builds the form once before the panel joins the model's
// observers. model.dirty is left as it is, so a model that is still dirty gets rebuilt by the
// first render. Calling this twice would enter the panel twice in the observer list.
void PropertiesBrowser::connectToApplication()
{
    if (application)
        application->AddListener(&model);
    Form::rebuild();
    model.observers.push_back(this);
}

// Drops the views and then the states they were bound to, and asks for a redraw. It does not set
// model.dirty itself: whoever calls model.notify() sets that first, or render would have nothing
// telling it to declare the views again.
void PropertiesBrowser::onModelChanged()
{
    destroyViews();
    model.clearMaps();
    invalidateAll();
}

int32_t PropertiesBrowser::arrange(const Rect* finalRect)
{
    if (!finalRect)
        return gmpi::result::ok;
    const bool resized = finalRect->right - finalRect->left != bounds.right - bounds.left ||
                         finalRect->bottom - finalRect->top != bounds.bottom - bounds.top;
    // Body computes its layout from bounds, so a new size needs new views. The notification only
    // drops the old ones; the rebuild waits for render, by which time bounds holds the new
    // rectangle.
    if (resized)
    {
        model.dirty = true;
        model.notify();
    }
    bounds = *finalRect;
    return gmpi::result::ok;
}

int32_t PropertiesBrowser::getClipArea(Rect* returnRect)
{
    if (returnRect)
        *returnRect = bounds;
    return gmpi::result::ok;
}

int32_t PropertiesBrowser::render(gmpi::api::IUnknown* drawingContext)
{
    // Compared at each drawing, so a theme switch causes a rebuild without any message from the
    // theme.
    const int theme = builder::formsThemeValue();
    if (theme != model.themeAtRebuild)
        model.dirty = true;
    if (model.dirty)
    {
        // Cleared before the rebuild, so a change that marks the model dirty while the views are
        // being declared is kept for the next drawing.
        model.dirty = false;
        model.themeAtRebuild = theme;
        rebuild();
    }
    if (drawingContext)
    {
        void* found = nullptr;
        // A successful queryInterface hands out a reference, which the release below gives back. A
        // context without this interface skips only the background fill.
        if (drawingContext->queryInterface(&gmpi::drawing::api::IDeviceContext_iid, &found) == gmpi::result::ok &&
            found)
        {
            auto* dc = static_cast<gmpi::drawing::api::IDeviceContext*>(found);
            const auto background = builder::FormsPalette::color(0, theme);
            dc->clear(&background);
            dc->release();
        }
    }
    return Form::render(drawingContext);
}

// Declares the whole panel inside a scrolling column. A null selection, or an object that is not a
// CUG, declares nothing and leaves just the background.
void PropertiesBrowser::Body()
{
    auto* module = dynamic_cast<CUG*>(model.selected);
    if (!module)
        return;
    model.clearMaps();
    auto portal = builder::declareScrollPortal(bounds);
    // The column keeps 8 units free on each side and 12 more on the right: bounds from 0 to 300
    // give a column from 8 to 280.
    auto stack = builder::declareGrid(
        column(), {bounds.left + 8.0f, bounds.top + 8.0f, bounds.right - 12.0f - 8.0f, bounds.bottom - 8.0f});

    const std::string typeName = module->GetType() ? wideToUtf8(moduleDisplayName(*module->GetType())) : std::string();
    builder::declareTextLabel(asciiUpper(typeName), {0, 0, 0, 14});
    gmpi::ui::TextEdit(module->titleState())->bounds = {0, 0, 0, 16};

    // Collected before anything is declared, so a module with no pin to show gets no PINS heading
    // either.
    std::vector<IPlug*> shown;
    for (auto* pin : module->GetPlugs())
        if (isPinShown(pin))
            shown.push_back(pin);
    if (!shown.empty())
    {
        builder::declareSeperator({0, 0, 0, 14});
        builder::declareTextLabel("PINS", {0, 0, 0, 14});
        for (auto* pin : shown)
            declarePin(pin);
    }

    // Parameters in the patch manager's order: the module's own.
    std::vector<PatchParameter_base*> parameters;
    if (model.patchManager)
    {
        IGuiHostParameterIterator* it = nullptr;
        if (model.patchManager->CreateParameterIterator(module->GetHandle(), &it) == 0 && it)
        {
            bool done = false;
            // A failing isDone ends the loop just as a true done does. Handles the patch manager
            // cannot resolve are skipped, so the list holds no null pointers.
            for (it->first(); it->isDone(done) == 0 && !done; it->next())
            {
                int32_t handle = -1;
                it->current(handle);
                if (auto* p = model.patchManager->GetParameterByHandle(handle))
                    parameters.push_back(p);
            }
            it->release();
        }
    }
    if (!parameters.empty())
    {
        builder::declareSeperator({0, 0, 0, 14});
        builder::declareTextLabel("PARAMETERS", {0, 0, 0, 14});
        for (auto* p : parameters)
            declareParameter(p);
    }
}

// Declares one row: the name, then for an editable pin its value editor, then a browse button for
// file names. The observers and converters keep the raw pin pointer, so the pin must outlive the
// views of this row.
void PropertiesBrowser::declarePin(IPlug* pin)
{
    const int d = pin->GetDatatype();
    const bool editable = isPinValueEditable(pin);
    const bool fileName = hasFlag(pin, flagFileName) && (d == 1 || d == 12);
    // The number of widths has to match the cells declared below: one for a name alone, two with
    // an editor, three when a browse button follows.
    std::vector<float> widths;
    if (!editable)
        widths = {-1.0f};
    else if (d == 4)
        widths = {-1.0f, 16.0f};
    else if (isNumberDatatype(d))
        widths = {-0.8f, -0.2f};
    else if (fileName)
        widths = {-0.4f, -0.6f, 20.0f};
    else
        widths = {-0.4f, -0.6f};
    auto cells = builder::declareGrid(row(widths));

    const std::string name = wideToUtf8(pin->GetName());
    if (hasFlag(pin, flagAutoRename) && !pin->IsSpare())
    {
        auto view = std::make_unique<builder::TextEditView>();
        auto* state = ownState<std::string>(view.get(), name);
        // Edits of the name go straight to the pin. The state belongs to the view, so this
        // observer ends with it.
        state->addObserver([pin, state] { pin->SetName(utf8ToWide(state->value)); });
        view->text.attach(state);
        builder::addView(std::move(view));
    }
    else
    {
        builder::declareTextLabel(name);
    }
    if (!editable)
        return;
    // The value state exists only on CPlug4, so for other pins the row ends after the name.
    auto* described = dynamic_cast<CPlug4*>(pin);
    if (!described)
        return;
    auto& value = described->valueState();

    if (d == 0)
    {
        auto* combo = builder::declareComboBox();
        combo->items.attach(ownState<std::string>(combo, wideToUtf8(pin->GetEnumList())));
        // The selection starts from the leading integer of the value text, or 0 if there is none.
        // Later picks are stored as decimal text, so choosing value 3 stores "3".
        auto* selected = ownState<int>(combo, static_cast<int>(std::wcstol(value.value.c_str(), nullptr, 10)));
        combo->selected.attach(selected);
        selected->addObserver([pin, selected] { pin->SetDefault(std::to_wstring(selected->value)); });
    }
    else if (d == 4)
    {
        auto view = std::make_unique<builder::TickBox>();
        // Only text that parses to exactly 1 ticks the box; "0", "2" and empty text leave it
        // clear.
        auto* converter = convert<bool>(
            view.get(), value, [](const std::wstring& t) { return std::wcstol(t.c_str(), nullptr, 10) == 1; },
            [](const bool& on) { return std::wstring(on ? L"1" : L"0"); });
        view->value.attach(&converter->converted);
        builder::addView(std::move(view));
    }
    else if (isNumberDatatype(d))
    {
        const bool integer = d == 8 || d == 9;
        // Datatypes 8 and 9 show whole numbers, so a stored "3.7" appears as "3", while the other
        // number types go through formatDisplayNumber.
        const auto shownText = [integer](const std::wstring& t)
        {
            const std::string text = wideToUtf8(t);
            return integer ? std::to_string(std::atoi(text.c_str())) : formatDisplayNumber(std::atof(text.c_str()));
        };
        auto view = std::make_unique<builder::TextEditView>();
        view->textAlignment = 0;
        auto* converter = convert<std::string>(
            view.get(), value, shownText,
            [pin, integer, shownText](const std::string& e)
            {
                const std::wstring& current = pin->GetDefault();
                // The write-back receives both the typed text and the text now shown for the
                // stored value. When it yields nothing, the stored text is returned unchanged, so
                // a "3.7" shown as "3" need not lose its fraction.
                return pinNumberWriteBack(e, shownText(current), current, integer).value_or(current);
            });
        view->text.attach(&converter->converted);
        builder::addView(std::move(view));
    }
    else
    {
        auto view = std::make_unique<builder::TextEditView>();
        view->multiLine = !fileName;
        auto* converter = convert<std::string>(
            view.get(), value, [](const std::wstring& t) { return wideToUtf8(t); },
            [](const std::string& t) { return utf8ToWide(t); });
        view->text.attach(&converter->converted);
        builder::addView(std::move(view));
    }

    if (fileName)
    {
        auto button = std::make_unique<builder::FileBrowseButtonView>();
        const std::wstring extension = pin->GetFileExtension();
        ApplicationBase* app = application;
        // The button works with the resolved path while the pin stores its own form of the name.
        // If the path coming back equals the resolved current value, the stored text is kept as it
        // is; another choice is converted by ResolveFilenameUtf8. Without an application the text
        // passes through unresolved.
        auto* converter = convert<std::string>(
            button.get(), value,
            [app, extension](const std::wstring& t)
            { return wideToUtf8(app ? app->ResolveFilename(t, extension) : t); },
            [pin, app, extension](const std::string& chosen)
            {
                const std::wstring& current = pin->GetDefault();
                if (!app)
                    return utf8ToWide(chosen);
                if (chosen == wideToUtf8(app->ResolveFilename(current, extension)))
                    return current;
                return utf8ToWide(app->ResolveFilenameUtf8(chosen, wideToUtf8(extension)));
            });
        button->path.attach(&converter->converted);
        builder::addView(std::move(button));
    }
}

// Picks the editor by the field's datatype, binds it through the model's maps and fills it by
// having the parameter announce the field. The announcement returns through the model's
// setParameter, so the map entry must be in place before it is made. Returns null, with no view
// declared, for datatypes without an editor.
builder::View* PropertiesBrowser::addFieldEditor(PatchParameter_base* parameter, int32_t field, Rect r)
{
    int32_t d = parameter->getFieldDatatype(field);
    bool hasExtension = false;
    if (field == 0)
    {
        // The value field of an integer parameter turns into a drop-down when field 7 is text,
        // because that field supplies the list items.
        if (d == 8 && parameter->getFieldDatatype(7) == 1)
            d = 0;
        if (d == 1)
            hasExtension = parameter->getFieldDatatype(8) == 1;
    }
    const int64_t key = fieldKey(parameter->getHandle(), field);
    switch (d)
    {
    case 0:
    {
        auto* combo = builder::declareComboBox(r);
        model.bindParameterToTextBox(parameter, 7, combo->items);
        // The typed observer handles the selection as an int; the item list is a separate text
        // binding under field 7's own key.
        model.fieldObservers[key] = std::make_unique<ParamToState<int>>(combo->selected, parameter, field);
        parameter->notifyFieldChanged(field, 0);
        return combo;
    }
    case 4:
    {
        auto tick = std::make_unique<builder::TickBox>();
        tick->bounds = r;
        model.fieldObservers[key] = std::make_unique<ParamToState<bool>>(tick->value, parameter, field);
        auto* raw = builder::addView(std::move(tick));
        parameter->notifyFieldChanged(field, 0);
        return raw;
    }
    case 1:
    case 3:
    case 6:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    {
        auto edit = std::make_unique<builder::TextEditView>();
        edit->bounds = r;
        edit->textAlignment = (d == 3 || d == 6 || d == 8 || d == 9) ? 1 : 0;
        // Plain text is multi-line except for the value field of a parameter whose field 8 is
        // text, which gets a single line.
        edit->multiLine = d == 10 || d == 12 || d == 13 || (d == 1 && !(field == 0 && hasExtension));
        auto* raw = builder::addView(std::move(edit));
        // Bound through the pointer from addView, since edit is empty after the move.
        model.bindParameterToTextBox(parameter, field, raw->text);
        return raw;
    }
    default:
        return nullptr;
    }
}

// Declares the parameter's group: field 1, hint, value, range, switches and MIDI row, closed by a
// separator. The blocks end each row's grid object before the next row is declared.
void PropertiesBrowser::declareParameter(PatchParameter_base* parameter)
{
    auto group = builder::declareGrid(column());
    addFieldEditor(parameter, 1, {0, 0, 0, 16});
    {
        auto hint = builder::declareGrid(row({-0.4f, -0.6f}));
        builder::declareTextLabel("Hint");
        addFieldEditor(parameter, 17, {});
    }
    int32_t d = parameter->getFieldDatatype(0);
    // The same test as in addFieldEditor, so the column widths fit the drop-down it will choose
    // rather than a number box.
    const bool enumeration = d == 8 && parameter->getFieldDatatype(7) == 1;
    // The browse button needs an actual extension: an empty field 8 leaves the value row with two
    // cells.
    const bool text = d == 1 && parameter->getFieldDatatype(8) == 1 &&
                      !PropertiesViewModel::fieldText(parameter, 8).value_or("").empty();
    {
        std::vector<float> widths{-0.4f, -0.6f};
        if (!enumeration && d == 4)
            widths = {-1.0f, 16.0f};
        else if (!enumeration && isNumberDatatype(d))
            widths = {-0.8f, -0.2f};
        else if (text)
            widths = {-0.4f, -0.6f, 20.0f};
        auto value = builder::declareGrid(row(widths));
        builder::declareTextLabel("Value");
        addFieldEditor(parameter, 0, {});
        if (text)
        {
            auto button = std::make_unique<builder::FileBrowseButtonView>();
            auto* manager = parameter->getPatchManager();
            ApplicationBase* app = manager ? manager->GetApplication() : nullptr;
            const std::wstring extension = utf8ToWide(PropertiesViewModel::fieldText(parameter, 8).value_or(""));
            const std::wstring current = utf8ToWide(PropertiesViewModel::fieldText(parameter, 0).value_or(""));
            auto* path = ownState<std::string>(button.get(),
                                               wideToUtf8(app ? app->ResolveFilename(current, extension) : current));
            // Added after the state got its initial path, so merely showing the path writes
            // nothing. A chosen file is converted to its stored form and written to field 0 as
            // UTF-16 bytes, for voice 0.
            path->addObserver(
                [parameter, path, app, extension]
                {
                    const std::string stored =
                        app ? app->ResolveFilenameUtf8(path->value, wideToUtf8(extension)) : path->value;
                    const std::string bytes = toUtf16Bytes(utf8ToWide(stored));
                    parameter->setField(0, bytes.data(), static_cast<int32_t>(bytes.size()), 0, -1);
                });
            button->path.attach(path);
            builder::addView(std::move(button));
        }
    }
    // Written out instead of using isNumberDatatype because datatype 5 gets no range rows.
    // Drop-downs get none either.
    if (!enumeration && (d == 3 || d == 6 || d == 8 || d == 9))
    {
        for (const auto& [label, field] : {std::pair{"Low", 5}, std::pair{"High", 6}})
        {
            auto range = builder::declareGrid(row({-0.8f, -0.2f}));
            builder::declareTextLabel(label);
            addFieldEditor(parameter, field, {});
        }
    }
    {
        builder::GridDescriptor switches;
        switches.gap = 3.0f;
        switches.rowHeight = 16.0f;
        switches.defaultSize = -1.0f;
        auto list = builder::declareGrid(switches);
        // These switches attach directly to states held by the parameter, so they need no entry in
        // the model's maps.
        builder::declareToggleSwitch("Ignore Program Change", parameter->ignoreProgramChange);
        builder::declareToggleSwitch("Private", parameter->privateState);
        builder::declareToggleSwitch("Stateful", parameter->stateful);
    }
    if (!enumeration && (isNumberDatatype(d) || d == 4))
    {
        auto midi = builder::declareGrid(row({-0.4f, -0.6f}));
        builder::declareTextLabel("MIDI");
        auto popup = std::make_unique<builder::PopupMenuView>();
        auto automation = std::make_unique<MidiAutomationToString>(parameter);
        // The label follows field 11, while a pick from the menu is written to field 4 as a 4-byte
        // integer. Moving the observer into the map does not move the object itself, so the
        // attached state stays valid.
        popup->label.attach(&automation->state);
        popup->items.attach(ownState<std::string>(popup.get(), "Learn=1,Unlearn,Edit..."));
        popup->onSelect = [parameter](int32_t value) { parameter->setField(4, &value, 4, 0, -1); };
        model.fieldObservers[fieldKey(parameter->getHandle(), 11)] = std::move(automation);
        builder::addView(std::move(popup));
        // Fills the label; the observer must already be in the map to receive this.
        parameter->notifyFieldChanged(11, 0);
    }
    builder::declareSeperator({0, 0, 0, 14});
}
} // namespace wirebench::panels
