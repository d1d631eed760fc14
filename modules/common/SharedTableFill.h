#pragma once
// The lock under which the oscillators and filters create and fill their shared lookup tables
// (wave tables, pitch and coefficient tables). A table is marked filled before its first user fills
// it, so a second user may only trust the mark (or collect a table set) while holding the same lock.
// It is not the lock of the shared-table list (sharedTablesMutex(), core/StaticTables.h); the gain
// curves, the voice mutes' fade curves, the sinc interpolation table and the oversampler's filters
// fill under locks of their own (see docs/ARCHITECTURE.md).

#include <mutex>

// [any engine thread]
std::mutex& moduleTableFillMutex();
