#pragma once
// The bytes of a file already opened (from a folder held open, checked on its descriptor), read
// whole and bounded.

#include <cstdint>
#include <string>

namespace wb::platform
{
// [any thread] The bytes of the open file `descriptor`, from its start to its end, read during a
// read turn (platform/OpenFileLock.h: takeReadTurn), which ends with the read; `shown` is the file
// as the run knows it, for the lines of a wait. False, with the errno value, when a read fails;
// EBUSY when another run or program has been writing the file for longer than a reader waits (its
// write lock held past the bound, said on a line); EFBIG when it is larger than `largest` bytes
// (with the size found in `found` when given): by its size, before anything is read, or by what a
// read finds past the bound in a file that grows meanwhile.
bool readOpenFile(int descriptor, const std::string& shown, std::string& bytes, int& errorNumber, uint64_t largest,
                  uint64_t* found = nullptr);
} // namespace wb::platform
