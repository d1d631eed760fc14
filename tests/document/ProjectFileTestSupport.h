#pragma once
// Helpers of the project-file tests: module types shaped like the panel
// controls, a resource manager that records what it is asked, and saving and
// opening documents in a temporary folder.

#include "DocumentTestSupport.h"

#include "document/DocumentResources.h"
#include "support/TempFolder.h"

#include <memory>
#include <string>
#include <vector>

namespace doctest
{
// Installed for its lifetime.
struct RecordingResources : IDocumentResources
{
    RecordingResources() { setDocumentResources(this); }
    ~RecordingResources() override { setDocumentResources(nullptr); }
    void SetDocumentBasePath(const std::wstring& path) override { basePaths.push_back(path); }
    void SetDocumentFolder(const wb::platform::Folder& folder) override { folders.push_back(folder.duplicate()); }
    void ClearAllResourceUris() override { ++clears; }
    void ResolveResource(int32_t handle, const std::string& skin, const std::string& name,
                         const std::string& type) override
    {
        resolved.push_back({handle, skin, name, type});
    }

    struct Request
    {
        int32_t handle;
        std::string skin;
        std::string name;
        std::string type;
    };
    std::vector<std::wstring> basePaths;
    std::vector<wb::platform::Folder> folders;
    int clears = 0;
    std::vector<Request> resolved;
};

// A control drawn on the panel by a GUI of its own: "Signal Out", "Appearance" (default 1),
// "Show Readout", "Show Title On Panel" (both "1"), and the GUI pin "Hint".
Module_Info* sliderType();
// A module with a MIDI output and an enum input: "Channel", "MIDI Out".
Module_Info* keyboardType();

std::wstring wide(const std::string& text);
std::string narrow(const std::wstring& text);

// A document opened from a file, told to the application; null (with the
// reason in `error`) when the open fails.
std::unique_ptr<WirebenchDoc> openDocument(FakeApplication& application, const std::wstring& path,
                                           std::wstring* error = nullptr);
} // namespace doctest
