#pragma once
// Reads one named section of an ELF file from the file itself, without loading
// or running the library: module libraries carry their description this way.
// Everything read is checked against the file's size, so a damaged or hostile
// file gives a status, never a crash. Both work on a file already opened (from
// a folder held open), so what is read and checked is what is later loaded.

#include <cstdint>
#include <string>
#include <string_view>

namespace wb::platform
{
enum class ElfSectionStatus
{
    notElf,     // unreadable, or not a 64-bit little-endian ELF file
    absent,     // an ELF file without that section
    unreadable, // the section is named but its bytes are not in the file
    pastBound,  // the section holds more than a module description may (platform/ReadBounds.h)
    found,
};

struct ElfSection
{
    ElfSectionStatus status = ElfSectionStatus::notElf;
    std::string bytes; // the section's bytes when found
    uint64_t size = 0; // the section's size, when found or past the bound
};

// [any thread] The section of the open file `descriptor` (read at offsets, its position untouched).
ElfSection readElfSection(int descriptor, std::string_view sectionName);

// [any thread] Why the open file must not be handed to the dynamic loader, or empty when it may: it
// must be a regular file (opening a FIFO would block, reading a device would never end) and a
// 64-bit little-endian ELF file whose program headers and loadable segments lie inside it (the
// loader maps them, and touching a mapped page past the end of a truncated file kills the
// process).
std::string libraryLoadProblem(int descriptor);

} // namespace wb::platform
