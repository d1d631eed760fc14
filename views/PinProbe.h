#pragma once
// The pin probe of a structure-view box: while the pointer rests on a pin's
// name the pin is marked in the document and its value is shown beside it (a
// GUI pin's cached value at once; a DSP pin's text or samples as the document
// sends them); resting only near a dot marks the pin without a label. The
// box owns one and drives it from its pointer moves, hover and timer ticks.

#include "editing/IPresenter.h"
#include "interfaces/DrawingTypes.h"
#include "views/StructPins.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace WB2
{
class PinProbe
{
public:
    static constexpr std::size_t ringSize = 512;

    // `invalidate` repaints a rectangle in box coordinates; `clipArea` is the
    // box's whole drawing rectangle in the same coordinates.
    PinProbe(std::function<void(const gmpi::drawing::Rect&)> invalidate, std::function<gmpi::drawing::Rect()> clipArea);

    // The pin under the pointer, unless the box captures the pointer.
    void pointerAt(const PinHit& hit, bool captured);
    // The pointer entered (true) or left the box.
    void setHover(bool hovered, IPresenter* presenter, int32_t handle);
    // One timer tick; the third after the pointer stopped settles the probe.
    void tick(IPresenter* presenter, int32_t handle, const std::vector<StructPin>& pins);
    // A press released without movement: the probed pin's wires are marked.
    void highlightHoveredPin(IPresenter* presenter, int32_t handle) const;

    void setStatusText(const std::string& text, const std::vector<StructPin>& pins, float boxWidth);
    // Vectors of fewer than two samples are let go unread.
    void addCpuSamples(std::unique_ptr<std::vector<float>> samples, const std::vector<StructPin>& pins, float boxWidth);
    // A GUI pin's value arrived (by pin id).
    void setGuiPinValue(int32_t pinId, const void* data, int32_t size, const std::vector<StructPin>& pins,
                        float boxWidth);

    // Where the label or scope is drawn, in box coordinates; empty without a visible probed row.
    gmpi::drawing::Rect probeRect(const std::vector<StructPin>& pins, float boxWidth) const;
    // A label or a scope is shown.
    bool showing() const { return currentHit_.pin >= 0 && (samplesMode_ || !statusText_.empty()); }

    const PinHit& pendingHit() const { return pendingHit_; }
    const PinHit& currentHit() const { return currentHit_; }
    bool samplesMode() const { return samplesMode_; }
    const std::string& statusText() const { return statusText_; }
    const std::array<float, ringSize>& sampleRing() const { return sampleRing_; }
    int32_t ringPosition() const { return ringPos_; }

private:
    void settle(IPresenter* presenter, int32_t handle, const std::vector<StructPin>& pins);
    std::string guiValueText(int32_t pinId, const std::vector<StructPin>& pins) const;

    std::function<void(const gmpi::drawing::Rect&)> invalidate_;
    std::function<gmpi::drawing::Rect()> clipArea_;
    PinHit pendingHit_;
    PinHit currentHit_;
    bool samplesMode_ = false;
    std::string statusText_;
    std::array<float, ringSize> sampleRing_{};
    int32_t ringPos_ = 0;
    int32_t settleCount_ = 2;
    std::map<int32_t, std::string> guiPinValues_;
};
} // namespace WB2
