// "Slider", "List Entry" and "Text Entry": the panel value reaches the output.

#include "ModuleRig.h"
#include "modules/controls/ug_combobox.h"
#include "modules/controls/ug_slider.h"
#include "modules/controls/ug_text_entry.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace wbtest;

namespace
{
// Pin index of the slider's appearance, which the button test sets before Open.
constexpr int32_t appearancePin = 9;

// Index of the first sample at the value, or -1.
int64_t firstAt(const std::vector<float>& v, float value)
{
    // Compares exactly, so a glide is found only once it lands on the very value. A glide that
    // never does gives -1, far outside the tolerances used below.
    auto it = std::find(v.begin(), v.end(), value);
    return it == v.end() ? -1 : it - v.begin();
}

TEST(Slider, FirstValueIsOutputFromTheFirstSampleThenItSleeps)
{
    // The block sizes include a single sample and an odd length. The run covers at least three
    // blocks, 1323 samples for 441, which leaves time to fall asleep after the first value.
    for (int32_t blockSize : {1, 63, 64, 441})
    {
        ModuleRig rig(L"Slider", blockSize);
        rig.ConnectOutput(ug_slider::signalOutPin);
        rig.SetFloat(ug_slider::patchValuePin, 5.0f);
        rig.Open();
        const auto out = rig.Run(std::max(3 * blockSize, 200), ug_slider::signalOutPin);
        // A patch value of 5 comes out as 0.5: the output is a tenth of the panel value.
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 0.5f; })) << blockSize;
        EXPECT_TRUE(rig.Asleep());
        // streaming, then static after one block (both at 0 merge into the one-off change)
        ASSERT_FALSE(rig.sinkEvents.empty());
        EXPECT_EQ(rig.sinkEvents.back().state, ST_ONE_OFF);
        EXPECT_LT(rig.sinkEvents.back().time, blockSize);
    }
}

// Each small move shortens the next glide by a factor of 1.05. At 44100 Hz the first takes 630
// samples and the second 630 / 1.05 = 600.
TEST(Slider, SmallMovesGlideFasterEachTime)
{
    ModuleRig rig(L"Slider");
    rig.SetFloat(ug_slider::patchValuePin, 0.0f);
    rig.Open();
    rig.Run(200, ug_slider::signalOutPin);

    rig.SetFloat(ug_slider::patchValuePin, 0.5f);
    auto out = rig.Run(2000, ug_slider::signalOutPin);
    // 15 ms / 1.05: about 1/70 s
    EXPECT_NEAR(firstAt(out, 0.05f), 44100.0 / 70.0, 2.0);
    // Stops at 600, short of the arrival near sample 630, because the output no longer rises once
    // the target is reached.
    for (size_t i = 1; i < 600; ++i)
        ASSERT_GT(out[i], out[i - 1]);

    rig.SetFloat(ug_slider::patchValuePin, 0.0f);
    out = rig.Run(2000, ug_slider::signalOutPin);
    EXPECT_NEAR(firstAt(out, 0.0f), 44100.0 / 70.0 / 1.05, 2.0);
}

// One millisecond is 44.1 samples at 44100 Hz, against about 630 for the first small move.
TEST(Slider, LargeMovesTakeOneMillisecond)
{
    ModuleRig rig(L"Slider");
    rig.SetFloat(ug_slider::patchValuePin, 0.0f);
    rig.Open();
    rig.Run(200, ug_slider::signalOutPin);
    rig.SetFloat(ug_slider::patchValuePin, 8.0f);
    const auto out = rig.Run(200, ug_slider::signalOutPin);
    EXPECT_NEAR(firstAt(out, 0.8f), 44.1, 1.5);
}

TEST(Slider, ButtonReachesEachValueInFourSamples)
{
    ModuleRig rig(L"Slider", 63);
    rig.SetEnum(appearancePin, 5); // Button (toggle)
    rig.SetFloat(ug_slider::patchValuePin, 0.0f);
    rig.Open();
    rig.Run(200, ug_slider::signalOutPin);
    // The change falls on sample 7 of the next run, inside a block. Samples 7 to 10 then read
    // 0.25, 0.5, 0.75 and 1, so sample 6 is the last with the old value.
    rig.SetFloat(ug_slider::patchValuePin, 10.0f, rig.Now() + 7);
    const auto out = rig.Run(100, ug_slider::signalOutPin);
    EXPECT_EQ(out[6], 0.0f);
    EXPECT_FLOAT_EQ(out[7], 0.25f);
    EXPECT_FLOAT_EQ(out[9], 0.75f);
    EXPECT_EQ(out[10], 1.0f);
    EXPECT_EQ(out[99], 1.0f);
}

TEST(Slider, RepeatingTheTargetLeavesTheGlideAlone)
{
    // The two renders differ only in the repeated value 100 samples after the move, so a glide
    // restarted or retimed by it would show up as a differing sample.
    auto render = [](bool repeat)
    {
        ModuleRig rig(L"Slider");
        rig.SetFloat(ug_slider::patchValuePin, 0.0f);
        rig.Open();
        rig.Run(64, ug_slider::signalOutPin);
        rig.SetFloat(ug_slider::patchValuePin, 1.0f);
        if (repeat)
            rig.SetFloat(ug_slider::patchValuePin, 1.0f, rig.Now() + 100);
        return rig.Run(1000, ug_slider::signalOutPin);
    };
    EXPECT_EQ(render(true), render(false));
}

TEST(ListEntry, ForwardsEveryValueAlsoAnUnchangedOne)
{
    ModuleRig rig(L"List Entry");
    rig.ConnectOutput(ug_combobox::choicePin);
    rig.SetEnum(ug_combobox::patchValuePin, 3);
    rig.Open();
    rig.RunOutputs(64, {});
    // Equal to the value already held, yet it must arrive as an event of its own: the sink sees 3
    // from opening, 3 again, then 5.
    rig.SetEnum(ug_combobox::patchValuePin, 3);
    rig.SetEnum(ug_combobox::patchValuePin, 5, rig.Now() + 10);
    rig.RunOutputs(64, {});
    EXPECT_EQ(rig.sinkEnums, (std::vector<int16_t>{3, 3, 5}));
    // Event times count from the start of the rig: 64 samples of the first run plus the offset of
    // 10.
    EXPECT_EQ(rig.sinkEvents.back().time, 64 + 10);
    EXPECT_TRUE(rig.Asleep());
}

TEST(TextEntry, ForwardsTheText)
{
    ModuleRig rig(L"Text Entry");
    rig.ConnectOutput(ug_text_entry::textOutPin);
    rig.SetText(ug_text_entry::patchValuePin, L"first");
    rig.Open();
    rig.RunOutputs(64, {});
    // The last character lies beyond the 16-bit range, so where wchar_t has 16 bits it takes two
    // units, and both must come through.
    rig.SetText(ug_text_entry::patchValuePin, L"zweite \U0001F3B9");
    rig.RunOutputs(64, {});
    EXPECT_EQ(rig.sinkTexts, (std::vector<std::wstring>{L"first", L"zweite \U0001F3B9"}));
}
} // namespace
