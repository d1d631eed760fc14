/*
 * Moves whole files between disk and an EmbeddedFile record. Reading fills the bytes and keeps the
 * document's path, from which writing later takes the file name.
 */
#include "document/EmbeddedFile.h"

#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "document/ApplicationBase.h"
#include "platform/FileBytes.h"
#include "platform/ReadBounds.h"

#include <cstring>

bool ReadTextFile(ApplicationBase* application, const std::wstring& path, const std::wstring& nameToResolve,
                  EmbeddedFile& record, std::wstring& error)
{
    // Resets the record first, so no bytes of an earlier file remain. The path stays as the
    // document gives it, even when another name is resolved.
    record = {{}, path, {}};
    if (path.empty())
        return true;
    const std::wstring name = nameToResolve.empty() ? path : nameToResolve;
    const std::wstring resolved = application ? application->ResolveFilename(name, L"") : name;
    int errorNumber = 0;
    if (!wb::platform::readFileBytes(wideToUtf8(resolved), record.bytes, errorNumber, wb::platform::embeddedFileBound))
    {
        error = utf8ToWide(std::strerror(errorNumber)) + L": " + resolved;
        return false;
    }
    return true;
}

bool WriteTextFile(const EmbeddedFile& record, const std::wstring& folder, std::wstring& target, std::wstring& error)
{
    target = folder;
    if (!target.empty() && !isPathSeparator(target.back()))
        target += L'/';
    // Only the file name is kept: "images/knob.png" written to "out" becomes "out/knob.png". An
    // empty folder gives the bare name.
    target += fileNameFromPath(record.path);
    int errorNumber = 0;
    if (!wb::platform::writeFileBytes(wideToUtf8(target), record.bytes, errorNumber))
    {
        error = utf8ToWide(std::strerror(errorNumber)) + L": " + target;
        return false;
    }
    return true;
}
