/*
 * Fills and searches the table of file kinds. build appends the standard rows, find returns the
 * first row that lists an extension, and get appends a new row when find has none. Row order
 * matters, since the first row lends its last folder to kinds added by get.
 */
#include "app/FileKind.h"

#include "core/TextUtils.h"

#include <algorithm>

void FileKindTable::build(const Folders& folders)
{
    const auto add = [this](std::vector<std::wstring> extensions, std::wstring description, std::wstring folder)
    {
        auto kind = std::make_unique<FileKind>();
        kind->extensions = std::move(extensions);
        kind->description = std::move(description);
        kind->defaultFolder = std::move(folder);
        rows_.push_back(std::move(kind));
    };
    add({L"*"}, L"All Files", folders.documents);
    add({L"wav", L"mp3", L"flac", L"ogg"}, L"Audio Files", folders.audio);
    add({L"mid"}, L"MIDI Files", folders.midi);
    add({L"sfz", L"sf2"}, L"SoundFont Files", folders.audio);
    add({L"bmp", L"png"}, L"Image Files", folders.images);
    add({L"wirebenchprefab"}, L"Prefabs", folders.prefabs);
    add({L"wbm"}, L"Modules", folders.modules);
    // Covers rows already present as well, so a later build would reset their last folders.
    for (auto& kind : rows_)
        kind->lastFolder = kind->defaultFolder;
}

const FileKind* FileKindTable::find(const std::wstring& extension) const
{
    // Only the argument is lowered: rows must hold lower-case extensions, as build and get store
    // them.
    const std::wstring lower = toLower(extension);
    for (const auto& kind : rows_)
    {
        if (std::find(kind->extensions.begin(), kind->extensions.end(), lower) != kind->extensions.end())
            return kind.get();
    }
    return nullptr;
}

FileKind* FileKindTable::get(const std::wstring& extension)
{
    if (const FileKind* known = find(extension))
        return const_cast<FileKind*>(known);
    auto kind = std::make_unique<FileKind>();
    kind->extensions = {toLower(extension)};
    kind->description = extension + L" Files";
    if (!rows_.empty())
        kind->defaultFolder = kind->lastFolder = rows_.front()->lastFolder;
    rows_.push_back(std::move(kind));
    return rows_.back().get();
}
