#pragma once
// Modules of one class that do not feed each other can render side by side (a class offers that
// through its lane routines, `ug_base::LaneRoutineEntry`). Before a run the engine finds them in
// its run list as groups: consecutive entries of one class with no wire from one to another. In a
// patch of hand-made voices such modules lie apart, so the list is first rearranged to bring them
// together.
//
// The rearranged list is still an execution order: every module runs after the modules that feed
// it. Only modules whose class talks through its pins alone (`ug_base::pinsOnly`) move; every
// other module keeps its place relative to the others, so messages that do not travel along wires
// arrive as they would in the unarranged list. Voice copies of a polyphonic container keep their
// places too: a voice wakes all its modules at once when a note starts it, and whether a module
// then runs in the current span depends on where it stands against the module that started it.

#include "engine/AudioMasterBase.h"

#include <cstdint>
#include <vector>

// [audio thread, before the run] Reorders the list so that modules that may form a group stand
// together, and renumbers every module's run index.
void clusterRunList(std::vector<RunListEntry>& list);

// [audio thread, before the run] For each index that starts a group of two or more modules, one
// past its last member; 0 elsewhere.
std::vector<int32_t> findLaneGroups(const std::vector<RunListEntry>& list);

// [audio thread, before the run] True when the members of the group [head, end) may interleave
// within a span: each class talks through its pins alone and no wire joins two members, so what
// one member does at an event cannot reach another before the group has finished the span.
bool groupMembersIndependent(const std::vector<RunListEntry>& list, size_t head, size_t end);
