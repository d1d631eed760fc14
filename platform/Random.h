#pragma once
// The program's own rand()/srand(): the classic C-library generator with a
// range of 0..32767, so deterministic renders give the same numbers on every
// machine. glibc's rand has another range and sequence and is never used.
//
// One state for the whole process, as the C library keeps it; it starts as if
// seeded with 1. Draws are atomic, so threads may share it without a race
// (the sequence then depends on the order of their draws).

#include <cstdint>

inline constexpr int wbRandMax = 32767;

// [any thread]
void wbSrand(unsigned int seed);
// [any thread] 0 .. wbRandMax
int wbRand();
