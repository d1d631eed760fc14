#pragma once
// The CPU meter a structure box shows above itself while the module's CPU
// history is watched: a 101 x 100 graph of the last 100 reports on a log scale
// (0.1 %, 1 %, 10 % lines), a cell per engine instance coloured by its state,
// and the average as a percentage.

#include "interfaces/DrawingApi.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct CpuHistory;

namespace WB2
{
// What the meter reads of a CPU history record.
struct CpuMeterData
{
    const float* ringA = nullptr; // log10 of the smoothed figure, 100 entries
    const float* ringB = nullptr; // log10 of the second figure, 100 entries
    const uint8_t* status = nullptr;
    std::size_t statusCount = 0;
    float average = 0.0f;
    int32_t position = 0; // the newest ring entry
};

// What the meter shows of a module's CPU history.
CpuMeterData cpuMeterDataOf(const CpuHistory& history);

inline constexpr float cpuMeterWidth = 101.0f;
// The meter's rectangle in box coordinates.
gmpi::drawing::Rect cpuMeterRect(float boxWidth);

// Drops points that lie within 0.3 DIP of the line through the last two kept.
std::vector<gmpi::drawing::Point> reducePolyline(const std::vector<gmpi::drawing::Point>& points);
// The top-left corners of the status cells: 20 to a row, while a cell is 1, 2 or 3.
std::vector<gmpi::drawing::Point> statusCellOrigins(const uint8_t* status, std::size_t count, float left);

void drawCpuMeter(gmpi::drawing::api::IDeviceContext* context, float boxWidth, const CpuMeterData& data);
} // namespace WB2
