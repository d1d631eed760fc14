#pragma once
// Module-file helpers of the plug-in exporter: the architectures of a module's
// macOS bundle and the lines of the export log.

#include <filesystem>
#include <string>
#include <string_view>

// The processor architectures of the first regular file in bundle/Contents/MacOS,
// from its Mach-O header: "X86_64", "ARM64" or "OTHER" per entry, joined by ", ".
// Empty when there is no such file or its header cannot be read (the reason goes
// to standard error).
std::string readMachOArchitectures(const std::filesystem::path& bundle);

// How a module file fared in the export.
struct ModuleCopyResult
{
    bool copied = true;            // false: its macOS bundle could not be copied
    bool allArchitectures = false; // x86-64 and arm64 both present
    std::string architectures = "Windows";
};

inline constexpr const char* exportLogHeader = "WBM files required for plugin\n";

// One line of the export log: the name padded with blanks to 30 characters
// (counted in wide characters), then the outcome.
std::string exportLogLine(std::wstring_view fileName, const ModuleCopyResult& result);
