/*
 * Checks the probe that inspects a pin under the pointer in a structure view. A hit test result
 * goes in through pointerAt, repeated ticks let it settle, and then the probe marks the wire and
 * may ask the document to watch the pin. Text, samples or cached GUI values then supply what is
 * shown. The fixture links a real document, presenter and probe, so effects are read from the wire
 * and the filter.
 */
#include "views/PinProbe.h"
#include "core/PinDatatype.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "editing/EditingTestSupport.h"
#include "editing/MfcDocPresenter.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstring>

using namespace WB2;
using edittest::EditingFixture;

namespace
{
// 60 wide, the same width that is passed to the probe as 60.0f; hit points are absolute, label
// rectangles relative to the box.
const gmpi::drawing::Rect box{100, 100, 160, 136};

// An oscillator wired into a filter's "Signal In", the filter's rows, and a
// probe that counts its repaints.
struct ProbeFixture
{
    // Declared first because the modules and the presenter below are initialised from it.
    EditingFixture fx;
    CUG* osc = fx.add(edittest::oscillatorType());
    CUG* filter = fx.add(edittest::filterType());
    MfcDocPresenter presenter{fx.master(), viewtype::structure};
    std::vector<StructPin> pins = buildStructPins(edittest::filterType(), L"Test Filter", Json::Value());
    int repaints = 0;
    // The repaint callback holds this, so the fixture must stay where it was constructed.
    PinProbe probe{[this](const gmpi::drawing::Rect&) { ++repaints; }, [] { return gmpi::drawing::Rect{}; }};
    CLine2* wire = nullptr;

    ProbeFixture()
    {
        EXPECT_TRUE(presenter.AddConnector(osc->GetHandle(), 1, filter->GetHandle(), 0, false));
        const auto wires = edittest::wiresOf(fx.master());
        // EXPECT and not ASSERT, which cannot return from a constructor; the empty check below
        // then leaves wire null instead of reading a missing element.
        EXPECT_EQ(wires.size(), 1u);
        wire = wires.empty() ? nullptr : wires.front();
    }
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            probe.tick(&presenter, filter->GetHandle(), pins);
    }
};
} // namespace

TEST(PinProbe, ADspPinNameIsProbedOnTheThirdTickAndLeavingEndsIt)
{
    ProbeFixture f;
    const int32_t h = f.filter->GetHandle();
    const PinHit onName = structPinHitTest(f.pins, box, {125, 105});
    ASSERT_EQ(onName.pin, 0);
    ASSERT_FALSE(onName.nearOnly);

    f.probe.setHover(true, &f.presenter, h);
    f.probe.pointerAt(onName, false);
    // One tick short of settling: neither the wire nor the filter may show anything yet.
    f.ticks(2);
    EXPECT_EQ(f.wire->GetHighlightFlags(), 0);
    EXPECT_EQ(f.filter->GetInspectedPin(), -1);
    f.ticks(1);
    // Masked, so just the probe's bit 8 is tested here; before and after probing the flags must be
    // zero as a whole.
    EXPECT_EQ(f.wire->GetHighlightFlags() & 8, 8);
    EXPECT_EQ(f.filter->GetInspectedPin(), 0);
    EXPECT_FALSE(f.probe.showing()); // no label until text arrives
    // The ring holds -99 throughout until samples arrive.
    for (float v : f.probe.sampleRing())
        ASSERT_EQ(v, -99.0f);

    // Further ticks settle nothing new.
    const int repaints = f.repaints;
    f.ticks(5);
    EXPECT_EQ(f.repaints, repaints);

    f.probe.setStatusText("0.5", f.pins, 60.0f);
    EXPECT_TRUE(f.probe.showing());
    const gmpi::drawing::Rect label = f.probe.probeRect(f.pins, 60.0f);
    EXPECT_FLOAT_EQ(label.left, -62.0f); // an input: left of the box
    EXPECT_FLOAT_EQ(label.top, 6.0f - 7.2f);

    // Ending the hover undoes all of it: the wire's mark, the watched pin, the current hit and the
    // text.
    f.probe.setHover(false, &f.presenter, h);
    EXPECT_EQ(f.wire->GetHighlightFlags(), 0);
    EXPECT_EQ(f.filter->GetInspectedPin(), -1);
    EXPECT_EQ(f.probe.currentHit().pin, -1);
    EXPECT_TRUE(f.probe.statusText().empty());
}

