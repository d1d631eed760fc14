/*
 * Shows the module picker inside a view: a text line with caret and selection, and the matching
 * modules below it. The state lives in ModulePickerModel; pointer, key and focus calls are handed
 * on to it, and render reads the result back. arrange has to come before render, which takes its
 * place and size from the model's bounds. Pickers are made by makePicker, which is registered
 * during static initialization.
 */
#include "views/ModulePicker.h"

#include "core/TextEncoding.h"
#include "editing/ModulePickerFactory.h"
#include "views/ComRef.h"
#include "views/ViewBase.h"
#include "views/ViewGeometry.h"

#include <algorithm>

namespace
{
namespace drawing = gmpi::drawing;
namespace api = gmpi::drawing::api;

constexpr drawing::Color background{0.0f, 0.0f, 0.0f, 0.75f};
constexpr drawing::Color selectionColour{1.0f, 1.0f, 1.0f, 0.3f};
constexpr drawing::Color white{1.0f, 1.0f, 1.0f, 1.0f};
constexpr drawing::Color hoveredRow{1.0f, 0.376262f, 0.0f, 1.0f}; // sRGB 255, 165, 0

WB2::ComRef<api::ITextFormat> makeTextFormat(api::IDeviceContext* context)
{
    WB2::ComRef<api::ITextFormat> format;
    api::IFactory* factory = nullptr; // factories are not counted
    if (context->getFactory(&factory) != 0 || !factory)
        return format;
    factory->createTextFormat("Arial", drawing::FontWeight::Normal, static_cast<int32_t>(drawing::FontStyle::Normal),
                              drawing::FontStretch::Normal, 12.0f, 0, format.put());
    return format;
}

drawing::Size extent(api::ITextFormat* format, const std::string& text)
{
    drawing::Size size{};
    format->getTextExtentU(text.c_str(), static_cast<int32_t>(text.size()), 100000.0f, &size);
    return size;
}

ModulePicker* makePicker(WB2::IPresentedView* view)
{
    // A view that is not a ViewBase, or a null one, gets no picker.
    auto* base = dynamic_cast<WB2::ViewBase*>(view);
    return base ? new ModulePicker(base) : nullptr;
}

// The comma expression makes the call and then yields true, so the registration is a side effect
// of initializing this constant.
[[maybe_unused]] const bool factoryInstalled = (setModulePickerFactory(&makePicker), true);
} // namespace

ModulePicker::ModulePicker(WB2::ViewBase* view) : WB2::ViewChild(nullptr, view), ModulePickerModel(view) {}

ModulePicker::~ModulePicker()
{
    releaseKeyRegistration();
}

void ModulePicker::setKeyRegistration(gmpi::api::IUnknown* registration)
{
    // Counted before the old one is released: if the same registration is set again, releasing
    // first could destroy it. Null just clears the member.
    if (registration)
        registration->addRef();
    releaseKeyRegistration();
    keyRegistration_ = registration;
}

void ModulePicker::releaseKeyRegistration()
{
    // The member is emptied before the release, so a call back into this object finds nothing to
    // release twice.
    if (keyRegistration_)
        std::exchange(keyRegistration_, nullptr)->release();
}

void ModulePicker::arrange(WB2::Rect finalRect)
{
    WB2::ViewChild::arrange(finalRect);
    // render reads the model's bounds, so the model needs the rectangle as well.
    ModulePickerModel::arrange({finalRect.left, finalRect.top, finalRect.right, finalRect.bottom});
}

int32_t ModulePicker::onPointerMove(WB2::Point point, int32_t)
{
    pointerMove({point.x, point.y});
    return -1;
}

int32_t ModulePicker::onPointerDown(WB2::Point point, int32_t)
{
    pointerDown({point.x, point.y});
    return -1;
}

int32_t ModulePicker::queryInterface(const gmpi::api::Guid* iid, void** returnInterface)
{
    if (!returnInterface)
        return gmpi::result::fail;
    *returnInterface = nullptr;
    // The cast below matters: with several base classes, the address of the callback part can
    // differ from that of the whole object.
    if (iid && (*iid == gmpi::api::IKeyListenerCallback_iid || *iid == gmpi::api::IUnknown_iid))
    {
        *returnInterface = static_cast<gmpi::api::IKeyListenerCallback*>(this);
        return gmpi::result::ok;
    }
    return gmpi::result::notSupported;
}

int32_t ModulePicker::onKey(int32_t keyCode, int32_t modifierFlags)
{
    onTextKey(keyCode, modifierFlags);
    return gmpi::result::ok;
}

int32_t ModulePicker::onKeyDown(int32_t keyCode)
{
    onControlKey(keyCode);
    return gmpi::result::ok;
}

void ModulePicker::onLostFocus()
{
    onFocusLost();
}

