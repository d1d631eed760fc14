#pragma once
// The largest file of each kind the program reads whole into memory, every bound of the program in
// this one place; the reader checks it on the descriptor it reads. Each bound is far above any
// real file of its kind (a document of 100,000 cables is under 8 MiB), so a file past it is none:
// a sparse file, a damaged download. It is refused before a byte of it is read, and a file that
// grows while it is read stops at the bound too.

#include <cstdint>
#include <string>

namespace wb::platform
{
struct ReadBound
{
    const char* kind; // as a line names it: "a document"
    uint64_t bytes;
};

inline constexpr ReadBound documentBound{"a document", uint64_t{256} << 20};
inline constexpr ReadBound presetBound{"a preset", uint64_t{16} << 20};
inline constexpr ReadBound embeddedFileBound{"an embedded file", uint64_t{256} << 20};
inline constexpr ReadBound imageBound{"an image", uint64_t{256} << 20};
inline constexpr ReadBound resourceBound{"a resource of the program", uint64_t{64} << 20};
inline constexpr ReadBound snapshotSettingsBound{"a snapshot configuration", uint64_t{1} << 20};
// A bundle's description file, or the description section of a module library.
inline constexpr ReadBound moduleDescriptionBound{"a module description", uint64_t{64} << 20};
// The export's templates and runtimes of the program's folder.
inline constexpr ReadBound templateBound{"a template of the program", uint64_t{256} << 20};
// A skin's fonts and colours.
inline constexpr ReadBound globalTxtBound{"a skin's global.txt", uint64_t{1} << 20};
// The installed skins' version: a few digits.
inline constexpr ReadBound versionFileBound{"a version file", 4096};

// [any thread] Why a file of `size` bytes is not read, as the end of a sentence: "it holds
// 1099511627776 bytes, more than the 256 MiB (268435456 bytes) a document may hold".
std::string pastBoundReason(uint64_t size, const ReadBound& bound);
// [any thread] Says so on a line for the file at `path`: "Not read: "<path>": it holds ...".
void noticePastBound(const std::string& path, uint64_t size, const ReadBound& bound);
} // namespace wb::platform
