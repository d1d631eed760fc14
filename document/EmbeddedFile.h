#pragma once
// Files an exported plug-in carries with it (images, samples, presets): read whole from where the
// document names them, and written unchanged into the export's folder. Main thread (the
// exporter's thread as well).

#include <string>

class ApplicationBase;

struct EmbeddedFile
{
    std::wstring text; // not used by the file helpers; empty
    std::wstring path; // the path as the document gives it
    std::string bytes; // the file's content
};

// Reads the file that `nameToResolve` (or, when that is empty, `path`) names, resolved by the
// application. An empty path asks for nothing: an empty record and true. False, with the system's
// reason in `error`, when the file cannot be read.
bool ReadTextFile(ApplicationBase* application, const std::wstring& path, const std::wstring& nameToResolve,
                  EmbeddedFile& record, std::wstring& error);

// Writes the record's bytes to the folder, under the file name of its path; `target` is the path
// written. False, with the system's reason in `error`, when it cannot be written (an old file is left
// as it was).
bool WriteTextFile(const EmbeddedFile& record, const std::wstring& folder, std::wstring& target, std::wstring& error);
