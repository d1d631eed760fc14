/*
 * Turns a preference into a light or dark value, copies it into the shared ThemeState and passes
 * it to the listeners.
 */
#include "skins/ThemeManager.h"

ThemeState& currentTheme()
{
    static ThemeState state;
    return state;
}

bool systemUsesLightTheme()
{
    return true;
}

ThemeManager& ThemeManager::Instance()
{
    static ThemeManager manager(currentTheme());
    return manager;
}

void ThemeManager::SetThemePreference(int32_t preference)
{
    if (preference == preference_)
        return;
    preference_ = preference;
    if (preference == 1)
        SetThemeValue(1);
    else if (preference == 2)
        SetThemeValue(0);
    else
        SetThemeValue(systemUsesLightTheme() ? 1 : 0);
}

void ThemeManager::SetThemeValue(int32_t value)
{
    if (value == themeValue_)
        return;
    themeValue_ = value;
    // The shared state can already hold this value; then the counter stays put, but the listeners
    // are still told.
    if (value != state_.value)
    {
        ++state_.changeCounter;
        state_.value = value;
    }
    for (const auto& listener : listeners_)
        listener(value);
}
