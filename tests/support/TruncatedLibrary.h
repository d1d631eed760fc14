#pragma once
// Where to cut a copy of a shared library so that it is truncated the way an interrupted copy is:
// inside its last loadable segment. Half the file is not enough: in a build with debug info the
// back half is that info, and the first half still holds every segment the loader maps.

#include <elf.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace wbtest
{
// A length strictly inside the loadable segment that ends last in the file, with the ELF and
// program headers still whole; 0 when the file is no 64-bit ELF file with such a segment.
inline std::uintmax_t lengthInsideLastLoadSegment(const std::filesystem::path& library)
{
    std::ifstream in(library, std::ios::binary);
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(library, ec);
    Elf64_Ehdr header{};
    if (!in || ec || !in.read(reinterpret_cast<char*>(&header), sizeof header) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_phentsize < sizeof(Elf64_Phdr))
        return 0;
    const std::uintmax_t headersEnd = header.e_phoff + std::uintmax_t{header.e_phnum} * header.e_phentsize;
    std::uintmax_t cut = 0, lastEnd = 0;
    for (unsigned index = 0; index < header.e_phnum; ++index)
    {
        Elf64_Phdr segment{};
        in.seekg(static_cast<std::streamoff>(header.e_phoff + std::uintmax_t{index} * header.e_phentsize));
        if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment))
            return 0;
        const std::uintmax_t end = segment.p_offset + segment.p_filesz;
        if (segment.p_type != PT_LOAD || segment.p_filesz < 2 || end > size || end <= lastEnd)
            continue;
        lastEnd = end;
        cut = segment.p_offset + segment.p_filesz / 2;
    }
    return cut >= headersEnd ? cut : 0;
}
} // namespace wbtest
