#pragma once
// The kinds of file the user deals with: which extensions belong to each, how a
// file dialog describes it, where such files live by default and where the user
// last picked one. The table only grows. Main thread only.

#include <memory>
#include <string>
#include <vector>

struct FileKind
{
    std::vector<std::wstring> extensions; // without the dot, lower case; "*" for every file
    std::wstring description;
    std::wstring defaultFolder;
    std::wstring lastFolder;
};

class FileKindTable
{
public:
    struct Folders
    {
        std::wstring documents;
        std::wstring audio; // also SoundFont files
        std::wstring midi;
        std::wstring images;
        std::wstring prefabs;
        std::wstring modules;
    };

    // Appends the seven standard kinds; each starts with its last folder at its default.
    void build(const Folders& folders);
    bool empty() const { return rows_.empty(); }
    std::size_t size() const { return rows_.size(); }
    const FileKind& row(std::size_t index) const { return *rows_.at(index); }

    // The first kind that lists the extension (compared in lower case); else a
    // new kind for it, seeded with the first kind's last folder. Never null, and
    // the pointer stays valid while the table lives.
    FileKind* get(const std::wstring& extension);
    // Never adds a kind; null when none lists the extension.
    const FileKind* find(const std::wstring& extension) const;

private:
    std::vector<std::unique_ptr<FileKind>> rows_;
};
