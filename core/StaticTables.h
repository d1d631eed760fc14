#pragma once
// Process-wide constant tables and the engine's shared-table list. The tables
// that need computing are made on first use, so readers in static
// initialisers are safe too.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// sRGB decoding of 8-bit components (IEC 61966-2-1), for GUI code that draws
// in linear light.
const std::array<float, 256>& sRgbToLinearTable();
// One 8-bit sRGB code (its low 8 bits) as a linear component.
inline float srgbByteToLinear(int code)
{
    return sRgbToLinearTable()[static_cast<unsigned>(code) & 0xFFu];
}

// Header of an inter-thread message: object handle, four-letter id, payload length.
inline constexpr int messageHeaderSize = 12;
// The queue writer writes nothing while no more than twice this many bytes
// are free, and leaves this many free when it writes part of a long message.
inline constexpr int queueFlowThreshold = messageHeaderSize * 50;

struct GraphicsApiName
{
    const char* name;
    int code;
};
// "graphicsApi" values of module descriptions, compared in this order, whole
// and case-sensitive.
inline constexpr std::array<GraphicsApiName, 9> graphicsApiNames{{
    {"", 0},
    {"none", 0},
    {"GmpiUi", 6},
    {"GmpiGui", 6},
    {"composited", 2},
    {"HWND", 1},
    {"VSTGUI", 5},
    {"WPF-internal", 4},
    {"Kelvane", 7},
}};
// The code of the first row with exactly that name; none when no row matches.
std::optional<int> graphicsApiFromName(std::string_view name);

// A lookup table that several engine modules, or several engines, share by
// name. The engine's table classes derive from this.
class SharedTable
{
public:
    virtual ~SharedTable() = default;
};

struct SharedTableEntry
{
    std::wstring name;
    int32_t key = 0;
    const void* owner = nullptr; // the engine that made it; null when shared by all engines
    std::unique_ptr<SharedTable> table;
};

// Every access, reading too, holds sharedTablesMutex(): engines may be built on
// a worker thread. The entries and their tables are freed at exit. The lock
// guards the list; the modules fill the tables it hands out under locks of
// their own (moduleTableFillMutex() and others), except the gain curves, which
// fill under this one.
std::vector<SharedTableEntry>& sharedTables();
// Held through a shared pointer so that a holder keeps the lock alive.
const std::shared_ptr<std::mutex>& sharedTablesMutex();

// The one empty narrow text that code returning a reference can hand out.
const std::string& sharedEmptyString();
