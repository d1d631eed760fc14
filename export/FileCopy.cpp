#include "export/FileCopy.h"

#include "core/TextEncoding.h"
#include "moduledb/ProgramFolders.h"
#include "platform/FileBytes.h"
#include "platform/ReplacingFile.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace
{
std::wstring reason(int errorNumber)
{
    return utf8ToWide(std::strerror(errorNumber));
}
} // namespace

CopyResult copyStreamToFile(std::FILE* source, const std::filesystem::path& target,
                            wb::platform::ReplacingFile::Link link)
{
    CopyResult result;
    wb::platform::ReplacingFile file;
    if (!file.open(target, 0, link))
    {
        result.writeError = file.error();
        return result;
    }
    const std::unique_ptr<char[]> piece(new char[copyPieceBytes]);
    for (;;)
    {
        errno = 0;
        const std::size_t got = std::fread(piece.get(), 1, copyPieceBytes, source);
        const int readError = std::ferror(source) ? (errno != 0 ? errno : EIO) : 0;
        errno = 0;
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
        if (got < copyPieceBytes)
            break;
    }
    if (!file.commit())
        result.writeError = file.error();
    return result;
}

std::wstring copyFileInPieces(const std::filesystem::path& source, const std::filesystem::path& target,
                              wb::platform::ReplacingFile::Link link)
{
    int errorNumber = 0;
    std::FILE* stream = wb::platform::openRegularFile(source.string(), errorNumber);
    if (!stream)
        return L"Can't read " + fromFileSystemPath(source) + L" : " + reason(errorNumber);
    const CopyResult result = copyStreamToFile(stream, target, link);
    std::fclose(stream);
    if (result.readError != 0)
        return L"Can't read " + fromFileSystemPath(source) + L" : " + reason(result.readError);
    if (result.writeError != 0)
        return L"Can't write " + fromFileSystemPath(target) + L" : " + reason(result.writeError);
    return {};
}
