#pragma once
// One entry of a right-click menu as the presenter fills it: the text (UTF-8),
// the id, the flags (see contextflag) and what choosing it does. Separators and
// submenu marks choose nothing. Main thread only.

#include <cstdint>
#include <functional>
#include <string>

namespace contextflag
{
inline constexpr int32_t plain = 0;
inline constexpr int32_t grayed = 1;
inline constexpr int32_t checked = 4;
inline constexpr int32_t separator = 8;
inline constexpr int32_t submenu = 16;
inline constexpr int32_t submenuEnd = 32;
} // namespace contextflag

struct ContextMenuEntry
{
    std::string text;
    int32_t id = 0;
    int32_t flags = contextflag::plain;
    // Gets the chosen entry's id. Holds handles, never pointers to document
    // objects: whatever is gone when the entry is chosen is left alone.
    std::function<void(int32_t)> chosen;
};
