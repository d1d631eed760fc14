/*
 * Draws small form controls (tick box, toggle switch, text label, separator line) and picks their
 * colours by theme. Each Render reads the current theme value, puts styles into the canvas's
 * children and adds visuals that point to those styles; the two clickable controls also add a
 * mouse target whose callback flips the attached bool state. The theme is shared by all of them
 * and comes from connected outside values or, without these, from a local one. The declare
 * functions build a view and hand it to addView.
 */
#include "forms/Controls.h"

#include <array>

namespace gmpi::ui::builder
{
using primitive::colorFromHex;

// Theme value 0 picks the dark table and any other value the light one: index 3 gives 0x383838 for
// theme 0 and 0xE0E0E0 for theme 1. An index outside 0 to 6 gives a default-constructed colour.
gmpi::drawing::Color FormsPalette::color(int index, int themeValue)
{
    static constexpr std::array<uint32_t, 7> dark{0x2C2C2C, 0xBFBDBF, 0xEEEEEE, 0x383838, 0x444444, 0x505050, 0xA0A0A0};
    static constexpr std::array<uint32_t, 7> light{0xF3F3F3, 0x404040, 0x111111, 0xE0E0E0,
                                                   0xC0C0C0, 0xD0D0D0, 0x808080};
    const auto& table = themeValue == 0 ? dark : light;
    if (index < 0 || index >= static_cast<int>(table.size()))
        return {};
    return colorFromHex(table[static_cast<size_t>(index)], 1.0f);
}

namespace
{
// Holds a local theme value with its change counter, and optional pointers to outside ones that
// take precedence while set. The local value starts at 1, the light table.
struct ThemeSlots
{
    int32_t ownValue = 1;
    int32_t ownCounter = 0;
    const int32_t* value = nullptr;
    const int32_t* counter = nullptr;
};

ThemeSlots& themeSlots()
{
    static ThemeSlots slots;
    return slots;
}
} // namespace

int formsThemeValue()
{
    const auto& slots = themeSlots();
    return slots.value ? *slots.value : slots.ownValue;
}

// Compare with an earlier result to notice a theme change; the local counter goes up by one per
// real change.
int32_t formsThemeGeneration()
{
    const auto& slots = themeSlots();
    return slots.counter ? *slots.counter : slots.ownCounter;
}

// Changes the local value alone, so while outside values are connected the getters do not show it.
// Setting the same value again leaves the counter as it was.
void setFormsThemeValue(int themeValue)
{
    auto& slots = themeSlots();
    if (slots.ownValue == themeValue)
        return;
    slots.ownValue = themeValue;
    ++slots.ownCounter;
}

// Both pointers are needed: if either is null, both are cleared and the local pair is used again.
// The pointers are kept and read on later calls, so what they point to must stay alive while
// connected.
void connectFormsTheme(const int32_t* value, const int32_t* changeCounter)
{
    auto& slots = themeSlots();
    slots.value = value && changeCounter ? value : nullptr;
    slots.counter = value && changeCounter ? changeCounter : nullptr;
}

primitive::ShapeStyle* addFillStyle(primitive::Canvas& canvas, int paletteIndex, int themeValue)
{
    auto style = std::make_unique<primitive::ShapeStyle>();
    style->fillColor = FormsPalette::color(paletteIndex, themeValue);
    // Zero alpha keeps the outline invisible.
    style->strokeColor = {0.0f, 0.0f, 0.0f, 0.0f};
    // The canvas owns the style; this pointer stays good after the move, for as long as the canvas
    // keeps the style.
    auto* raw = style.get();
    canvas.children.push_back(std::move(style));
    return raw;
}

primitive::TextBoxStyle* addTextStyle(primitive::Canvas& canvas, int paletteIndex, int themeValue, int32_t alignment,
                                      float size)
{
    auto style = std::make_unique<primitive::TextBoxStyle>();
    style->textColor = FormsPalette::color(paletteIndex, themeValue);
    style->textAlignment = alignment;
    style->fontSize = size;
    auto* raw = style.get();
    canvas.children.push_back(std::move(style));
    return raw;
}

void addControlBox(primitive::Canvas& canvas, Rect r, int themeValue)
{
    auto* style = addFillStyle(canvas, 3, themeValue);
    canvas.visuals.push_back(std::make_unique<primitive::RoundedRectangle>(style, r, 4.0f, 4.0f));
}

// The "on" text is a single character of three UTF-8 bytes; "off" is a space, so the text box is
// drawn either way.
static const char* tickText(bool on)
{
    return on ? "\xE2\x9C\x93" : " ";
}

// --- tick box ---------------------------------------------------------------

TickBox::TickBox()
{
    value.addCallback([this] { markDirty(); });
}

TickBox::TickBox(gmpi_forms::State<bool>& s) : TickBox()
{
    value.attach(&s);
}

void TickBox::Render(gmpi_forms::Environment*, primitive::Canvas& into)
{
    const int theme = formsThemeValue();
    // The tick and its click area reach beyond the drawn box: bounds of 10, 10, 30, 30 give 4, 10,
    // 36, 38.
    const Rect glyph{bounds.left - 6.0f, bounds.top, bounds.right + 6.0f, bounds.bottom + 8.0f};
    addControlBox(into, bounds, theme);
    const bool on = value.state && value.state->value;
    into.visuals.push_back(std::make_unique<primitive::TextBox>(addTextStyle(into, 2, theme, 2), glyph, tickText(on)));
    auto target = std::make_unique<primitive::RectangleMouseTarget>(glyph);
    // Captures this, so the view must outlive the target held by the canvas.
    target->onPointerDownCallback = [this](const primitive::PointerEvent*)
    {
        if (value.state)
            value.set(!value.state->value);
    };
    into.interactors.push_back(std::move(target));
}

// --- toggle switch ----------------------------------------------------------

ToggleSwitch::ToggleSwitch(const std::string& labelText, gmpi_forms::State<bool>& s)
{
    auto labelState = std::make_unique<gmpi_forms::State<std::string>>(labelText);
    // Attached before the move into ownedStates; the state object itself does not move, so the
    // pointer stays good.
    label.attach(labelState.get());
    ownedStates.push_back(std::move(labelState));
    value.attach(&s);
    value.addCallback([this] { markDirty(); });
}

void ToggleSwitch::Render(gmpi_forms::Environment*, primitive::Canvas& into)
{
    const int theme = formsThemeValue();
    const float h = bounds.bottom - bounds.top;
    // The box is a square as wide as the row is high, at the right end, with a gap of 3 before it.
    // Bounds 0, 0, 100, 20 put the label at 0 to 77 and the box at 80 to 100.
    const Rect labelRect{bounds.left, bounds.top, bounds.right - h - 3.0f, bounds.bottom};
    const Rect box{bounds.right - h, bounds.top, bounds.right, bounds.bottom};
    into.visuals.push_back(std::make_unique<primitive::TextBox>(addTextStyle(into, 1, theme), labelRect,
                                                                label.state ? label.state->value : "!!!"));
    addControlBox(into, box, theme);
    const bool on = value.state && value.state->value;
    into.visuals.push_back(std::make_unique<primitive::TextBox>(addTextStyle(into, 2, theme, 2), box, tickText(on)));
    auto target = std::make_unique<primitive::RectangleMouseTarget>(box);
    target->onPointerDownCallback = [this](const primitive::PointerEvent*)
    {
        if (value.state)
            value.set(!value.state->value);
    };
    into.interactors.push_back(std::move(target));
}

// --- label and separator ------------------------------------------------------

void TextLabelView::Render(gmpi_forms::Environment*, primitive::Canvas& into)
{
    const float h = bounds.bottom - bounds.top;
    // The font follows the height: a label 20 high gets size 16.
    auto* style = addTextStyle(into, 1, formsThemeValue(), alignTrailing ? 1 : 0, h * 0.8f);
    into.visuals.push_back(
        std::make_unique<primitive::TextBox>(style, bounds, text.state ? text.state->value : std::string()));
}

void Seperator::Render(gmpi_forms::Environment*, primitive::Canvas& into)
{
    // The line starts at the vertical middle and is 1 thick: top 10 and bottom 30 give 20 to 21.
    const float m = (bounds.top + bounds.bottom) * 0.5f;
    auto* style = addFillStyle(into, 4, formsThemeValue());
    into.visuals.push_back(std::make_unique<primitive::Rectangle>(style, Rect{bounds.left, m, bounds.right, m + 1.0f}));
}

Seperator* declareSeperator(Rect r)
{
    auto view = std::make_unique<Seperator>();
    view->bounds = r;
    return addView(std::move(view));
}

TextLabelView* declareTextLabel(const std::string& text, Rect r)
{
    auto view = std::make_unique<TextLabelView>();
    view->bounds = r;
    auto state = std::make_unique<gmpi_forms::State<std::string>>();
    // The view refers to the state and also takes ownership of it below, so the text lives as long
    // as the view.
    view->text.attach(state.get());
    state->set(text);
    view->ownedStates.push_back(std::move(state));
    return addView(std::move(view));
}

// Sets no bounds, unlike the other declare functions, so the caller places the switch through the
// returned pointer. The switch keeps the address of s, which must outlive it.
ToggleSwitch* declareToggleSwitch(const std::string& label, gmpi_forms::State<bool>& s)
{
    return addView(std::make_unique<ToggleSwitch>(label, s));
}
} // namespace gmpi::ui::builder
