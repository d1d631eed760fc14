/*
 * Looks up a section by name in an ELF file, and checks that a library's segments lie inside its
 * file, working from a descriptor the caller keeps. Both entry points read through ElfFile, which
 * takes the file's size once and refuses ranges outside it. readElfSection goes from the ELF
 * header to the section headers, then to the table of section names, and last to the section whose
 * name matches. libraryLoadProblem walks the program headers instead and answers with a reason in
 * words, or an empty string.
 */
#include "platform/ElfSection.h"

#include "platform/ReadBounds.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace wb::platform
{
namespace
{
// Reads at offsets with pread, so the descriptor's position does not move. It does not own the
// descriptor and never closes it.
class ElfFile
{
public:
    explicit ElfFile(int descriptor) : descriptor_(descriptor)
    {
        // The size stays 0 for a bad descriptor or anything but a regular file, so a header read
        // then fails in holds() without touching a FIFO or device.
        struct stat status = {};
        if (descriptor_ >= 0 && ::fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
            size_ = static_cast<uint64_t>(status.st_size);
    }

    uint64_t size() const { return size_; }

    // True when [offset, offset + length) lies inside the file.
    bool holds(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }

    // Loops because pread may return fewer bytes than asked. An end of file inside the range, as
    // when the file shrank after its size was taken, gives false, and `out` may then be partly
    // filled.
    bool read(uint64_t offset, void* out, uint64_t length)
    {
        if (!holds(offset, length))
            return false;
        auto* at = static_cast<char*>(out);
        while (length > 0)
        {
            const ssize_t got = ::pread(descriptor_, at, static_cast<std::size_t>(length), static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            at += got;
            offset += static_cast<uint64_t>(got);
            length -= static_cast<uint64_t>(got);
        }
        return true;
    }

    std::optional<std::string> readBytes(uint64_t offset, uint64_t length)
    {
        // Checked before the string is allocated, so a huge length in a damaged header costs no
        // memory. A length of 0 gives an empty string, not nullopt.
        if (length > moduleDescriptionBound.bytes || !holds(offset, length))
            return std::nullopt;
        std::string bytes(static_cast<std::size_t>(length), '\0');
        if (length != 0 && !read(offset, bytes.data(), length))
            return std::nullopt;
        return bytes;
    }

private:
    int descriptor_;
    uint64_t size_ = 0;
};

// Must pass before other header fields are used, because the Elf64 structs are filled straight
// from the file with no conversion of width or byte order.
bool isElf64LittleEndian(const Elf64_Ehdr& header)
{
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
           header.e_ident[EI_DATA] == ELFDATA2LSB;
}

// The name at the offset of the string table, when it ends inside the table.
std::optional<std::string_view> nameAt(const std::string& table, uint64_t offset)
{
    if (offset >= table.size())
        return std::nullopt;
    const auto end = table.find('\0', static_cast<std::size_t>(offset));
    if (end == std::string::npos)
        return std::nullopt;
    // The view points into `table`, which must outlive it. In a table holding a zero byte,
    // ".text", a zero byte, ".data" and a zero byte, offset 1 gives ".text" and offset 7 gives
    // ".data".
    return std::string_view(table).substr(static_cast<std::size_t>(offset), end - static_cast<std::size_t>(offset));
}
} // namespace

ElfSection readElfSection(int descriptor, std::string_view sectionName)
{
    ElfSection result;
    ElfFile file(descriptor);
    Elf64_Ehdr header{};
    if (!file.read(0, &header, sizeof header) || !isElf64LittleEndian(header))
        return result;
    // Entries may be larger than Elf64_Shdr: they are stepped over by e_shentsize, while only the
    // known part is read. The check also keeps the divisions below from dividing by zero.
    if (header.e_shoff == 0 || header.e_shentsize < sizeof(Elf64_Shdr))
        return result;

    const auto sectionHeader = [&](uint64_t index) -> std::optional<Elf64_Shdr>
    {
        Elf64_Shdr section{};
        // Keeps the offset computed below from wrapping round 64 bits to a place that would pass
        // the range check.
        if (index > (std::numeric_limits<uint64_t>::max() - header.e_shoff) / header.e_shentsize)
            return std::nullopt;
        if (!file.read(header.e_shoff + index * header.e_shentsize, &section, sizeof section))
            return std::nullopt;
        return section;
    };

    // Files with very many sections keep the real count and string-table index in section 0.
    uint64_t count = header.e_shnum;
    uint64_t namesIndex = header.e_shstrndx;
    if (count == 0 || namesIndex == SHN_XINDEX)
    {
        const auto first = sectionHeader(0);
        if (!first)
            return result;
        if (count == 0)
            count = first->sh_size;
        if (namesIndex == SHN_XINDEX)
            namesIndex = first->sh_link;
    }
    // The count may come from a 64-bit field, so it is held to what the file has room for: 6400
    // bytes with 64-byte headers allow at most 100. This bounds the loop below.
    if (count == 0 || namesIndex >= count || count > file.size() / header.e_shentsize)
        return result;

    const auto namesSection = sectionHeader(namesIndex);
    if (!namesSection || namesSection->sh_type == SHT_NOBITS)
        return result;
    const auto names = file.readBytes(namesSection->sh_offset, namesSection->sh_size);
    if (!names)
        return result;

    // Returns above this point leave the status at notElf. From here the names are readable, so a
    // search without a match gives absent.
    result.status = ElfSectionStatus::absent;
    for (uint64_t index = 0; index < count; ++index)
    {
        const auto section = sectionHeader(index);
        if (!section)
            break;
        const auto name = nameAt(*names, section->sh_name);
        // A section whose name offset is bad is passed over, and the search goes on. The first
        // section with the wanted name decides the result.
        if (!name || *name != sectionName)
            continue;
        // SHT_NOBITS sections, such as .bss, take up no bytes in the file, so their offset and
        // size describe nothing that could be read.
        if (section->sh_type == SHT_NOBITS || !file.holds(section->sh_offset, section->sh_size))
            return {ElfSectionStatus::unreadable, {}, 0};
        // Refused before a byte of it is read: a description this large is none (a sparse file).
        if (section->sh_size > moduleDescriptionBound.bytes)
            return {ElfSectionStatus::pastBound, {}, section->sh_size};
        std::optional<std::string> bytes = file.readBytes(section->sh_offset, section->sh_size);
        if (!bytes)
            return {ElfSectionStatus::unreadable, {}, section->sh_size};
        return {ElfSectionStatus::found, std::move(*bytes), section->sh_size};
    }
    return result;
}

std::string libraryLoadProblem(int descriptor)
{
    struct stat status = {};
    // Asked here as well as in ElfFile, which turns a failed fstat and a non-regular file alike
    // into size 0 and could not tell the two reasons apart.
    if (::fstat(descriptor, &status) != 0)
        return std::string("cannot be read (") + std::strerror(errno) + ")";
    if (!S_ISREG(status.st_mode))
        return "not a regular file";
    ElfFile file(descriptor);
    Elf64_Ehdr header{};
    if (!file.read(0, &header, sizeof header) || !isElf64LittleEndian(header))
        return "not a 64-bit ELF library";
    // Both factors are 16-bit fields, so the 64-bit product cannot overflow. With the whole table
    // inside the file, the offsets in the loop cannot wrap either.
    if (header.e_phnum == 0 || header.e_phentsize < sizeof(Elf64_Phdr) ||
        !file.holds(header.e_phoff, static_cast<uint64_t>(header.e_phnum) * header.e_phentsize))
        return "its program headers are not in the file";
    for (uint64_t index = 0; index < header.e_phnum; ++index)
    {
        Elf64_Phdr segment{};
        if (!file.read(header.e_phoff + index * header.e_phentsize, &segment, sizeof segment))
            return "its program headers are not in the file";
        // p_filesz is the part mapped from the file. p_memsz may rightly be larger, as the loader
        // fills the rest with zeros.
        if (segment.p_type == PT_LOAD && !file.holds(segment.p_offset, segment.p_filesz))
            return "a loadable segment runs past the end of the file (a truncated copy?)";
    }
    return {};
}

} // namespace wb::platform
