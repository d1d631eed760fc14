/*
 * Follows the pointer over a box's pins and, once it rests, marks one pin and shows its value.
 * pointerAt stores a changed hit as pending and restarts a countdown, tick counts down, and settle
 * makes the pending hit the current one. Label and scope belong to currentHit_, while their
 * contents arrive separately through setStatusText, addCpuSamples and setGuiPinValue. The
 * presenter is handed in by each call that needs it and may be null.
 */
#include "views/PinProbe.h"

#include "core/Datatypes.h"

namespace WB2
{
namespace drawing = gmpi::drawing;

PinProbe::PinProbe(std::function<void(const drawing::Rect&)> invalidate, std::function<drawing::Rect()> clipArea)
    : invalidate_(std::move(invalidate)), clipArea_(std::move(clipArea))
{
}

void PinProbe::pointerAt(const PinHit& hit, bool captured)
{
    if (captured)
        return;
    // Restarted by every move, even over the same pin, so only a resting pointer settles.
    settleCount_ = 2;
    if (hit.pin != pendingHit_.pin || hit.nearOnly != pendingHit_.nearOnly)
    {
        pendingHit_ = hit;
        if (invalidate_ && clipArea_)
            invalidate_(clipArea_());
    }
}

void PinProbe::setHover(bool hovered, IPresenter* presenter, int32_t handle)
{
    if (hovered)
    {
        settleCount_ = 2;
        return;
    }
    // The pending hit goes too, or a later tick would settle on a pin the pointer has left. The
    // mark is taken back before currentHit_ is cleared because that call needs the old pin.
    pendingHit_ = PinHit();
    if (currentHit_.pin == -1)
        return;
    if (presenter)
        presenter->HighlightPin(handle, currentHit_.pin, -9);
    if (invalidate_ && clipArea_)
        invalidate_(clipArea_());
    currentHit_ = PinHit();
    samplesMode_ = false;
    statusText_.clear();
    if (presenter)
        presenter->SetInspectedPin(handle, -1);
}

void PinProbe::tick(IPresenter* presenter, int32_t handle, const std::vector<StructPin>& pins)
{
    const int32_t before = settleCount_;
    // Counts on below zero until the pointer moves again; never wraps.
    if (settleCount_ > -1)
        --settleCount_;
    // From 2, three ticks see 2, 1 and 0; the third settles and leaves -1, where the count stays,
    // so one rest settles once.
    if (before == 0)
        settle(presenter, handle, pins);
}

void PinProbe::settle(IPresenter* presenter, int32_t handle, const std::vector<StructPin>& pins)
{
    if (currentHit_.samePin(pendingHit_))
        return;
    if (currentHit_.pin >= 0)
    {
        if (presenter)
            presenter->HighlightPin(handle, currentHit_.pin, -9);
        if (invalidate_ && clipArea_)
            invalidate_(clipArea_());
    }
    if (pendingHit_.pin >= 0 && presenter)
        presenter->HighlightPin(handle, pendingHit_.pin, 8);
    // Has to come before guiValueText, which finds the datatype through currentHit_.
    currentHit_ = pendingHit_;
    samplesMode_ = false;
    statusText_.clear();
    sampleRing_.fill(-99.0f);
    // Inspection is asked for only when a pin without a GUI ordinal is hit on its name; a GUI
    // pin's text comes from the cache instead.
    int32_t inspect = currentHit_.nearOnly ? -1 : currentHit_.pin;
    if (currentHit_.guiOrdinal >= 0 && !currentHit_.nearOnly)
    {
        statusText_ = guiValueText(currentHit_.id, pins);
        inspect = -1;
    }
    if (presenter)
        presenter->SetInspectedPin(handle, inspect);
    if (invalidate_ && clipArea_)
        invalidate_(clipArea_());
}

void PinProbe::highlightHoveredPin(IPresenter* presenter, int32_t handle) const
{
    if (presenter && currentHit_.pin >= 0 && !currentHit_.nearOnly)
        presenter->HighlightPin(handle, currentHit_.pin, 4);
}

std::string PinProbe::guiValueText(int32_t pinId, const std::vector<StructPin>& pins) const
{
    const auto found = guiPinValues_.find(pinId);
    const std::string empty;
    const std::string& bytes = found != guiPinValues_.end() ? found->second : empty;
    int datatype = 0;
    if (currentHit_.pin >= 0 && currentHit_.pin < static_cast<int32_t>(pins.size()))
        datatype = pins[static_cast<std::size_t>(currentHit_.pin)].datatype;
    return rawValueToDisplayText(bytes, datatype);
}

drawing::Rect PinProbe::probeRect(const std::vector<StructPin>& pins, float boxWidth) const
{
    const int32_t k = visibleOrdinal(pins, currentHit_.pin);
    if (k < 0)
        return {};
    // Rows are 12 high and the first is centred at 6. Row 2 has y = 30, so a label spans 22.8 to
    // 37.2 and a scope 18 to 42, each 14 clear of the box's side.
    const float y = 6.0f + 12.0f * static_cast<float>(k);
    const float h = samplesMode_ ? 12.0f : 7.2f;
    const bool output = pins[static_cast<std::size_t>(currentHit_.pin)].direction == 1;
    const float x0 = output ? boxWidth + 14.0f : -62.0f;
    return {x0, y - h, x0 + 48.0f, y + h};
}

void PinProbe::setStatusText(const std::string& text, const std::vector<StructPin>& pins, float boxWidth)
{
    statusText_ = text;
    // Runs before samplesMode_ is cleared, so probeRect still gives the taller area when a scope
    // is being replaced by text.
    if (currentHit_.pin >= 0 && (samplesMode_ || !text.empty()) && invalidate_)
        invalidate_(probeRect(pins, boxWidth));
    samplesMode_ = false;
}

void PinProbe::addCpuSamples(std::unique_ptr<std::vector<float>> samples, const std::vector<StructPin>& pins,
                             float boxWidth)
{
    if (!samples || samples->size() < 2)
        return;
    sampleRing_[static_cast<std::size_t>(ringPos_)] = (*samples)[0];
    sampleRing_[static_cast<std::size_t>(ringPos_) + 1] = (*samples)[1];
    // The position stays even: at 510 the pair fills 510 and 511 and the position returns to 0, so
    // the + 1 above never leaves the ring.
    ringPos_ = (ringPos_ + 2) % static_cast<int32_t>(ringSize);
    samples.reset();
    if (invalidate_)
        invalidate_(probeRect(pins, boxWidth));
    samplesMode_ = true;
}

void PinProbe::setGuiPinValue(int32_t pinId, const void* data, int32_t size, const std::vector<StructPin>& pins,
                              float boxWidth)
{
    std::string& stored = guiPinValues_[pinId];
    // Stored for any pin, probed or not, so settle can show it at once. The explicit length keeps
    // zero bytes inside the value; null data or a size of 0 or less stores no bytes.
    stored.assign(size > 0 && data ? static_cast<const char*>(data) : "",
                  size > 0 && data ? static_cast<std::size_t>(size) : 0);
    if (currentHit_.guiOrdinal >= 0 && !currentHit_.nearOnly && pinId == currentHit_.id)
    {
        statusText_ = rawValueToDisplayText(stored, pins.empty() || currentHit_.pin < 0 ||
                                                            currentHit_.pin >= static_cast<int32_t>(pins.size())
                                                        ? 0
                                                        : pins[static_cast<std::size_t>(currentHit_.pin)].datatype);
        if (invalidate_)
            invalidate_(probeRect(pins, boxWidth));
    }
}
} // namespace WB2
