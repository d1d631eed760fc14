#pragma once
// Process-wide values that the document's writers, readers and edits consult.
// Main thread only. The project-file and clipboard issues add to these.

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

// Containerise and uncontainerise re-wire pins without telling sources.
inline bool suppressPlugUpstream = false;

// Export flags word of the DSP description writer: 0x4000 VST, 0x20000 JUCE.
inline int exportFlags = 0;
} // namespace doccontext

inline int getLoadingFileFormat()
{
    return doccontext::loadingFileFormat;
}
