#pragma once
// Eight-lane (AVX2) forms of the hottest loops. Each does the arithmetic of its four-lane form lane
// by lane, with no fused multiply-add, so a render gives the same bytes on a CPU with AVX2 as on
// one without; only the speed differs. The forms are compiled for AVX2 function by function
// (`WB_WIDE_LANES` on each), so the rest of the program runs on any x86-64.

#define WB_WIDE_LANES __attribute__((target("avx2")))

namespace lanes
{
// [any thread] True when the CPU has AVX2 and the wide forms are not turned off.
bool wideLanes();

// [before a render] Turns the wide forms off or back on; tests use it to compare both forms.
void allowWideLanes(bool allowed);
} // namespace lanes
