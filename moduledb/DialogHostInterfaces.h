#pragma once
// File dialogs as documents, modules and plug-in GUIs ask for them: a dialog host (provided by the
// user interface; the command line has none) makes file choosers, and a chooser reports the end
// of its dialog to a completion object. Main thread only.

#include "moduledb/PluginInterfaces.h"

#include <cstdint>

namespace gmpi::api
{
// Callback codes of the application's file dialogs: a file was chosen, or the dialog was
// cancelled or never shown.
inline constexpr int fileChosen = 1;
inline constexpr int fileNotChosen = 2;

inline constexpr MpGuid IFileDialogCallbackId{
    0x909C13FA, 0x6059, 0x4A9B, {0xA6, 0x2E, 0x03, 0x40, 0x75, 0x34, 0xDA, 0x05}};

class IFileDialogCallback : public IMpUnknown
{
public:
    // Result 0 with a UTF-8 path: chosen; anything else: cancelled.
    virtual void Finished(int32_t result, const char* path) = 0;

protected:
    ~IFileDialogCallback() = default;
};

// A file chooser made by the dialog host; released by its user.
class IFileDialog : public IMpUnknown
{
public:
    virtual int32_t AddFilter(const char* extension, const char* description) = 0;
    virtual int32_t SetProposedName(const char* fileName) = 0;
    virtual int32_t SetStartFolder(const char* folder) = 0;
    // Keeps a reference on the callback until it calls Finished.
    virtual int32_t RunAsync(const void* ownerRect, IFileDialogCallback* callback) = 0;

protected:
    ~IFileDialog() = default;
};

class IDialogHost
{
public:
    // Type 0 opens a file, 1 saves one; the chooser comes with one reference.
    virtual int32_t MakeFileChooser(int32_t dialogType, IFileDialog** chooser) = 0;

protected:
    ~IDialogHost() = default;
};
} // namespace gmpi::api
