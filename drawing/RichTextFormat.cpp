/*
 * Turns parsed markup into Pango attributes and lays the plain text out with them, borrowing font,
 * context, alignment and spacing from the base text format. createRichTextFormat parses and
 * builds, the constructor converts the runs once, and layout() then makes a fresh TextLayout for
 * each measurement. The base is kept alive by a counted reference, as its context and font are
 * used by every layout.
 */
#include "drawing/RichTextFormat.h"

#include "drawing/TextFormat.h"

#include <algorithm>

namespace gmpi::directx
{
namespace api = gmpi::drawing::api;

RichTextFormat::RichTextFormat(TextFormat* base, const StyledText& styled, float fontSize,
                               const std::string& codeFamily)
    : base_(base), text_(styled.text), attributes_(pango_attr_list_new())
{
    base_->addRef();
    const auto add = [this](PangoAttribute* attribute, const StyleRun& run)
    {
        // Pango ranges are byte offsets with an exclusive end: start 4 and length 3 cover bytes 4
        // to 6, so end_index is 7. The list takes ownership of the inserted attribute.
        attribute->start_index = static_cast<guint>(run.start);
        attribute->end_index = static_cast<guint>(run.start + run.length);
        pango_attr_list_insert(attributes_, attribute);
    };
    for (const auto& run : styled.runs)
    {
        if (run.length <= 0)
            continue;
        if (run.bold)
            add(pango_attr_weight_new(PANGO_WEIGHT_BOLD), run);
        if (run.italic)
            add(pango_attr_style_new(PANGO_STYLE_ITALIC), run);
        if (run.strikethrough)
            add(pango_attr_strikethrough_new(TRUE), run);
        if (run.code && !codeFamily.empty())
            add(pango_attr_family_new(codeFamily.c_str()), run);
        // run.size is a factor on fontSize: 1.5 at 12 gives 1.5 * 12 * 1024 = 18432 Pango units.
        // Zero or less keeps the base size.
        if (run.size > 0.0f)
            add(pango_attr_size_new_absolute(static_cast<int>(run.size * fontSize * PANGO_SCALE)), run);
    }
    // Needs base_, text_ and the finished attributes_, so it must follow the loop.
    firstBaseline_ = layout(100000.0f, 100000.0f)->firstBaseline();
    registerResource(static_cast<api::IRichTextFormat*>(this), ResourceKind::RichTextFormat, this);
}

RichTextFormat::~RichTextFormat()
{
    unregisterResource(static_cast<api::IRichTextFormat*>(this));
    pango_attr_list_unref(attributes_);
    base_->release();
}

int32_t RichTextFormat::queryInterface(const api::Guid* iid, void** returnInterface)
{
    return answer(iid, returnInterface, {&api::IRichTextFormat_iid});
}

std::unique_ptr<TextLayout> RichTextFormat::layout(float maxWidth, float maxHeight) const
{
    return std::make_unique<TextLayout>(base_->context(), text_, attributes_, base_->layoutParams(maxWidth, maxHeight));
}

int32_t RichTextFormat::getTextExtentU(gmpi::drawing::Size* returnSize)
{
    if (!returnSize)
        return gmpi::result::fail;
    const auto measured = layout(100000.0f, 100000.0f);
    returnSize->width = measured->width();
    returnSize->height = measured->height() - topOffset();
    return gmpi::result::ok;
}

int32_t createRichTextFormat(TextFormat* base, const std::string& markup, float fontSize, const std::string& codeFamily,
                             api::IRichTextFormat** returnFormat)
{
    if (!returnFormat)
        return gmpi::result::fail;
    *returnFormat = nullptr;
    // *returnFormat is already null here, so failure leaves no stale pointer.
    if (!base)
        return gmpi::result::fail;
    const StyledText styled = parseMarkup(markup);
    return handOut(new RichTextFormat(base, styled, fontSize, codeFamily), api::IRichTextFormat_iid, returnFormat);
}

RichTextFormat* ourRichTextFormat(api::IRichTextFormat* format)
{
    return findOurs<RichTextFormat>(format, ResourceKind::RichTextFormat);
}
} // namespace gmpi::directx
