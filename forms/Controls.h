#pragma once
// The simple builder controls and the two-theme palette they draw with.

#include "forms/Views.h"

#include <string>

namespace gmpi::ui::builder
{
// Seven colours per theme; theme value 0 is dark, any other light.
struct FormsPalette
{
    static gmpi::drawing::Color color(int index, int themeValue);
};

// The theme the controls render with: a value (1 light, 0 dark) and a counter
// raised on every change. The forms read the state the program connects (its
// colour theme, connected by the panels); unconnected they keep their own,
// light unless told otherwise.
int formsThemeValue();
int32_t formsThemeGeneration();
// Sets the forms' own value (raising their counter when it changes); used while unconnected.
void setFormsThemeValue(int themeValue);
// Reads the value and counter at these addresses from now on; null goes back to the forms' own.
void connectFormsTheme(const int32_t* value, const int32_t* changeCounter);

// A rounded box with radii 4 filled with palette colour 3.
void addControlBox(primitive::Canvas& canvas, Rect r, int themeValue);
primitive::TextBoxStyle* addTextStyle(primitive::Canvas& canvas, int paletteIndex, int themeValue,
                                      int32_t alignment = 0, float size = 12.0f);
primitive::ShapeStyle* addFillStyle(primitive::Canvas& canvas, int paletteIndex, int themeValue);

class TickBox : public View
{
public:
    TickBox();
    explicit TickBox(gmpi_forms::State<bool>& s);
    Rect getBounds() override { return bounds; }
    void setBounds(const Rect& r) override { bounds = r; }
    void Render(gmpi_forms::Environment* environment, primitive::Canvas& canvas) override;

    Rect bounds{};
    gmpi_forms::StateRef<bool> value;
};

class ToggleSwitch : public View
{
public:
    ToggleSwitch(const std::string& labelText, gmpi_forms::State<bool>& s);
    Rect getBounds() override { return bounds; }
    void setBounds(const Rect& r) override { bounds = r; }
    void Render(gmpi_forms::Environment* environment, primitive::Canvas& canvas) override;

    Rect bounds{};
    gmpi_forms::StateRef<bool> value;
    gmpi_forms::StateRef<std::string> label;
};

class TextLabelView : public View
{
public:
    Rect getBounds() override { return bounds; }
    void setBounds(const Rect& r) override { bounds = r; }
    void Render(gmpi_forms::Environment* environment, primitive::Canvas& canvas) override;

    Rect bounds{};
    bool alignTrailing = false;
    gmpi_forms::StateRef<std::string> text;
};

class Seperator : public View
{
public:
    Rect getBounds() override { return bounds; }
    void setBounds(const Rect& r) override { bounds = r; }
    void Render(gmpi_forms::Environment* environment, primitive::Canvas& canvas) override;

    Rect bounds{};
};

Seperator* declareSeperator(Rect r);
TextLabelView* declareTextLabel(const std::string& text, Rect r = {});
ToggleSwitch* declareToggleSwitch(const std::string& label, gmpi_forms::State<bool>& s);
} // namespace gmpi::ui::builder
