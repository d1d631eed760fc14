#pragma once
// What the patch manager's source files share.

#include <algorithm>
#include <string>

namespace patch_manager_shared
{
// Listener notification: the set of patch parameters changed.
inline constexpr int notifyParametersChanged = 24;

// A name without the characters that separate the items of a list text.
inline std::wstring withoutListDelimiters(std::wstring text)
{
    text.erase(std::remove_if(text.begin(), text.end(), [](wchar_t c) { return c == L'=' || c == L','; }), text.end());
    return text;
}
} // namespace patch_manager_shared
