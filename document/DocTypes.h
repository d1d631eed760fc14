#pragma once
// Small value types shared by the document objects.

#include <cstdint>
#include <unordered_map>

class CDocOb;

// Handles stored in a file -> the objects read so far (wires find their ends here). Only looked
// up, never walked, so its order reaches no output.
using DocHandleMap = std::unordered_map<int32_t, CDocOb*>;

struct DocRect
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    // Empty unless it has width and height.
    bool isEmpty() const { return !(static_cast<int64_t>(right) - left > 0 && static_cast<int64_t>(bottom) - top > 0); }
    int32_t width() const { return static_cast<int32_t>(static_cast<int64_t>(right) - left); }
    int32_t height() const { return static_cast<int32_t>(static_cast<int64_t>(bottom) - top); }
    bool operator==(const DocRect&) const = default;
};

struct DocPoint
{
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const DocPoint&) const = default;
};

struct DocPointF
{
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const DocPointF&) const = default;
};

// View types: the panel and the structure view of a container.
namespace viewtype
{
inline constexpr int panel = 128;
inline constexpr int structure = 256;
} // namespace viewtype

// Save modes of the document forms.
namespace savemode
{
inline constexpr int structureJson = 2;
inline constexpr int panelJson = 3;
inline constexpr int exportedPanelJson = 4;
inline constexpr int projectFile = 8;
inline constexpr int kelvaneJson = 10;
} // namespace savemode
