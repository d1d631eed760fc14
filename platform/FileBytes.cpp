#include "platform/FileBytes.h"

#include "platform/Folder.h"
#include "platform/LeftCopies.h"
#include "platform/OpenFileBytes.h"
#include "platform/OpenFileLock.h"
#include "platform/ReadBounds.h"
#include "platform/WholeFileWrite.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wb::platform
{
namespace
{
// Walked to once and opened without blocking (a FIFO or a device would otherwise wait for a writer
// for ever); its earlier bytes back first, where a run that wrote it in place ended half way.
Descriptor openWhole(const std::string& path, int& errorNumber)
{
    PathProblem problem;
    Folder holder;
    Descriptor file = openWithEarlierBytes(path, problem, holder);
    if (!file.valid())
        errorNumber = problem.error;
    return file;
}
} // namespace

std::FILE* openRegularFile(const std::string& path, int& errorNumber)
{
    Descriptor descriptor = openWhole(path, errorNumber);
    if (!descriptor.valid())
        return nullptr;
    // Read as a whole: never while another run writes it over where it stands.
    if (!takeReadTurn(descriptor.get(), path, errorNumber))
        return nullptr;
    std::FILE* file = ::fdopen(descriptor.get(), "rb");
    if (!file)
    {
        errorNumber = errno;
        endReadTurn(descriptor.get());
    }
    else
        descriptor.release();
    return file;
}

void closeRegularFile(std::FILE* file) noexcept
{
    if (!file)
        return;
    endReadTurn(::fileno(file));
    std::fclose(file);
}

bool readFileBytes(const std::string& path, std::string& bytes, int& errorNumber, const ReadBound& bound)
{
    bytes.clear();
    const Descriptor file = openWhole(path, errorNumber);
    if (!file.valid())
        return false;
    uint64_t size = 0;
    if (readOpenFile(file.get(), path, bytes, errorNumber, bound.bytes, &size))
        return true;
    if (errorNumber == EFBIG)
        noticePastBound(path, size, bound);
    return false;
}

bool writeFileBytes(const std::string& path, std::string_view bytes, int& errorNumber)
{
    const int failure = path.empty() ? ENOENT : replaceFileContents(path, bytes);
    if (failure != 0)
        errorNumber = failure;
    return failure == 0;
}
} // namespace wb::platform
