#pragma once
// One block of text laid out by Pango and placed the way the drawing
// interface places text: lines aligned inside the layout box, the block
// aligned vertically, and with uniform line spacing each line exactly that
// far below the one before it with the baseline at the given depth. Pango's
// own line spacing is a factor, so lines are placed here, one by one.

#include <cairo.h>
#include <pango/pango.h>

#include <string>
#include <string_view>
#include <vector>

namespace gmpi::directx
{
// The bytes as valid UTF-8 for Pango: every bad sequence, and NUL, becomes U+FFFD.
std::string validUtf8(const char* text, std::size_t length);

struct TextLayoutParams
{
    const PangoFontDescription* font = nullptr;
    int32_t textAlignment = 0;      // 0 leading, 1 trailing, 2 centre, 3 justified
    int32_t paragraphAlignment = 0; // 0 near, 1 far, 2 centre
    int32_t wordWrapping = 0;       // 0 wrap, 1 no wrap
    bool uniformSpacing = false;
    float lineSpacing = 0.0f;
    float baseline = 0.0f;
    float maxWidth = 100000.0f;
    float maxHeight = 100000.0f;
};

class TextLayout
{
public:
    // attributes may be null; the layout takes its own reference.
    TextLayout(PangoContext* context, const std::string& text, PangoAttrList* attributes,
               const TextLayoutParams& params);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // The widest line, trailing white space included.
    float width() const { return width_; }
    float height() const { return height_; }
    // Baseline of the first line below the top of the layout box.
    float firstBaseline() const;
    // Height of the ink of the whole text.
    float inkHeight() const;
    // Adds the glyph outlines to the context's path, the layout box's top left at the origin.
    void appendPath(cairo_t* cr, float originX, float originY) const;

private:
    struct Line
    {
        PangoLayoutLine* line;
        float x;        // left edge inside the box
        float baseline; // inside the box
    };
    PangoLayout* layout_;
    std::vector<Line> lines_;
    float width_ = 0.0f;
    float height_ = 0.0f;
};
} // namespace gmpi::directx
