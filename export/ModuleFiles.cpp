#include "export/ModuleFiles.h"

#include "core/TextEncoding.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <system_error>
#include <vector>

namespace
{
uint32_t bigEndianWord(const unsigned char* bytes)
{
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

uint32_t littleEndianWord(const unsigned char* bytes)
{
    return (uint32_t{bytes[3]} << 24) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[0];
}

const char* architectureName(uint32_t processorType)
{
    switch (processorType)
    {
    case 0x01000007u: return "X86_64";
    case 0x0100000Cu: return "ARM64";
    default: return "OTHER";
    }
}
} // namespace

std::string readMachOArchitectures(const std::filesystem::path& bundle)
{
    std::error_code ec;
    std::filesystem::path binary;
    for (std::filesystem::directory_iterator it(bundle / "Contents" / "MacOS", ec), end; !ec && it != end;
         it.increment(ec))
    {
        std::error_code typeError;
        if (it->is_regular_file(typeError))
        {
            binary = it->path();
            break;
        }
    }
    if (binary.empty())
        return {};

    std::ifstream in(binary, std::ios::binary);
    if (!in)
    {
        std::cerr << "Failed to open file: " << binary.string() << '\n';
        return {};
    }
    constexpr std::size_t headerBytes = 80;
    std::array<unsigned char, headerBytes> header{};
    in.read(reinterpret_cast<char*>(header.data()), headerBytes);
    if (static_cast<std::size_t>(in.gcount()) < headerBytes)
    {
        std::cerr << "Failed to read file: " << binary.string() << '\n';
        return {};
    }

    const uint32_t magic = bigEndianWord(header.data());
    const uint32_t count = bigEndianWord(header.data() + 4);
    std::vector<uint32_t> types;
    if ((magic == 0xCAFEBABEu || magic == 0xCAFEBABFu) && count >= 2)
    {
        const std::size_t entryBytes = magic == 0xCAFEBABEu ? 20 : 32;
        for (std::size_t i = 0; i < count && i < 4; ++i)
        {
            const std::size_t offset = 8 + i * entryBytes;
            if (offset + 4 > headerBytes)
                break;
            types.push_back(bigEndianWord(header.data() + offset));
        }
    }
    else
    {
        const bool thin64 = littleEndianWord(header.data()) == 0xFEEDFACFu;
        types.push_back(thin64 ? littleEndianWord(header.data() + 4) : 0u);
    }

    std::string names;
    for (uint32_t type : types)
    {
        if (!names.empty())
            names += ", ";
        names += architectureName(type);
    }
    return names;
}

std::string exportLogLine(std::wstring_view fileName, const ModuleCopyResult& result)
{
    std::string line = wideToUtf8(fileName);
    if (fileName.size() < 30)
        line.append(30 - fileName.size(), ' ');
    if (!result.copied)
        line += "[macOS WBM NOT FOUND]\n";
    else if (result.allArchitectures)
        line += "[Copied]\n";
    else
        line += "[Copied] (" + result.architectures + " only)\n";
    return line;
}
