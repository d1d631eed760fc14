#pragma once
// The lock under which built-in modules create and fill shared lookup tables. A table is marked
// filled before its first user fills it, so a second user may only trust the mark (or collect a
// table set) while holding the same lock: one lock for every such table of the process.

#include <mutex>

// [any engine thread]
std::mutex& sharedTableFillMutex();
