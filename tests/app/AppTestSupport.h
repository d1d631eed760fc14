#pragma once
// Shared fixtures of the application tests: data and documents folders in a
// temporary folder (restored afterwards), and a listener that records what the
// application tells it.

#include "app/FileKind.h"
#include "document/Notifier.h"
#include "support/TempFolder.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace apptest
{
// Points the application-data and documents folders into a fresh temporary
// folder and puts back the environment and the factory module folder afterwards.
class AppFolders
{
public:
    AppFolders();
    ~AppFolders();
    AppFolders(const AppFolders&) = delete;
    AppFolders& operator=(const AppFolders&) = delete;

    std::filesystem::path data() const { return temp.path() / "data"; }
    std::filesystem::path documents() const { return temp.path() / "documents"; }
    std::filesystem::path settingsFile() const { return data() / "Wirebench" / "Wirebench16.settings.xml"; }
    void writeSettings(const std::string& xml) const;

    wbtest::TempFolder temp;

private:
    std::optional<std::string> savedData_;
    std::optional<std::string> savedDocuments_;
    std::wstring savedPluginsFolder_;
    bool savedOverridden_ = false;
};

struct RecordingListener : Notifiable
{
    void OnNotify(Notifier* from, int code, void*) override
    {
        codes.push_back(code);
        if (code == notify::goingAway)
            from->RemoveListener(this);
    }
    int count(int code) const;
    std::vector<int> codes;
};

// The standard kinds over the folders /docs/, /audio/, /midi/, /program/, /prefabs/ and /modules/.
FileKindTable sampleFileKinds();

std::wstring wide(const std::filesystem::path& path);
std::string readFile(const std::filesystem::path& path);
} // namespace apptest
