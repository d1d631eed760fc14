#pragma once
// The tests of the eight-lane forms render with them off and on and compare the bytes.

#include "modules/common/WideLanes.h"

namespace wbtest
{
// Turns the eight-lane forms on or off for one scope, and back on (the default) however it ends.
struct WideLanesSwitch
{
    explicit WideLanesSwitch(bool on) { lanes::allowWideLanes(on); }
    ~WideLanesSwitch() { lanes::allowWideLanes(true); }
    WideLanesSwitch(const WideLanesSwitch&) = delete;
    WideLanesSwitch& operator=(const WideLanesSwitch&) = delete;
};

// Whether this CPU runs the eight-lane forms once they are allowed.
inline bool cpuRunsWideLanes()
{
    lanes::allowWideLanes(true);
    return lanes::wideLanes();
}
} // namespace wbtest
