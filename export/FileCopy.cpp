/*
 * Copies an already opened file into a folder held open, through one heap buffer, and reports
 * failures as errno values. copyOpenedFile puts a stream on a duplicate descriptor and passes it
 * to copyStreamToFile, which opens the target and leaves the loop and the commit to
 * copyIntoOpened. The source descriptor stays open and its owner's, though its offset moves.
 */
#include "export/FileCopy.h"

#include "platform/OpenFileBytes.h"
#include "platform/ReplacingFile.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct StreamCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A stream of its own over the opened file, at its start. Null with errno set.
std::unique_ptr<std::FILE, StreamCloser> streamFromStart(const OpenedFile& source)
{
    // The copy shares the file's offset, so the start is sought each time.
    const int descriptor = ::fcntl(source.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0)
        return nullptr;
    std::FILE* stream = ::lseek(descriptor, 0, SEEK_SET) == 0 ? ::fdopen(descriptor, "rb") : nullptr;
    if (!stream)
    {
        // close may change errno, and copyOpenedFile reports it as the read error.
        const int failure = errno;
        ::close(descriptor);
        errno = failure;
    }
    return std::unique_ptr<std::FILE, StreamCloser>(stream);
}
} // namespace

OpenedFile::~OpenedFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

namespace
{
// Copies the rest of the stream into the file opened, and puts it in place.
CopyResult copyIntoOpened(std::FILE* source, wb::platform::ReplacingFile& file, bool opened)
{
    CopyResult result;
    if (!opened)
    {
        result.writeError = file.error();
        result.reason = file.reason();
        return result;
    }
    const std::unique_ptr<char[]> piece(new char[copyPieceBytes]);
    for (;;)
    {
        errno = 0;
        const std::size_t got = std::fread(piece.get(), 1, copyPieceBytes, source);
        // Taken before errno is cleared for the write. EIO stands in when errno was left at 0,
        // since ok() would read 0 as success.
        const int readError = std::ferror(source) ? (errno != 0 ? errno : EIO) : 0;
        errno = 0;
        // Bytes that came before a read error are still written, so a failing write is reported
        // ahead of it.
        if (got > 0 && std::fwrite(piece.get(), 1, got, file.stream()) != got)
        {
            result.writeError = errno != 0 ? errno : EIO;
            return result; // the temporary goes with `file`; the old target stays
        }
        if (readError != 0)
        {
            result.readError = readError;
            return result;
        }
        // A short piece without an error is the end. A source of exactly 2 * copyPieceBytes takes
        // a third read, which gets 0; an empty one commits an empty target.
        if (got < copyPieceBytes)
            break;
    }
    if (!file.commit())
    {
        result.writeError = file.error();
        result.reason = file.reason();
    }
    return result;
}
} // namespace

CopyResult copyStreamToFile(std::FILE* source, const wb::platform::Folder& folder,
                            const std::filesystem::path& relative)
{
    wb::platform::ReplacingFile file;
    const bool opened = file.openIn(folder, relative);
    return copyIntoOpened(source, file, opened);
}

CopyResult copyOpenedFile(const OpenedFile& source, const wb::platform::Folder& folder,
                          const std::filesystem::path& relative)
{
    const auto stream = streamFromStart(source);
    if (!stream)
    {
        // The target has not been opened yet, so it is untouched.
        CopyResult result;
        result.readError = errno != 0 ? errno : EIO;
        return result;
    }
    return copyStreamToFile(stream.get(), folder, relative);
}

bool readOpenedFile(const OpenedFile& source, const std::string& shown, std::string& bytes, int& errorNumber,
                    const wb::platform::ReadBound& bound, uint64_t* found)
{
    return wb::platform::readOpenFile(source.descriptor(), shown, bytes, errorNumber, bound.bytes, found);
}
