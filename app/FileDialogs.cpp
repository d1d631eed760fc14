/*
 * Runs a file chooser from request to delivered path. runFileDialog turns the filter entries into
 * chooser filters, takes the start folder from the first filter's kind and hands the chooser a
 * reference-counted completion. When the chooser answers, Finished converts the result, and a
 * chosen path goes through deliveredFilePath, which also records its folder in the kind table, so
 * that the next dialog of that kind starts there.
 */
#include "app/FileDialogs.h"

#include "app/FileKind.h"
#include "core/EnumListIterator.h"
#include "core/PathUtils.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "moduledb/ProgramFolders.h"

namespace
{
std::vector<std::wstring> filterItems(const std::wstring& entry)
{
    std::vector<std::wstring> items;
    EnumListIterator it(entry);
    for (it.First(); !it.IsDone(); it.Next())
        items.push_back(it.ItemText());
    return items;
}

struct PathParts
{
    std::wstring parent;
    std::wstring name;
};

// The last element, and what comes before it without the separators between.
PathParts splitLastElement(const std::wstring& path)
{
    // "drums//kick.wav" gives "drums" and "kick.wav". A path that ends in a separator gives an
    // empty name, and runFileDialog then proposes none.
    const auto separator = path.find_last_of(L"/\\");
    if (separator == std::wstring::npos)
        return {{}, path};
    std::wstring parent = path.substr(0, separator);
    while (parent.size() > 1 && isPathSeparator(parent.back()))
        parent.pop_back();
    return {parent, path.substr(separator + 1)};
}

bool isAbsolutePath(const std::wstring& path)
{
    return !path.empty() && toFileSystemPath(path).is_absolute();
}

bool startsWithIgnoringCase(const std::wstring& text, const std::wstring& prefix)
{
    return text.size() >= prefix.size() && toLower(std::wstring_view(text).substr(0, prefix.size())) == toLower(prefix);
}
} // namespace

int32_t FileDialogCompletionCallback::queryInterface(const gmpi::api::Guid* iid, void** returnInterface)
{
    if (!returnInterface)
        return gmpi::result::fail;
    if (iid && (*iid == gmpi::api::IFileDialogCallback_iid || *iid == gmpi::api::IUnknown_iid))
    {
        *returnInterface = static_cast<gmpi::api::IFileDialogCallback*>(this);
        addRef();
        return gmpi::result::ok;
    }
    *returnInterface = nullptr;
    return gmpi::result::notSupported;
}

void FileDialogCompletionCallback::Finished(int32_t result, const char* path)
{
    // Only a zero result that comes with a path counts as chosen. The empty path sent otherwise is
    // replaced with the initial path by the function runFileDialog installs.
    if (!callable_)
        return;
    if (result == 0 && path)
        callable_(gmpi::api::fileChosen, utf8ToWide(path));
    else
        callable_(gmpi::api::fileNotChosen, {});
}

std::vector<std::wstring> fileDialogFiltersForExtension(bool open, const std::wstring& extension)
{
    // The asked extension stays in the first entry, because runFileDialog takes the primary kind
    // from there.
    std::vector<std::wstring> filters{extension == L"bmp" ? L"bmp,png,svg" : extension};
    if (open && extension == L"wirebenchprefab")
        filters.push_back(L"wirebench");
    return filters;
}

std::wstring deliveredFilePath(FileKindTable& kinds, const std::wstring& kindExtension, const std::wstring& chosen)
{
    std::wstring result = chosen;
    if (!kindExtension.empty())
    {
        FileKind* kind = kinds.get(kindExtension);
        const SplitPath parts = splitPath(chosen);
        // Recorded for a file outside the default folder too; only the shortening below depends on
        // the prefix.
        kind->lastFolder = parts.folder;
        if (!kind->defaultFolder.empty() && startsWithIgnoringCase(chosen, kind->defaultFolder))
        {
            // With the default folder "/home/u/audio", "/home/u/audio/drums/kick.wav" first
            // becomes "/drums/kick.wav" and, without its separator, "drums/kick.wav".
            result = chosen.substr(kind->defaultFolder.size());
            if (parts.extension == L"bmp")
                result = fileNameFromPath(result);
            // Only the rest of a shortened path: an absolute path here begins with "/".
            if (!result.empty() && isPathSeparator(result.front()))
                result.erase(0, 1);
        }
    }
    return result;
}

void runFileDialog(gmpi::api::IDialogHost* host, FileKindTable& kinds, bool open, std::vector<std::wstring> filters,
                   const std::wstring& initialPath, FileDialogCallback callback)
{
    const auto notChosen = [&]
    {
        if (callback)
            callback(gmpi::api::fileNotChosen, initialPath);
    };
    if (!host)
        return notChosen();
    // Added last so that it becomes the primary kind only when the caller gave no usable filter.
    filters.push_back(L"*");

    gmpi::api::IUnknown* made = nullptr;
    if (host->MakeFileChooser(open ? 0 : 1, &made) != gmpi::result::ok || !made)
        return notChosen();
    gmpi::api::IFileDialog* chooser = nullptr;
    made->queryInterface(&gmpi::api::IFileDialog_iid, reinterpret_cast<void**>(&chooser));
    made->release();
    if (!chooser)
        return notChosen();

    // Stays valid while later entries make the table add kinds, since rows are held by pointer.
    const FileKind* primary = nullptr;
    for (const auto& entry : filters)
    {
        const auto items = filterItems(entry);
        // The first item names the kind for the whole entry: "bmp,png,svg" is described as "Image
        // Files" for all three.
        const FileKind* kind = items.empty() ? nullptr : kinds.get(items.front());
        const std::string description = wideToUtf8(kind ? kind->description : std::wstring(L"All Files"));
        if (!primary)
            primary = kind;
        for (const auto& item : items)
            chooser->AddFilter(wideToUtf8(item).c_str(), description.c_str());
    }

    const PathParts initial = splitLastElement(initialPath);
    // The folder last used, not the default one, is the base: with "/home/u/audio" there, the
    // initial path "drums/kick.wav" starts in "/home/u/audio/drums" and proposes "kick.wav".
    const std::wstring base = primary ? primary->lastFolder : std::wstring();
    const std::wstring primaryExtension = primary ? primary->extensions.front() : std::wstring();
    std::wstring startFolder;
    if (initialPath.empty())
        startFolder = base;
    else if (!isAbsolutePath(initialPath))
    {
        const std::wstring inside =
            primaryExtension == L"bmp" ? appendPath(appendPath(base, L"skins"), L"default") : base;
        startFolder = initial.parent.empty() ? inside : appendPath(inside, initial.parent);
    }
    else
        startFolder = initial.parent;
    chooser->SetStartFolder(wideToUtf8(startFolder).c_str());
    if (!initial.name.empty())
        chooser->SetProposedName(wideToUtf8(initial.name).c_str());

    // The answer may come after this function has returned, so the strings and the callback are
    // captured by value. The table is captured by reference and must outlive the dialog.
    auto* completion = new FileDialogCompletionCallback(
        [&kinds, primaryExtension, initialPath, callback](int code, const std::wstring& path)
        {
            if (!callback)
                return;
            if (code == gmpi::api::fileChosen)
                callback(gmpi::api::fileChosen, deliveredFilePath(kinds, primaryExtension, path));
            else
                callback(gmpi::api::fileNotChosen, initialPath);
        });
    chooser->RunAsync(nullptr, completion);
    // Gives up this function's own reference; from here on the completion lives by the references
    // the chooser holds.
    completion->release();
    chooser->release();
}
