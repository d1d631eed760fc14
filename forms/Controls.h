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

// The theme value the controls render with. Not built yet: the program's colour
// theme; until it exists here the forms draw with the light table unless told.
int formsThemeValue();
void setFormsThemeValue(int themeValue);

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
