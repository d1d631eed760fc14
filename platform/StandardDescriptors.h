#pragma once
// Descriptors 0, 1 and 2 that the run was started without. The next file the program opened would
// take such a number, and then whatever is meant for standard output (the results) would land in a
// document or a recording. Each is taken at once by a descriptor that still acts as closed: reads
// and writes on it fail with EBADF, so a closed standard output is still seen as closed.

namespace wb::platform
{
// [main thread] First thing in main, before any file is opened.
void reserveStandardDescriptors() noexcept;
} // namespace wb::platform
