#pragma once
// The colour theme: panels and forms draw light (1) or dark (0). The user's
// preference (0 follow the system, 1 light, 2 dark) sets the theme value;
// every change of the value raises a change counter the drawing code compares
// against, and tells the listeners. Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

// What the drawing code of panels and forms reads.
struct ThemeState
{
    int32_t value = 0;         // 1 light, 0 dark
    int32_t changeCounter = 0; // raised on every change of the value
};

// The process-wide theme state.
ThemeState& currentTheme();

// The system's choice. There is no desktop setting to read here: light.
bool systemUsesLightTheme();

class ThemeManager
{
public:
    // The process-wide manager over currentTheme().
    static ThemeManager& Instance();

    explicit ThemeManager(ThemeState& state) : state_(state) {}

    // Nothing when it equals the stored preference; else 1 light, 2 dark, anything else as the system has it.
    void SetThemePreference(int32_t preference);
    // Nothing when it equals the manager's value; else stored, the shared
    // state follows (its counter raised when its value changes) and the
    // listeners are told in order.
    void SetThemeValue(int32_t value);
    void addListener(std::function<void(int32_t)> listener) { listeners_.push_back(std::move(listener)); }

    int32_t preference() const { return preference_; }
    int32_t themeValue() const { return themeValue_; }

private:
    ThemeState& state_;
    // Starts at "follow the system" with the dark value: a start-up that follows the system
    // changes nothing until another preference has been set.
    int32_t preference_ = 0;
    int32_t themeValue_ = 0;
    std::vector<std::function<void(int32_t)>> listeners_;
};
