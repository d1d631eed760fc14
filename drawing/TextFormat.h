#pragma once
// Text formats: a font at an absolute size in DIPs with alignment, wrapping
// and line spacing, measured and drawn through TextLayout.

#include "drawing/DrawingObject.h"
#include "drawing/TextLayout.h"

#include <memory>
#include <string>

namespace gmpi::directx
{
class Factory_base;

class TextFormat final : public RefCounted<gmpi::drawing::api::ITextFormat>
{
public:
    // Takes over the font description.
    TextFormat(Factory_base* factory, PangoContext* context, PangoFontDescription* font);
    ~TextFormat() override;

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t setTextAlignment(int32_t textAlignment) override;
    int32_t setParagraphAlignment(int32_t paragraphAlignment) override;
    int32_t setWordWrapping(int32_t wordWrapping) override;
    int32_t getTextExtentU(const char* utf8String, int32_t stringLength, float maxWidth,
                           gmpi::drawing::Size* returnSize) override;
    int32_t getFontMetrics(gmpi::drawing::FontMetrics* returnFontMetrics) override;
    int32_t setLineSpacing(float lineSpacing, float baseline) override;

    // The space above the ascent in a line of this font: one line's height minus ascent + descent.
    float topAdjustment() const { return topAdjustment_; }
    float ascent() const { return ascent_; }
    PangoContext* context() const { return context_; }
    const PangoFontDescription* font() const { return font_; }
    TextLayoutParams layoutParams(float maxWidth, float maxHeight) const;
    std::unique_ptr<TextLayout> layout(const std::string& validText, float maxWidth, float maxHeight) const;

private:
    Factory_base* factory_;
    PangoContext* context_; // holds a reference
    PangoFontDescription* font_;
    int32_t textAlignment_ = 0;
    int32_t paragraphAlignment_ = 0;
    int32_t wordWrapping_ = 0;
    bool uniformSpacing_ = false;
    float lineSpacing_ = 0.0f;
    float baseline_ = 0.0f;
    float topAdjustment_ = 0.0f;
    float ascent_ = 0.0f;
};

TextFormat* ourTextFormat(gmpi::drawing::api::ITextFormat* format);

// The drawing interface snaps a text's baseline to the nearest multiple of half
// a DIP (a value exactly halfway moves up). B is the baseline before snapping;
// the answer is how far the layout box moves.
float baselineSnapShift(float baseline);
} // namespace gmpi::directx