TEST(PinProbe, NearADotMarksThePinWithoutWatchingIt)
{
    ProbeFixture f;
    const int32_t h = f.filter->GetHandle();
    // 8 units left of the box edge, by the dot and not on the name.
    const PinHit nearDot = structPinHitTest(f.pins, box, {92, 105.5f});
    ASSERT_EQ(nearDot.pin, 0);
    ASSERT_TRUE(nearDot.nearOnly);
    f.probe.setHover(true, &f.presenter, h);
    f.probe.pointerAt(nearDot, false);
    f.ticks(3);
    EXPECT_EQ(f.wire->GetHighlightFlags() & 8, 8);
    EXPECT_EQ(f.filter->GetInspectedPin(), -1);
    // Moving onto another pin's name clears the first mark before the second.
    f.probe.pointerAt(structPinHitTest(f.pins, box, {125, 117}), false);
    f.ticks(3);
    EXPECT_EQ(f.wire->GetHighlightFlags(), 0);
    EXPECT_EQ(f.filter->GetInspectedPin(), 1);
    // While the box captures the pointer, moves do not count.
    f.probe.pointerAt(PinHit(), true);
    f.ticks(3);
    EXPECT_EQ(f.probe.currentHit().pin, 1);
}

TEST(PinProbe, SamplesFillTheScopeAndShortBlocksAreLetGo)
{
    ProbeFixture f;
    // Samples are taken in pairs, so a block of one, like a null block, changes neither the ring
    // nor the mode.
    f.probe.addCpuSamples(std::make_unique<std::vector<float>>(std::vector<float>{0.5f}), f.pins, 60.0f);
    f.probe.addCpuSamples(nullptr, f.pins, 60.0f);
    EXPECT_EQ(f.probe.ringPosition(), 0);
    EXPECT_FALSE(f.probe.samplesMode());

    // The first two values form a pair and move the position to 2; the odd 9.0 is left out.
    f.probe.addCpuSamples(std::make_unique<std::vector<float>>(std::vector<float>{0.25f, -0.5f, 9.0f}), f.pins, 60.0f);
    EXPECT_TRUE(f.probe.samplesMode());
    EXPECT_EQ(f.probe.ringPosition(), 2);
    EXPECT_EQ(f.probe.sampleRing()[0], 0.25f);
    EXPECT_EQ(f.probe.sampleRing()[1], -0.5f);
    // 2 + 255 * 2 = 512 values, which brings the position back to 0.
    for (int i = 0; i < 255; ++i)
        f.probe.addCpuSamples(std::make_unique<std::vector<float>>(2, 1.0f), f.pins, 60.0f);
    EXPECT_EQ(f.probe.ringPosition(), 0); // 256 pairs: round the ring

    // Text ends the scope.
    f.probe.setStatusText("x", f.pins, 60.0f);
    EXPECT_FALSE(f.probe.samplesMode());
}

TEST(PinProbe, GuiPinValuesAreKeptAndReadByPinId)
{
    // One GUI pin whose id (5) differs from its GUI ordinal (0).
    Json::Value element;
    Json::Value pin;
    pin["Id"] = 5;
    pin["name"] = "Level";
    pin["Direction"] = 0;
    pin["Datatype"] = DT_FLOAT;
    pin["GuiPin"] = true;
    element["Pins"].append(pin);
    // Without a module type the pins come from the JSON element.
    const std::vector<StructPin> pins = buildStructPins(nullptr, L"x", element);
    ASSERT_EQ(pins.size(), 1u);
    ASSERT_EQ(pins[0].id, 5);

    ProbeFixture f;
    const float value = 12.34f;
    // Sent before any hover, so it has to be kept until the pin is probed.
    f.probe.setGuiPinValue(5, &value, sizeof value, pins, 60.0f);
    const float other = 99.0f;
    // A decoy sent under the GUI ordinal: a lookup by ordinal instead of id would show 99.
    f.probe.setGuiPinValue(0, &other, sizeof other, pins, 60.0f);
    const PinHit onName = structPinHitTest(pins, box, {125, 105});
    ASSERT_EQ(onName.guiOrdinal, 0);
    f.probe.setHover(true, &f.presenter, f.filter->GetHandle());
    f.probe.pointerAt(onName, false);
    // Calls tick directly because the fixture's ticks() would pass the filter's own pins.
    for (int i = 0; i < 3; ++i)
        f.probe.tick(&f.presenter, f.filter->GetHandle(), pins);
    // Three significant digits: 12.34 becomes 12.3, and 0.5 below becomes 0.500.
    EXPECT_EQ(f.probe.statusText(), "12.3");
    EXPECT_EQ(f.filter->GetInspectedPin(), -1); // shown from the cache, not watched

    const float later = 0.5f;
    // While the pin is shown, a new value replaces the text at once, without another tick.
    f.probe.setGuiPinValue(5, &later, sizeof later, pins, 60.0f);
    EXPECT_EQ(f.probe.statusText(), "0.500");
}
