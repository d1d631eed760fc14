/*
 * Converts text to valid UTF-8, lets Pango shape it and break it into lines, then works out each
 * line's position itself. The constructor works in a fixed order: configure the Pango layout, walk
 * its lines for x and baseline, find the height, then shift the baselines for vertical alignment.
 * The other methods only read the result. The stored line pointers belong to layout_, so it must
 * not be changed after construction.
 */
#include "drawing/TextLayout.h"

#include "platform/UtfConversion.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace gmpi::directx
{
std::string validUtf8(const char* text, std::size_t length)
{
    if (!text || length == 0)
        return {};
    std::u32string codePoints(wb::platform::utf32LengthFromUtf8(text, length), U'\0');
    wb::platform::convertUtf8ToUtf32(text, length, codePoints.data());
    // Replacing on code points lets the output be sized for growth: a, NUL, b is 3 bytes in and 5
    // out.
    std::replace(codePoints.begin(), codePoints.end(), U'\0', wb::platform::replacementCharacter);
    std::string out(wb::platform::utf8LengthFromUtf32(codePoints.data(), codePoints.size()), '\0');
    wb::platform::convertUtf32ToUtf8(codePoints.data(), codePoints.size(), out.data());
    return out;
}

namespace
{
// Pango counts in 1/1024 units in ints: keep widths where that cannot overflow.
constexpr float maxPangoExtent = 1.0e6f;

float fromPango(int units)
{
    return static_cast<float>(units) / PANGO_SCALE;
}
} // namespace

TextLayout::TextLayout(PangoContext* context, const std::string& text, PangoAttrList* attributes,
                       const TextLayoutParams& params)
    : layout_(pango_layout_new(context))
{
    pango_layout_set_font_description(layout_, params.font);
    pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
    if (attributes)
        pango_layout_set_attributes(layout_, attributes);
    pango_layout_set_alignment(layout_, PANGO_ALIGN_LEFT);
    // The upper clamp keeps 1.0e6 * 1024 = 1,024,000,000 inside an int. NaN and infinity become 0,
    // not the maximum.
    const float boxWidth = std::isfinite(params.maxWidth) ? std::clamp(params.maxWidth, 0.0f, maxPangoExtent) : 0.0f;
    const float boxHeight =
        std::isfinite(params.maxHeight) ? std::clamp(params.maxHeight, -maxPangoExtent, maxPangoExtent) : 0.0f;
    if (params.wordWrapping == 0)
    {
        pango_layout_set_width(layout_, static_cast<int>(boxWidth * PANGO_SCALE));
        // Breaks between words, or inside a word that is too wide by itself.
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_justify(layout_, params.textAlignment == 3);
    }
    else
    {
        pango_layout_set_width(layout_, -1);
    }

    PangoLayoutIter* iter = pango_layout_get_iter(layout_);
    int index = 0;
    // Pango gives even empty text one line, so the body can run before the first advance.
    do
    {
        PangoRectangle lineLogical;
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        pango_layout_line_get_extents(line, nullptr, &lineLogical);
        const float lineWidth = fromPango(lineLogical.width);
        width_ = std::max(width_, lineWidth);
        float x = 0.0f;
        if (params.textAlignment == 1)
            x = boxWidth - lineWidth;
        else if (params.textAlignment == 2)
            x = (boxWidth - lineWidth) * 0.5f;
        // Uniform spacing 18 with baseline 14 gives 14, 32, 50.
        const float baseline = params.uniformSpacing ? static_cast<float>(index) * params.lineSpacing + params.baseline
                                                     : fromPango(pango_layout_iter_get_baseline(iter));
        lines_.push_back({line, x, baseline});
        ++index;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);

    if (params.uniformSpacing)
    {
        height_ = static_cast<float>(lines_.size()) * params.lineSpacing;
    }
    else
    {
        PangoRectangle logical;
        pango_layout_get_extents(layout_, nullptr, &logical);
        height_ = fromPango(logical.height);
    }

    // Box 100 and height 54 shift by 46 (far) or 23 (centre); text taller than the box shifts up
    // past its top.
    float shift = 0.0f;
    if (params.paragraphAlignment == 1)
        shift = boxHeight - height_;
    else if (params.paragraphAlignment == 2)
        shift = (boxHeight - height_) * 0.5f;
    for (auto& line : lines_)
        line.baseline += shift;
}

TextLayout::~TextLayout()
{
    g_object_unref(layout_);
}

float TextLayout::firstBaseline() const
{
    return lines_.empty() ? 0.0f : lines_.front().baseline;
}

float TextLayout::inkHeight() const
{
    PangoRectangle ink;
    pango_layout_get_extents(layout_, &ink, nullptr);
    return fromPango(ink.height);
}

void TextLayout::appendPath(cairo_t* cr, float originX, float originY) const
{
    for (const auto& line : lines_)
    {
        // Pango starts the outline at the current point, taken as the line's left end on its
        // baseline.
        cairo_move_to(cr, originX + line.x, originY + line.baseline);
        pango_cairo_layout_line_path(cr, line.line);
    }
}
} // namespace gmpi::directx
