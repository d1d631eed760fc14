#include "skins/ThemeManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Theme
{
    ThemeState state;
    ThemeManager manager{state};
    std::vector<int32_t> heard;
    Theme()
    {
        manager.addListener([this](int32_t value) { heard.push_back(value); });
    }
};
} // namespace

TEST(ThemeManager, ALightPreferenceTakesEffectOnce)
{
    Theme t;
    t.manager.SetThemePreference(1);
    EXPECT_EQ(t.state.value, 1);
    EXPECT_EQ(t.state.changeCounter, 1);
    EXPECT_EQ(t.heard, std::vector<int32_t>{1});

    t.manager.SetThemePreference(1);
    EXPECT_EQ(t.state.changeCounter, 1);
    EXPECT_EQ(t.heard.size(), 1u);

    t.manager.SetThemePreference(2);
    EXPECT_EQ(t.state.value, 0);
    EXPECT_EQ(t.state.changeCounter, 2);
    EXPECT_EQ(t.heard, (std::vector<int32_t>{1, 0}));
}

TEST(ThemeManager, NoPreferenceLeavesTheDarkStartValue)
{
    // A start-up that follows the system equals the stored preference: nothing is read or changed.
    Theme t;
    t.manager.SetThemePreference(0);
    EXPECT_EQ(t.manager.preference(), 0);
    EXPECT_EQ(t.state.value, 0);
    EXPECT_EQ(t.state.changeCounter, 0);
    EXPECT_TRUE(t.heard.empty());

    // A later light preference takes effect; following the system again asks the stand-in (light).
    t.manager.SetThemePreference(1);
    EXPECT_EQ(t.state.value, 1);
    EXPECT_EQ(t.state.changeCounter, 1);
    t.manager.SetThemePreference(2);
    t.manager.SetThemePreference(0);
    EXPECT_EQ(t.state.value, 1);
    EXPECT_EQ(t.heard, (std::vector<int32_t>{1, 0, 1}));
    EXPECT_EQ(t.state.changeCounter, 3);
}

TEST(ThemeManager, TheCounterFollowsTheSharedValue)
{
    ThemeState shared;
    ThemeManager first(shared);
    ThemeManager second(shared);
    first.SetThemeValue(1);
    EXPECT_EQ(shared.changeCounter, 1);
    // The second manager's own value changes, the shared one does not: no new count.
    second.SetThemeValue(1);
    EXPECT_EQ(shared.changeCounter, 1);
    EXPECT_EQ(second.themeValue(), 1);
}
