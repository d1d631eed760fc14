#pragma once
// Rich text: markup parsed into plain text and style runs, laid out with the
// base text format's font and Pango attributes for the runs.

#include "drawing/DrawingObject.h"
#include "drawing/MarkupParser.h"
#include "drawing/TextLayout.h"

#include <memory>
#include <string>

namespace gmpi::directx
{
class TextFormat;

class RichTextFormat final : public RefCounted<gmpi::drawing::api::IRichTextFormat>
{
public:
    // codeFamily: the monospaced family that code runs use.
    RichTextFormat(TextFormat* base, const StyledText& styled, float fontSize, const std::string& codeFamily);
    ~RichTextFormat() override;

    int32_t queryInterface(const gmpi::api::Guid* iid, void** returnInterface) override;
    int32_t getTextExtentU(gmpi::drawing::Size* returnSize) override;

    float topOffset() const { return 0.0f; }
    // Baseline of the first line, measured in a 100000 x 100000 box.
    float firstBaseline() const { return firstBaseline_; }
    std::unique_ptr<TextLayout> layout(float maxWidth, float maxHeight) const;

private:
    TextFormat* base_; // holds a reference
    std::string text_;
    PangoAttrList* attributes_;
    float firstBaseline_ = 0.0f;
};

// Markup must be valid UTF-8.
int32_t createRichTextFormat(TextFormat* base, const std::string& markup, float fontSize, const std::string& codeFamily,
                             gmpi::drawing::api::IRichTextFormat** returnFormat);

RichTextFormat* ourRichTextFormat(gmpi::drawing::api::IRichTextFormat* format);
} // namespace gmpi::directx
