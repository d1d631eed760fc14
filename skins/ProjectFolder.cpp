#include "skins/ProjectFolder.h"

#include "core/TextEncoding.h"
#include "moduledb/MessageSink.h"
#include "platform/FileBytes.h"
#include "platform/Folder.h"
#include "platform/ReplacingFile.h"
#include "platform/UtfConversion.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// A version file holds a few digits; anything longer is no version file.
constexpr uint64_t largestVersionFile = 4096;

std::wstring errorText(int error)
{
    return utf8ToWide(std::error_code(error, std::generic_category()).message());
}

// One decimal integer after blanks, as a stream reads it; 0 when there is none or it is out of range.
int32_t leadingInteger(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    if (at < text.size() && text[at] == '+')
        ++at;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    (void)end;
    return error == std::errc() ? value : 0;
}

// False when `at` cannot be made a folder to write into; see folderToInstallInto. A link there is
// walked by the one link rule: followed, or refused (named on a line by the walk).
bool readyFolder(const fs::path& at, std::wstring& problem)
{
    if (::mkdir(at.c_str(), 0777) != 0 && errno != EEXIST)
    {
        problem = pathForMessage(at) + L": " + errorText(errno);
        return false;
    }
    wb::platform::PathProblem walk;
    if (wb::platform::Folder::open(at, walk).valid())
        return true;
    problem = walk.error == ENOTDIR ? pathForMessage(at) + L": not a folder" : utf8ToWide(walk.describe());
    return false;
}
} // namespace

std::wstring readErrorText(int error)
{
    // The regular-file opener's answer for a FIFO, a socket or a device.
    return error == EINVAL ? L"not a regular file" : errorText(error);
}

std::wstring pathForMessage(const fs::path& path)
{
    return utf8ToWide(wb::platform::escapeInvalidUtf8(path.string()));
}

int32_t readResourceVersion(const fs::path& versionFile)
{
    static std::set<fs::path> told; // the skins and the prefabs both read it at start
    std::string bytes;
    int error = 0;
    if (wb::platform::readFileBytes(versionFile.string(), bytes, error, largestVersionFile))
        return leadingInteger(bytes);
    // A link the rule does not follow is named by the walk; it reads as missing.
    if (error != ENOENT && error != ENOTDIR && error != EPERM && told.insert(versionFile).second)
        MessageSink::show(L"The resource version file " + pathForMessage(versionFile) + L" cannot be read (" +
                              readErrorText(error) + L"): it counts as missing",
                          messagetype::warning);
    return 0;
}

bool writeResourceVersion(const fs::path& versionFile, int32_t version, std::wstring& problem)
{
    // A FIFO, folder or device there (through a link the rule follows, too) is left as it is: the
    // reader has named it.
    wb::platform::Target there;
    wb::platform::PathProblem walk;
    if (wb::platform::findTarget(nullptr, versionFile, there, walk))
    {
        if (there.ownDescriptor >= 0 || (there.exists && there.refusedLink.empty() && !S_ISREG(there.entry.st_mode)))
            return true;
    }
    else if (walk.error == EISDIR)
        return true;
    const std::string text = std::to_string(version);
    wb::platform::ReplacingFile file;
    int failure = 0;
    if (!file.open(versionFile))
        failure = file.error();
    else if (std::fwrite(text.data(), 1, text.size(), file.stream()) != text.size())
        failure = errno != 0 ? errno : EIO;
    else if (!file.commit())
        failure = file.error();
    if (failure != 0)
        problem = L"cannot write " + pathForMessage(versionFile) + L": " +
                  (file.reason().empty() ? errorText(failure) : utf8ToWide(file.reason()));
    return failure == 0;
}

fs::path folderToInstallInto(const fs::path& folder, int checked, std::wstring& problem)
{
    fs::path base = folder.has_filename() ? folder : folder.parent_path();
    std::vector<fs::path> below;
    for (int level = 0; level < checked && base.has_filename(); ++level)
    {
        below.insert(below.begin(), base.filename());
        base = base.parent_path();
    }
    std::error_code ec;
    if (!base.empty())
    {
        fs::create_directories(base, ec);
        if (ec)
        {
            problem = pathForMessage(base) + L": " + utf8ToWide(ec.message());
            return {};
        }
    }
    fs::path at = base;
    for (const fs::path& name : below)
    {
        at /= name;
        if (!readyFolder(at, problem))
            return {};
    }
    fs::path resolved = fs::canonical(at, ec);
    if (ec)
    {
        problem = pathForMessage(at) + L": " + utf8ToWide(ec.message());
        return {};
    }
    return resolved;
}
