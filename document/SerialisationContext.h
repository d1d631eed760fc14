#pragma once
// Process-wide values that the document's writers, readers and edits consult.
// Main thread only.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

class CContainer;

namespace doccontext
{
// The format number of the file being loaded; this value when no load runs.
inline constexpr int notLoading = 130041;
inline int loadingFileFormat = notLoading;

// The container whose selection a copy or prefab writes, and whether it writes
// everything inside it.
inline CContainer* copyRoot = nullptr;
inline bool copyAll = false;
// Set while a selection document is written: patch managers write only the
// parameters of copied modules.
inline bool clipboardMode = false;

// Pins a file being read may still add to its modules to reach the pin
// indexes it names; negative while no file is read. A file of a few bytes must
// not grow modules by gigabytes.
inline int64_t pinGrowthBudget = -1;

// Module types a loaded file describes that the installation cannot run, in
// the order met; reported and emptied when the master container is built.
inline std::vector<std::wstring> missingModuleIds;

// Containerise and uncontainerise re-wire pins without telling sources.
inline bool suppressPlugUpstream = false;

// Export flags word of the DSP description writer: 0x4000 VST, 0x20000 JUCE.
inline int exportFlags = 0;
} // namespace doccontext

inline int getLoadingFileFormat()
{
    return doccontext::loadingFileFormat;
}

inline bool pinGrowthAllowed(int64_t count)
{
    return doccontext::pinGrowthBudget < 0 || count <= doccontext::pinGrowthBudget;
}

inline void takePinGrowth(int64_t count)
{
    if (doccontext::pinGrowthBudget >= 0)
        doccontext::pinGrowthBudget -= std::min(count, doccontext::pinGrowthBudget);
}

// Sets the growth budget of one file for a scope.
class ScopedPinGrowthBudget
{
public:
    explicit ScopedPinGrowthBudget(int64_t pins) { doccontext::pinGrowthBudget = pins; }
    ~ScopedPinGrowthBudget() { doccontext::pinGrowthBudget = -1; }
    ScopedPinGrowthBudget(const ScopedPinGrowthBudget&) = delete;
    ScopedPinGrowthBudget& operator=(const ScopedPinGrowthBudget&) = delete;
};

// Lists the id once.
inline void RegisterMissingModule(const std::wstring& id)
{
    auto& ids = doccontext::missingModuleIds;
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

// Used when a module of an old id was converted to its successor.
inline void UnregisterMissingModule(const std::wstring& id)
{
    auto& ids = doccontext::missingModuleIds;
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}
