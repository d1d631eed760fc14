// The description section of module libraries, read from the opened file: the
// test plug-ins, and copies of them damaged in the places a reader must check.

#include "platform/ElfSection.h"
#include "platform/Descriptor.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string_view>

namespace fs = std::filesystem;
using wb::platform::ElfSectionStatus;

namespace
{
// The section of the file at the path, read from the file opened as the scan opens it (an absent
// file gives no descriptor).
wb::platform::ElfSection readElfSection(const fs::path& path, std::string_view name)
{
    // O_NONBLOCK keeps the open from waiting when the path is a FIFO without a writer. The
    // descriptor lives until the read below has returned.
    const wb::platform::Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    return wb::platform::readElfSection(file.get(), name);
}

fs::path builtPlugin(const std::string& name)
{
    return fs::path(WB_TEST_PLUGIN_DIR) / name;
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Section.gmpi with a change made to its bytes, written into the folder.
fs::path damagedCopy(const wbtest::TempFolder& temp, const std::string& name,
                     const std::function<void(std::string& bytes)>& damage)
{
    std::string bytes = readAll(builtPlugin("Section.gmpi"));
    damage(bytes);
    temp.write(name, bytes);
    return temp.path() / name;
}

// A view into the string, not a copy: writing to it edits the file's image. It is valid until the
// string's buffer moves, and needs a whole 64-byte header in the bytes.
Elf64_Ehdr& header(std::string& bytes)
{
    return *reinterpret_cast<Elf64_Ehdr*>(bytes.data());
}

// The header of the section of that name inside the file's bytes.
Elf64_Shdr& sectionNamed(std::string& bytes, const char* name)
{
    const Elf64_Ehdr& elf = header(bytes);
    auto* sections = reinterpret_cast<Elf64_Shdr*>(bytes.data() + elf.e_shoff);
    // A section header holds its name as an offset into a string table, which is itself the
    // section numbered e_shstrndx.
    const char* names = bytes.data() + sections[elf.e_shstrndx].sh_offset;
    for (int i = 0; i < elf.e_shnum; ++i)
        if (std::strcmp(names + sections[i].sh_name, name) == 0)
            return sections[i];
    // A damage that finds no section must fail the test, not leave the copy intact.
    throw std::runtime_error("no such section");
}
} // namespace

TEST(ElfSection, ReadsTheDescriptionWithoutLoadingTheLibrary)
{
    const auto section = readElfSection(builtPlugin("Section.gmpi"), ".gmpxml");
    ASSERT_EQ(section.status, ElfSectionStatus::found);
    EXPECT_EQ(section.bytes.rfind("<?xml", 0), 0u);
    EXPECT_NE(section.bytes.find("id=\"WBT Section Osc\""), std::string::npos);
    EXPECT_EQ(section.bytes.back(), '\0'); // the terminator of the C string it was made from

    EXPECT_EQ(readElfSection(builtPlugin("Plain.wbm"), ".gmpxml").status, ElfSectionStatus::absent);
    // One letter short of the real name: names must match whole, not by prefix.
    EXPECT_EQ(readElfSection(builtPlugin("Section.gmpi"), ".gmpxm").status, ElfSectionStatus::absent);
}

TEST(ElfSection, AnythingButA64BitLittleEndianElfFileIsNotOne)
{
    wbtest::TempFolder temp;
    temp.write("text.wbm", "<PluginList/>");
    temp.write("empty.wbm", "");
    // The literal is split because \x7f followed by E would be read as one longer hex escape. With
    // only the four magic bytes, the header is cut short.
    temp.write("short.wbm", std::string("\x7f"
                                        "ELF",
                                        4));
    // The last path is the folder itself, which can be opened for reading but gives no file bytes.
    for (const auto& path : {temp.path() / "text.wbm", temp.path() / "empty.wbm", temp.path() / "short.wbm",
                             temp.path() / "absent.wbm", temp.path()})
        EXPECT_EQ(readElfSection(path, ".gmpxml").status, ElfSectionStatus::notElf) << path;

    // Just this byte differs from a file that reads well, so it alone must lead to the refusal.
    const auto bigEndian = damagedCopy(temp, "big.wbm", [](std::string& b) { b[EI_DATA] = ELFDATA2MSB; });
    EXPECT_EQ(readElfSection(bigEndian, ".gmpxml").status, ElfSectionStatus::notElf);
    const auto elf32 = damagedCopy(temp, "elf32.wbm", [](std::string& b) { b[EI_CLASS] = ELFCLASS32; });
    EXPECT_EQ(readElfSection(elf32, ".gmpxml").status, ElfSectionStatus::notElf);
}

TEST(ElfSection, DamagedTablesNeverReadOutsideTheFile)
{
    wbtest::TempFolder temp;
    struct Row
    {
        const char* name;
        std::function<void(std::string&)> damage;
        ElfSectionStatus status;
    };
    // Damage to the ELF header or the section table gives notElf, damage to where the section's
    // bytes lie gives unreadable, and a name offset outside the string table matches nothing, so
    // the section is absent. A sh_size of ~0 added to an offset of, say, 4096 wraps round to 4095,
    // so a check of the sum alone would accept it. An e_shstrndx equal to e_shnum is one past the
    // last section, and a sh_offset of b.size() is one past the last byte.
    const Row rows[] = {
        {"cut.wbm", [](std::string& b) { b.resize(header(b).e_shoff + 10); }, ElfSectionStatus::notElf},
        {"headers.wbm", [](std::string& b) { header(b).e_shoff = 0x7fffffffffffffffull; }, ElfSectionStatus::notElf},
        {"count.wbm", [](std::string& b) { header(b).e_shnum = 0xffff; }, ElfSectionStatus::notElf},
        {"names.wbm", [](std::string& b) { header(b).e_shstrndx = header(b).e_shnum; }, ElfSectionStatus::notElf},
        {"entry.wbm", [](std::string& b) { header(b).e_shentsize = 8; }, ElfSectionStatus::notElf},
        {"offset.wbm", [](std::string& b) { sectionNamed(b, ".gmpxml").sh_offset = b.size(); },
         ElfSectionStatus::unreadable},
        {"size.wbm", [](std::string& b) { sectionNamed(b, ".gmpxml").sh_size = ~0ull; }, ElfSectionStatus::unreadable},
        {"nobits.wbm", [](std::string& b) { sectionNamed(b, ".gmpxml").sh_type = SHT_NOBITS; },
         ElfSectionStatus::unreadable},
        {"name.wbm", [](std::string& b) { sectionNamed(b, ".gmpxml").sh_name = 0xfffffff0u; },
         ElfSectionStatus::absent},
    };
    for (const auto& row : rows)
        EXPECT_EQ(readElfSection(damagedCopy(temp, row.name, row.damage), ".gmpxml").status, row.status) << row.name;
}
