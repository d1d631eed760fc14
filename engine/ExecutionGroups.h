#pragma once
// Modules of one class that do not feed each other can render side by side (a class offers that
// through its lane routines, `ug_base::LaneRoutineEntry`). Before a run the engine finds them in
// its run list as groups: consecutive entries of one class with no wire from one to another. The
// voice copies of a module in a polyphonic container stand together already; in other patches
// (sixteen hand-made voices, say) the list is first rearranged so that such modules meet.
//
// The rearranged list is still an execution order: every module runs after the modules that feed
// it. Only modules whose class talks through its pins alone (`ug_base::pinsOnly`) move; every
// other module, and every voice copy, keeps its place relative to the others, so messages that do
// not travel along wires arrive as they would in the unarranged list.

#include "engine/AudioMasterBase.h"

#include <cstdint>
#include <vector>

// [audio thread, before the run] Reorders the list so that modules that may form a group stand
// together, and renumbers every module's run index.
void clusterRunList(std::vector<RunListEntry>& list);

// [audio thread, before the run] For each index that starts a group of two or more modules, one
// past its last member; 0 elsewhere.
std::vector<int32_t> findLaneGroups(const std::vector<RunListEntry>& list);
