// The engine's CPU figures: module times read from the cycle counter add up to what the steady
// clock measures around the blocks, and the block times ("cput") still reach the application.

#include "BuiltPatch.h"

#include "core/NumberUtils.h"
#include "core/QueMessage.h"
#include "engine/ModuleMonitor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>

using namespace wbtest;

namespace
{
// Modules with a monitor ("Debugger"), whose "cpu" reports carry their summed time.
std::string monitored(const char* type, int32_t id, const std::string& plugs = "")
{
    return "<Module Type=\"" + std::string(type) + "\" Id=\"" + std::to_string(id) + "\" Debugger=\"1\"><Plugs>" +
           plugs + "</Plugs></Module>";
}

struct CpuShare
{
    double moduleTime = 0.0;
    int64_t blockTime = 0;
    int32_t blocks = 0;
    int32_t reports = 0;
    int32_t blockReports = 0;
    double share() const { return moduleTime / static_cast<double>(blockTime); }
};

// One second of 16 x (Oscillator -> SV Filter), with pitch and resonance moved by a slow sine so
// that both work on every sample: the modules do nearly all of the block's work.
CpuShare measureOneSecond()
{
    std::string modules = monitored("Oscillator", 10, R"(<Plug Idx="0" Default="1"/><Plug Idx="2" Default="0"/>)");
    std::string lines;
    for (int v = 0; v < 16; ++v)
    {
        const int32_t osc = 100 + 10 * v, filter = osc + 1;
        modules += monitored("Oscillator", osc) + monitored("SV Filter", filter);
        lines += lineElement(10, 3, osc, 0) + lineElement(10, 3, filter, 2) + lineElement(osc, 3, filter, 0);
    }
    BuiltPatch patch(modules, lines, "", 512, 44100.0f);
    EXPECT_TRUE(patch.ok);
    CpuShare result;
    if (!patch.ok)
        return result;
    ModuleMonitor::SetCpuScaleFactors(1.0f, 1.0f); // reports in plain nanoseconds

    patch.master.Resume();
    for (int32_t done = 0; done < 44100; done += 512, ++result.blocks)
    {
        const auto start = std::chrono::steady_clock::now();
        patch.master.ProcessHostBlock(512, nullptr, nullptr, 0, 0);
        result.blockTime +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    }
    patch.master.AccountCpu(); // the last period's times
    ModuleMonitor::SetCpuScaleFactors(0.0f, 0.0f);

    for (const QueueMessage& message : readMessages(patch.master.shell.queue))
    {
        if (message.id == fourCharCode("cput"))
            ++result.blockReports;
        if (message.id != fourCharCode("cpu") || message.payload.size() < 12)
            continue;
        float average = 0.0f;
        std::memcpy(&average, message.payload.data(), 4);
        result.moduleTime += average;
        ++result.reports;
    }
    return result;
}

TEST(CpuFigures, ModuleTimesMatchTheSteadyClockOverOneSecond)
{
    // The thread can be preempted outside the modules on a busy machine, which only the block time
    // sees: up to three tries, the figures of the first that lands in range.
    CpuShare figures;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        figures = measureOneSecond();
        if (figures.share() > 0.9 && figures.share() < 1.02)
            break;
    }
    EXPECT_EQ(figures.blockReports, figures.blocks / 16);
    ASSERT_GT(figures.reports, 33);
    // The modules' share of the block time; the rest is the engine's loop and its reports.
    EXPECT_GT(figures.share(), 0.9) << figures.moduleTime << " ns of modules in " << figures.blockTime
                                    << " ns of blocks";
    EXPECT_LT(figures.share(), 1.02) << figures.moduleTime << " ns of modules in " << figures.blockTime
                                     << " ns of blocks";
}
} // namespace
