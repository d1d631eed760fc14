#pragma once
// ".aupreset" files: an XML property list whose "WBPRESET" string holds one program's preset XML
// text; "data" is twelve zero bytes, "manufacturer", "subtype" and "type" the plug-in's
// four-character codes as unsigned numbers (first character in the high byte), "version" 0.
// Lines end in LF; there is none after the closing "</plist>".
//
// Reading treats the file as outside input: its size comes from the file, no document type
// definition is fetched, and an entity reference that only a definition could explain makes the
// file unreadable rather than half read. Main thread (the exporter's thread as well).

#include <string>

// Writes the file (created or replaced). False when it cannot be written; `errorNumber`, when
// given, receives the system's error number. A failed write leaves an old file as it was.
bool WriteAuPreset(const std::wstring& path, const std::string& presetName, const std::string& type,
                   const std::string& manufacturer, const std::string& subtype, const std::string& presetXml,
                   int* errorNumber = nullptr);

// The file's text, as WriteAuPreset writes it.
std::string AuPresetText(const std::string& presetName, const std::string& type, const std::string& manufacturer,
                         const std::string& subtype, const std::string& presetXml);

// The "WBPRESET" text; empty when the file cannot be read, does not parse or holds none.
std::string ReadAuPreset(const std::wstring& path);
// The same from the file's bytes.
std::string ReadAuPresetText(const std::string& bytes);
