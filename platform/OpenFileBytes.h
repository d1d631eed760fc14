#pragma once
// The bytes of a file already opened (from a folder held open, checked on its descriptor), read
// whole and bounded.

#include <cstdint>
#include <string>

namespace wb::platform
{
// [any thread] The bytes of the open file `descriptor`, from its start; its size comes from the
// file itself. False, with the errno value, when it is larger than `largest` bytes (EFBIG) or a
// read fails.
bool readOpenFile(int descriptor, std::string& bytes, int& errorNumber, uint64_t largest = UINT64_MAX);
} // namespace wb::platform
