#pragma once
// The module picker without its drawing: the type-to-search box a view places
// over itself. It keeps the catalogue taken at arrange, the typed text with its
// caret and selection, the matches of the text, the row under the pointer and
// the caret's blink; a click on a row inserts that item through the view's
// presenter. The view child that draws it (ModulePicker) is made by the views
// through the factory of ModulePickerFactory.h. Main thread only.

#include "core/TimerService.h"
#include "document/DocTypes.h"
#include "editing/IPresentedView.h"
#include "moduledb/ModuleCatalogue.h"

#include <cstdint>
#include <string>
#include <vector>

class ModulePickerModel : public gmpi::TimerClient
{
public:
    struct Match
    {
        std::wstring typeId;
        std::string name; // UTF-8
    };

    static constexpr float rowHeight = 12.0f;
    static constexpr int blinkPeriodMs = 62;
    // Key modifier bit: extend the selection.
    static constexpr int32_t extendSelection = 0x10000;

    // The view owns the picker and outlives it.
    explicit ModulePickerModel(WB2::IPresentedView* view);
    ~ModulePickerModel() override;
    ModulePickerModel(const ModulePickerModel&) = delete;
    ModulePickerModel& operator=(const ModulePickerModel&) = delete;

    // Stores the bounds (view coordinates). Until the view registers the picker
    // for keys it also takes the catalogue afresh, lists everything and starts the blink.
    void arrange(const WB2::RectF& bounds);
    // The row under the point becomes the hovered one; nothing is redrawn.
    void pointerMove(DocPointF point);
    // On a hovered row: closes the picker (which deletes it) and inserts the
    // row's item at the point. Elsewhere nothing happens.
    void pointerDown(DocPointF point);

    // A key of the text: edits text, caret and selection; a change restarts the
    // blink, filters again and redraws. Codes that are no Unicode scalar value change nothing.
    void onTextKey(int32_t keyCode, int32_t modifierFlags);
    // Escape, Tab and Return close the picker (which deletes it).
    void onControlKey(int32_t keyCode);
    // Gives up the key registration and closes the picker (which deletes it).
    void onFocusLost();

    // Blink tick: the caret shows and hides with bit 3 of the counter.
    bool onTimer() override;

    // The matching row for a vertical position: -1 above the list, the last row below it.
    int32_t rowAt(float y) const;
    // The matches for the lower-cased text, in catalogue order; the same filter twice does nothing.
    void filter(const std::wstring& text);

    const WB2::RectF& bounds() const { return bounds_; }
    const std::wstring& text() const { return text_; }
    int32_t cursor() const { return cursor_; }
    int32_t selectionStart() const { return selectionStart_; }
    int32_t selectionEnd() const { return selectionEnd_; }
    const std::vector<Match>& matches() const { return matches_; }
    int32_t hovered() const { return hovered_; }
    int32_t blinkCounter() const { return blinkCounter_; }
    bool caretShown() const { return (blinkCounter_ & 8) == 0; }
    WB2::IPresentedView* view() const { return view_; }

protected:
    // The keyboard registration the view obtained for the picker (the views' child holds it).
    virtual bool hasKeyRegistration() const { return false; }
    virtual void releaseKeyRegistration() {}

private:
    bool editText(int32_t keyCode, int32_t modifierFlags);
    void eraseSelection();

    WB2::IPresentedView* view_;
    WB2::RectF bounds_;
    int32_t blinkCounter_ = 0;
    std::wstring text_;
    int32_t cursor_ = 0;
    int32_t selectionStart_ = 0;
    int32_t selectionEnd_ = 0;
    ModuleCatalogue catalogue_;
    std::vector<Match> matches_;
    std::wstring lastFilter_ = L"none";
    int32_t hovered_ = -1;
};
