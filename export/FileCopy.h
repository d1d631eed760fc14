#pragma once
// Files the exporter copies into a plug-in whole (module files, the document's embedded files)
// go through a fixed buffer, so a large one never sits in memory, and through the program's safe
// writing: written beside the target and renamed over it once complete, so a failure keeps the
// old file. Main thread only.

#include "platform/ReadBounds.h"
#include "platform/ReplacingFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

inline constexpr std::size_t copyPieceBytes = std::size_t{1} << 20;

// A regular file opened once for reading and kept open until it is copied: what was checked is
// what is copied, whatever is done to its name meanwhile.
class OpenedFile
{
public:
    explicit OpenedFile(int descriptor) : descriptor_(descriptor) {}
    explicit OpenedFile(wb::platform::Descriptor descriptor) : descriptor_(descriptor.release()) {}
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    int descriptor() const { return descriptor_; }

private:
    int descriptor_;
};

// How a copy ended: the errno value of the failed read or write, 0 for none.
struct CopyResult
{
    int readError = 0;
    int writeError = 0;
    std::string reason; // why the write failed, as the file writer tells it (a refused link ...)

    bool ok() const { return readError == 0 && writeError == 0; }
};

// Copies the rest of the stream to `relative` below a folder held open, in pieces of
// copyPieceBytes, written beside the target and renamed over it (platform/ReplacingFile.h).
CopyResult copyStreamToFile(std::FILE* source, const wb::platform::Folder& folder,
                            const std::filesystem::path& relative);

// Copies the opened file, from its start whatever was read of it before, to `relative` below a
// folder held open.
CopyResult copyOpenedFile(const OpenedFile& source, const wb::platform::Folder& folder,
                          const std::filesystem::path& relative);

// The opened file's bytes, from its start to its end; `shown` names it on a line that waits for a
// writer of it. False with the errno value: EFBIG when it holds more than its kind may
// (platform/ReadBounds.h), its size then in `found` when given.
bool readOpenedFile(const OpenedFile& source, const std::string& shown, std::string& bytes, int& errorNumber,
                    const wb::platform::ReadBound& bound, uint64_t* found = nullptr);
