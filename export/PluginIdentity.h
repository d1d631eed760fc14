#pragma once
// Identity helpers of the plug-in exporter: the version parser, extension
// removal and the template copier that fills Info.plist, CMake and pipeline
// templates. Stateless, any thread.

#include "core/PathUtils.h"
#include "platform/Descriptor.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reads "major.minor.patch", each part 0-255 (leading zeros allowed, no blanks);
// an empty text is "1.0.0". On rejection the values are left as they were.
bool parseVersionNumber(std::wstring_view text, std::array<int, 3>& version);

// The text before its last "." that follows the last "/" or "\"; else unchanged.
std::wstring removeExtension(std::wstring_view text);

// How inserted values are written so that the filled file stays well formed.
enum class SubstitutionEscape
{
    xml,         // Info.plist
    cmakeQuoted, // inside a CMake quoted argument: \ " $ escaped, control characters refused
    yamlQuoted,  // inside a YAML double-quoted scalar
};

using SubstitutionList = std::vector<std::pair<std::string, std::string>>;

// Copies the template line by line (each written with a line feed), replacing
// every placeholder. The template is opened once as a regular file and read
// bounded. One pass over the template's own text: at each position the
// first pair (in list order) whose placeholder starts there is replaced, and the
// inserted value is never searched again. The template is checked before the
// target is touched, and the target is written through a temporary file renamed
// over it, so a failure leaves an older target as it was. Empty on success,
// else the error text.
std::wstring copyFileWithSubstitutions(const std::filesystem::path& templatePath,
                                       const std::filesystem::path& targetPath, const SubstitutionList& substitutions,
                                       SubstitutionEscape escape);

// The same, the filled text into `output` (`targetPath` names the target in messages). Empty on
// success, else the error text.
std::wstring fillTemplate(const std::filesystem::path& templatePath, const std::filesystem::path& targetPath,
                          const SubstitutionList& substitutions, SubstitutionEscape escape, std::string& output);
// The same from the template opened already (`templatePath` names it; invalid: it could not be opened).
std::wstring fillTemplate(const wb::platform::Descriptor& file, const std::filesystem::path& templatePath,
                          const std::filesystem::path& targetPath, const SubstitutionList& substitutions,
                          SubstitutionEscape escape, std::string& output);

// Why the UTF-8 text cannot go into the files an export writes (property lists,
// preset files, data files, YAML pipelines); empty when it can. Refused: bytes
// that are not UTF-8, control characters other than tab, line feed and carriage
// return, U+FFFE and U+FFFF; with `xmlText`, also character references to any of
// those or past U+10FFFF.
std::wstring unstorableTextReason(std::string_view text, bool xmlText = false);

// The value as written into a file of the given kind; false for a value the kind
// cannot hold (see unstorableTextReason; any control character in a CMake argument).
bool escapeSubstitutionValue(std::string_view value, SubstitutionEscape escape, std::string& escaped);

// The file or product name an export setting gives: its last path component
// without its last extension, made safe as a file name. Empty when nothing
// usable is left (empty, all dots, only refused characters): the caller refuses
// the export before writing anything.
std::wstring exportNameStem(std::wstring_view setting);

// A fresh identifier: 32 lower-case hexadecimal digits (a random 128-bit value).
std::string newIdentifierHex();

// Overwrites the first 33 bytes of every "_GUID_GOES_HERE_PLUS_SOME_MORE_CHARTR"
// in the AU runtime with "_" + the identifier's 32 digits; "ARTR" stays.
void patchComponentIdentifier(std::string& binary, std::string_view identifierHex);

// The AU runtime template, opened already from the program's templates (`templatePath` names it),
// with a fresh identifier patched in, into `binary`. Empty on success, else the error text naming
// the template.
std::wstring componentBinary(const wb::platform::Descriptor& runtime, const std::filesystem::path& templatePath,
                             std::string& binary);

// A name that becomes one path component (a file or product name, a program
// name): no separators, none of < > : " | ? * ^, no control characters, no
// run of dots.
inline std::wstring sanitiseFileName(std::wstring_view name)
{
    return fileNameFromTitle(name);
}

// The values an exported plug-in carries.
struct PluginIdentity
{
    std::wstring fileName;        // stem of vst_dll_name
    std::wstring productName;     // stem of vst_product, else the file name
    std::string vendorName;       // "Wirebench" when the application has none
    std::string vendorCode;       // four characters
    std::string pluginCodeText;   // vst_4char_id
    int32_t pluginCodeNumber = 0; // its four-character code
    std::array<int, 3> version{1, 0, 0};
    std::string versionText;         // 1.2.3
    std::string fourPartVersionText; // 1.2.3.0
    std::string versionIntegerText;  // (major << 16) | (minor << 8) | patch
    bool instrument = false;
    bool hasMidiInput = false;
    std::string auType; // aumu, aumf or aufx
    std::string auTag;  // Synthesizer or Effects
    std::string copyright;
    std::string website;
    std::string getInfo; // file name, version and copyright
};

// What the identity is worked out from.
struct IdentitySource
{
    std::wstring fileName;
    std::wstring productName;
    std::array<int, 3> version{1, 0, 0};
    std::wstring pluginCode;
    int32_t flags = 0;
    bool hasMidiInput = false;
    std::wstring copyright;
    std::wstring website;
    std::string vendorName;
    std::string vendorCode;
};
PluginIdentity makePluginIdentity(const IdentitySource& source);

// The placeholders of the two Info.plist templates and what replaces them.
SubstitutionList vst3InfoPlistSubstitutions(const PluginIdentity& identity);
SubstitutionList auInfoPlistSubstitutions(const PluginIdentity& identity);
