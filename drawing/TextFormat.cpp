/*
 * Keeps a font with its alignment, wrapping and spacing settings, and measures text by building a
 * TextLayout on demand. The setters check and store values; layoutParams copies them into each new
 * layout, so a change affects later layouts and not those already made. Text heights are reported
 * less topAdjustment_, the extra space that the constructor measures once for the font.
 */
#include "drawing/TextFormat.h"

#include "drawing/Factory.h"

#include <cmath>

namespace gmpi::directx
{
namespace api = gmpi::drawing::api;

TextFormat::TextFormat(Factory_base* factory, PangoContext* context, PangoFontDescription* font)
    : factory_(factory), context_(static_cast<PangoContext*>(g_object_ref(context))), font_(font)
{
    const gmpi::drawing::FontMetrics metrics = factory_->fontMetrics(font_);
    // The settings still have their defaults here, so this is the font's natural height for one
    // line. With a height of 16, ascent 11 and descent 3, topAdjustment_ is 2.
    const TextLayout one(context_, "A", nullptr, layoutParams(100000.0f, 100000.0f));
    topAdjustment_ = one.height() - (metrics.ascent + metrics.descent);
    ascent_ = metrics.ascent;
    registerResource(static_cast<api::ITextFormat*>(this), ResourceKind::TextFormat, this);
}

TextFormat::~TextFormat()
{
    unregisterResource(static_cast<api::ITextFormat*>(this));
    pango_font_description_free(font_);
    g_object_unref(context_);
}

int32_t TextFormat::queryInterface(const api::Guid* iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&api::ITextFormat_iid});
}

int32_t TextFormat::setTextAlignment(int32_t textAlignment)
{
    if (textAlignment < 0 || textAlignment > 3)
        return gmpi::result::fail;
    textAlignment_ = textAlignment;
    return gmpi::result::ok;
}

int32_t TextFormat::setParagraphAlignment(int32_t paragraphAlignment)
{
    if (paragraphAlignment < 0 || paragraphAlignment > 2)
        return gmpi::result::fail;
    paragraphAlignment_ = paragraphAlignment;
    return gmpi::result::ok;
}

int32_t TextFormat::setWordWrapping(int32_t wordWrapping)
{
    if (wordWrapping < 0 || wordWrapping > 1)
        return gmpi::result::fail;
    wordWrapping_ = wordWrapping;
    return gmpi::result::ok;
}

int32_t TextFormat::setLineSpacing(float lineSpacing, float baseline)
{
    if (!std::isfinite(lineSpacing) || !std::isfinite(baseline))
        return gmpi::result::fail;
    // The sign selects the mode: 18 with baseline 14 puts lines exactly 18 apart, while a negative
    // value returns to Pango's natural spacing. Zero counts as uniform.
    uniformSpacing_ = lineSpacing >= 0.0f;
    lineSpacing_ = std::fabs(lineSpacing);
    baseline_ = baseline;
    return gmpi::result::ok;
}

TextLayoutParams TextFormat::layoutParams(float maxWidth, float maxHeight) const
{
    TextLayoutParams params;
    // Borrowed, not copied: the format must outlive the use of these params.
    params.font = font_;
    params.textAlignment = textAlignment_;
    params.paragraphAlignment = paragraphAlignment_;
    params.wordWrapping = wordWrapping_;
    params.uniformSpacing = uniformSpacing_;
    params.lineSpacing = lineSpacing_;
    params.baseline = baseline_;
    params.maxWidth = maxWidth;
    params.maxHeight = maxHeight;
    return params;
}

std::unique_ptr<TextLayout> TextFormat::layout(const std::string& validText, float maxWidth, float maxHeight) const
{
    return std::make_unique<TextLayout>(context_, validText, nullptr, layoutParams(maxWidth, maxHeight));
}

int32_t TextFormat::getTextExtentU(const char* utf8String, int32_t stringLength, float maxWidth,
                                   gmpi::drawing::Size* returnSize)
{
    if (!returnSize)
        return gmpi::result::fail;
    // A negative length is treated as empty text rather than wrapping to a huge size_t.
    const std::string text = validUtf8(utf8String, stringLength > 0 ? static_cast<std::size_t>(stringLength) : 0);
    const auto measured = layout(text, maxWidth, 100000.0f);
    returnSize->width = measured->width();
    // The adjustment comes off once per block, not per line.
    returnSize->height = measured->height() - topAdjustment_;
    return gmpi::result::ok;
}

int32_t TextFormat::getFontMetrics(gmpi::drawing::FontMetrics* returnFontMetrics)
{
    if (!returnFontMetrics)
        return gmpi::result::fail;
    *returnFontMetrics = factory_->fontMetrics(font_);
    return gmpi::result::ok;
}

TextFormat* ourTextFormat(api::ITextFormat* format)
{
    return findOurs<TextFormat>(format, ResourceKind::TextFormat);
}

float baselineSnapShift(float baseline)
{
    // Baseline 10.3 gives e = 20.1, floor 20 and a shift of 0.2, to 10.5; 10.2 gives 19.9, 19 and
    // -0.2, to 10.0.
    const float e = 2.0f * baseline - 0.5f;
    float snapped = std::floor(e);
    // Written as a negated comparison so that NaN takes this branch too.
    if (!(std::fabs(snapped) < 2147483648.0f))
        snapped = e; // does not fit a 32-bit integer: used unrounded
    return snapped * 0.5f - baseline + 0.5f;
}
} // namespace gmpi::directx