// Leaves one entry more than the text has characters: "ab" gives 0, the width of "a" and the width
// of "ab". Each prefix costs a text measurement, so render calls this only when the text differs
// from measuredText_ or no offsets exist yet.
void ModulePicker::measureCaretOffsets(api::ITextFormat* format)
{
    ++caretMeasurements_;
    measuredText_ = text();
    caretOffsets_.assign(1, 0.0f);
    for (std::size_t i = 1; i <= measuredText_.size(); ++i)
        caretOffsets_.push_back(extent(format, wideToUtf8(measuredText_.substr(0, i))).width);
}

void ModulePicker::render(api::IDeviceContext* context)
{
    if (!context)
        return;
    // Leaves before the transform is changed; once it is, each path has to reach the restore at
    // the end.
    const WB2::ComRef<api::ITextFormat> format = makeTextFormat(context);
    if (!format)
        return;
    const WB2::RectF& at = bounds();
    const float w = at.right - at.left;
    const float h = at.bottom - at.top;
    // Drawn in the picker's own coordinates: 0, 0 at its top left corner.
    drawing::Matrix3x2 saved;
    context->getTransform(&saved);
    const drawing::Matrix3x2 local = WB2::multiply(WB2::translation(at.left, at.top), saved);
    context->setTransform(&local);

    // Offsets are measured once per text change; a frame only reads them.
    if (text() != measuredText_ || caretOffsets_.empty())
        measureCaretOffsets(format.get());

    WB2::ComRef<api::ISolidColorBrush> brush;
    context->createSolidColorBrush(&background, nullptr, brush.put());
    if (brush)
    {
        const drawing::Rect all{0.0f, 0.0f, w, h};
        context->fillRectangle(&all, brush.get());

        const auto length = static_cast<int32_t>(text().size());
        if (selectionStart() != selectionEnd())
        {
            // Selection positions count wide characters, so the text is cut before it becomes
            // UTF-8, where one character can take several bytes. Clamping keeps a position past
            // the end within the text.
            auto prefix = [&](int32_t count)
            { return wideToUtf8(text().substr(0, static_cast<std::size_t>(std::clamp(count, 0, length)))); };
            const drawing::Size first = extent(format.get(), prefix(selectionStart()));
            const drawing::Size second = extent(format.get(), prefix(selectionEnd()));
            brush->setColor(&selectionColour);
            const drawing::Rect selected{first.width, 0.0f, second.width, first.height};
            context->fillRectangle(&selected, brush.get());
        }

        brush->setColor(&white);
        const std::string utf8 = wideToUtf8(text());
        context->drawTextU(utf8.c_str(), static_cast<uint32_t>(utf8.size()), format.get(), &all, brush.get(), 0);

        if (caretShown())
        {
            // Measured once and kept; 0 means not measured yet.
            if (caretHeight_ == 0.0f)
                caretHeight_ = extent(format.get(), "|").height;
            const auto last = static_cast<int32_t>(caretOffsets_.size()) - 1;
            // In "ab" a cursor of 5 uses entry 2. The offsets hold at least the leading 0, so last
            // is never negative.
            const float x = caretOffsets_[static_cast<std::size_t>(std::min(std::max(cursor(), 0), last))];
            context->drawLine({x, 0.0f}, {x, caretHeight_}, brush.get(), 1.0f, nullptr);
        }
    }

    // The rows have their own format and brush, so they still appear when the text line's brush
    // could not be made.
    const WB2::ComRef<api::ITextFormat> rowFormat = makeTextFormat(context);
    WB2::ComRef<api::ISolidColorBrush> rowBrush;
    if (rowFormat)
        context->createSolidColorBrush(&white, nullptr, rowBrush.put());
    if (rowBrush)
    {
        const auto& rows = matches();
        for (std::size_t i = 0; i < rows.size(); ++i)
        {
            // The text line takes the first rowHeight, so row 0 spans one to two row heights. With
            // h at 3.5 row heights, rows 0 and 1 are drawn and the loop ends, as row 2 would reach
            // down to 4.
            const float top = rowHeight + rowHeight * static_cast<float>(i);
            const float bottom = top + rowHeight;
            const drawing::Rect row{0.0f, top, w, bottom};
            if (static_cast<int32_t>(i) == hovered())
            {
                rowBrush->setColor(&hoveredRow);
                context->fillRectangle(&row, rowBrush.get());
                // Back to white for this row's name and the rows after it.
                rowBrush->setColor(&white);
            }
            context->drawTextU(rows[i].name.c_str(), static_cast<uint32_t>(rows[i].name.size()), rowFormat.get(), &row,
                               rowBrush.get(), 0);
            // Only rows that fit whole are drawn; the first always is.
            if (h < bottom + rowHeight)
                break;
        }
    }
    // Gives the caller its transform back, or later drawing would be shifted by the picker's
    // position.
    context->setTransform(&saved);
}
