/*
 * Runs a searchable module list: arrange loads the catalogue and starts the blink timer, text keys
 * edit the search text and rebuild matches_, and pointer moves set the hovered row that a press
 * then inserts. Rows are indexes into matches_. Closing through the view deletes this object, so
 * no member may be used after that call.
 */
#include "editing/ModulePickerModel.h"

#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "editing/IPresenter.h"
#include "platform/FloatToInt.h"

#include <algorithm>

namespace
{
constexpr int32_t keyBackspace = 8;
constexpr int32_t keyTab = 9;
constexpr int32_t keyReturn = 13;
constexpr int32_t keyEscape = 27;
constexpr int32_t keyLeft = 37;
constexpr int32_t keyRight = 39;
constexpr int32_t keyDelete = 46;

// Surrogate halves, 0xD800 to 0xDFFF, are refused because they are not characters on their own.
bool isScalarValue(int32_t code)
{
    return code >= 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}
} // namespace

ModulePickerModel::ModulePickerModel(WB2::IPresentedView* view) : view_(view) {}

ModulePickerModel::~ModulePickerModel()
{
    // Keeps a later tick from reaching a destroyed picker.
    stopTimer();
}

void ModulePickerModel::arrange(const WB2::RectF& bounds)
{
    bounds_ = bounds;
    // Once keys are registered, a new layout only moves the bounds; the catalogue and the matches
    // stay.
    if (hasKeyRegistration())
        return;
    catalogue_ = buildModuleCatalogue();
    // Matches of an older catalogue would name what may be gone.
    lastFilter_ = L"none";
    filter(L"");
    startTimer(blinkPeriodMs);
}

void ModulePickerModel::filter(const std::wstring& text)
{
    const std::wstring lowered = toLower(text);
    if (lowered == lastFilter_)
        return;
    lastFilter_ = lowered;
    matches_.clear();
    for (const auto& [key, entry] : catalogue_)
    {
        // The lowered text is sought anywhere in the map key, not in the displayed name, and
        // matches keep the catalogue's order.
        if (lowered.empty() || key.find(lowered) != std::wstring::npos)
            matches_.push_back({entry.id, wideToUtf8(entry.name)});
    }
}

int32_t ModulePickerModel::rowAt(float y) const
{
    // With 12 units a row, d = 30 gives -2.5, truncated to -2, and ~(-2) is row 1. The first 12
    // units give -1, which is no row.
    const float d = y - bounds_.top;
    // ~trunc(-d / 12): floor(d / 12) - 1 below the top, negative above it.
    const int32_t row = ~wb::platform::truncateToInt(d * (-1.0f / rowHeight));
    const auto last = static_cast<int32_t>(matches_.size()) - 1;
    // Below the list the last row is returned; with no matches last is -1, so the result is -1
    // too.
    return row > last ? last : std::max(row, -1);
}

void ModulePickerModel::pointerMove(DocPointF point)
{
    hovered_ = rowAt(point.y);
}

void ModulePickerModel::pointerDown(DocPointF point)
{
    // Filtering does not reset hovered_, so after the list has shrunk it can point past the end.
    if (hovered_ < 0 || hovered_ >= static_cast<int32_t>(matches_.size()))
        return;
    // Closing deletes this picker: everything the insertion needs is copied first.
    const std::wstring typeId = matches_[static_cast<std::size_t>(hovered_)].typeId;
    const DocPointF at = point;
    WB2::IPresentedView* view = view_;
    WB2::IPresenter* presenter = view->viewPresenter();
    view->closeModulePicker();
    if (presenter)
        presenter->AddModule(typeId, at);
}

void ModulePickerModel::onTextKey(int32_t keyCode, int32_t modifierFlags)
{
    if (!editText(keyCode, modifierFlags))
        return;
    blinkCounter_ = 0;
    filter(text_);
    view_->invalidateViewRect(bounds_);
}

void ModulePickerModel::eraseSelection()
{
    // Needs start <= end; a reversed pair would turn into a huge length.
    text_.erase(static_cast<std::size_t>(selectionStart_), static_cast<std::size_t>(selectionEnd_ - selectionStart_));
    cursor_ = selectionEnd_ = selectionStart_;
}

// True when text, cursor or a selection mark changed. Typing and erasing
// collapse both marks to the cursor, so 0 <= start <= end <= length holds
// after every key.
bool ModulePickerModel::editText(int32_t keyCode, int32_t modifierFlags)
{
    const auto length = static_cast<int32_t>(text_.size());
    const int32_t before[] = {cursor_, selectionStart_, selectionEnd_};
    const std::wstring oldText = text_;
    switch (keyCode)
    {
    case keyBackspace:
        if (selectionStart_ != selectionEnd_)
            eraseSelection();
        else if (cursor_ > 0)
        {
            text_.erase(static_cast<std::size_t>(cursor_ - 1), 1);
            cursor_ = selectionStart_ = selectionEnd_ = cursor_ - 1;
        }
        break;
    case keyLeft:
    {
        const int32_t p = std::max(cursor_ - 1, 0);
        // Shift moves only the start mark: from cursor 3 with both marks at 3, the selection
        // becomes 2 to 3.
        cursor_ = selectionStart_ = p;
        if (!(modifierFlags & extendSelection))
            selectionEnd_ = p;
        break;
    }
    case keyRight:
    {
        const int32_t p = std::min(length, cursor_ + 1);
        cursor_ = selectionEnd_ = p;
        if (!(modifierFlags & extendSelection))
            selectionStart_ = p;
        break;
    }
    case keyDelete:
        if (selectionStart_ != selectionEnd_)
            eraseSelection();
        else if (cursor_ < length)
        {
            text_.erase(static_cast<std::size_t>(cursor_), 1);
            selectionStart_ = selectionEnd_ = cursor_;
        }
        break;
    default:
        if (keyCode < 32 || !isScalarValue(keyCode))
            return false;
        text_.insert(static_cast<std::size_t>(cursor_), 1, static_cast<wchar_t>(keyCode));
        cursor_ = selectionStart_ = selectionEnd_ = cursor_ + 1;
        break;
    }
    // Compares with the state on entry, so a key without effect, such as Left at position 0,
    // causes no refilter or redraw.
    return text_ != oldText || before[0] != cursor_ || before[1] != selectionStart_ || before[2] != selectionEnd_;
}

void ModulePickerModel::onControlKey(int32_t keyCode)
{
    if (keyCode == keyEscape || keyCode == keyTab || keyCode == keyReturn)
        view_->closeModulePicker();
}

void ModulePickerModel::onFocusLost()
{
    // Must come before closing, which deletes this object.
    releaseKeyRegistration();
    view_->closeModulePicker();
}

bool ModulePickerModel::onTimer()
{
    const int32_t previous = blinkCounter_;
    blinkCounter_ = static_cast<int32_t>(static_cast<uint32_t>(blinkCounter_) + 1u); // wraps, years from now
    // Bit 3 flips once in eight ticks, as from 7 to 8 or 15 to 16, so only those ticks redraw.
    if ((previous ^ blinkCounter_) & 8)
        view_->invalidateViewRect(bounds_);
    return true;
}
