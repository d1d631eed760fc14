#pragma once
// ".vstpreset" files: one program's preset XML text kept in a VST3 preset container
// (platform/Vst3PresetContainer.h). The component state chunk "Comp" holds an int32 byte count
// and the text; the meta information chunk "Info" holds a "MetaInfo" XML naming the plug-in, its
// vendor and, when there is one, the preset's musical category. The text goes in and comes back
// unchanged, so a preset saved this way loads back into the same programs.
//
// The class id text of the header is the registry form's 32 hexadecimal digits in the order they
// are written, in upper case ("{0123ABCD-...}" gives "0123ABCD..."); any other form gives 32 zeros.
//
// Main thread (the exporter's thread as well); nothing is shared.

#include <string>

namespace VstPresetUtil
{
// Writes the file (created or replaced). False when it cannot be written; `errorNumber`, when
// given, receives the system's error number. A failed write leaves an old file as it was.
bool WritePreset(const std::wstring& path, const std::string& category, const std::string& vendorName,
                 const std::string& pluginName, const std::string& classIdText, const std::string& presetXml,
                 int* errorNumber = nullptr);

// The file's bytes, as WritePreset writes them.
std::string PresetFileBytes(const std::string& category, const std::string& vendorName, const std::string& pluginName,
                            const std::string& classIdText, const std::string& presetXml);

// The preset text; empty when the file cannot be read, holds more than a preset may
// (platform/ReadBounds.h: refused by its size before anything of it is read, with a line that
// names it), is damaged or holds no component state. The category, when asked for, is set only
// when the file names one.
std::string ReadPreset(const std::wstring& path, std::string* category = nullptr);
// The same for a regular file opened already (its descriptor stays the caller's), without the
// line: `errorNumber`, when given, receives EFBIG for a file past the bound, or the system's
// error number; 0 when the file was read or is no preset.
std::string ReadPresetFrom(int descriptor, std::string* category = nullptr, int* errorNumber = nullptr);

// The header's 32 characters for a class id in registry form.
std::string ClassIdText(const std::string& registryForm);
} // namespace VstPresetUtil
