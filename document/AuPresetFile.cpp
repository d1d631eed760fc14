/*
 * Writes and reads a preset as an XML property list that carries the program's own preset XML as
 * one escaped string under the key WBPRESET. Writing builds the complete text in memory and then
 * stores it in one call. Reading loads the bytes up to a size bound, checks their entities, parses
 * them and walks the dictionary for that key. Every failure on the reading side gives the empty
 * string, so callers cannot tell it from an empty preset.
 */
#include "document/AuPresetFile.h"

#include "core/NumberUtils.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "platform/FileBytes.h"
#include "platform/ReadBounds.h"

#include <cstring>
#include <string_view>
#include <tinyxml2.h>

namespace
{
// The search resumes behind the inserted text, so "&" replaced by "&amp;" at 0 goes on at 5 and
// does not find its own result again. The text searched for must not be empty.
void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// "&" first, so the entities the later passes add are not escaped again.
std::string escaped(std::string text)
{
    replaceAll(text, "&", "&amp;");
    replaceAll(text, "<", "&lt;");
    replaceAll(text, ">", "&gt;");
    return text;
}

std::string codeNumber(const std::string& code)
{
    // The cast makes the number print unsigned, so a code with its top bit set gets no minus sign.
    return std::to_string(static_cast<uint32_t>(fourCharCode(std::string_view(code))));
}

bool isDigit(char c, bool hexadecimal)
{
    return (c >= '0' && c <= '9') || (hexadecimal && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// True when every "&" starts one of XML's own entities or a character reference: anything else
// would need a document type definition, which is never read.
bool hasOnlyOwnEntities(std::string_view text)
{
    static constexpr std::string_view own[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1))
    {
        const std::string_view rest = text.substr(at);
        bool known = false;
        for (const std::string_view entity : own)
            known = known || rest.substr(0, entity.size()) == entity;
        // Accepts decimal and hexadecimal references that have at least one digit and a closing
        // semicolon. In "&#65;" the digits run from 2 to 3 and the semicolon stands at 4; "&#x;"
        // has no digit and fails. The size test guards the look at rest[2].
        if (!known && rest.size() > 2 && rest[1] == '#')
        {
            const bool hexadecimal = rest[2] == 'x';
            size_t i = hexadecimal ? 3 : 2;
            const size_t first = i;
            while (i < rest.size() && isDigit(rest[i], hexadecimal))
                ++i;
            known = i > first && i < rest.size() && rest[i] == ';';
        }
        if (!known)
            return false;
    }
    return true;
}
} // namespace

std::string AuPresetText(const std::string& presetName, const std::string& type, const std::string& manufacturer,
                         const std::string& subtype, const std::string& presetXml)
{
    // The three codes are written as decimal integers, while the name and the preset XML are
    // escaped. The preset's own markup thus becomes plain text inside one string element, and
    // parsing turns it back.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n"
           "<dict>\n"
           "\t<key>WBPRESET</key>\n"
           "\t<string>" +
           escaped(presetXml) +
           "</string>\n"
           "\t<key>data</key>\n"
           "\t<data>\n"
           "\tAAAAAAAAAAAAAAAA\n"
           "\t</data>\n"
           "\t<key>manufacturer</key>\n"
           "\t<integer>" +
           codeNumber(manufacturer) +
           "</integer>\n"
           "\t<key>name</key>\n"
           "\t<string>" +
           escaped(presetName) +
           "</string>\n"
           "\t<key>subtype</key>\n"
           "\t<integer>" +
           codeNumber(subtype) +
           "</integer>\n"
           "\t<key>type</key>\n"
           "\t<integer>" +
           codeNumber(type) +
           "</integer>\n"
           "\t<key>version</key>\n"
           "\t<integer>0</integer>\n"
           "</dict>\n"
           "</plist>";
}

bool WriteAuPreset(const std::wstring& path, const std::string& presetName, const std::string& type,
                   const std::string& manufacturer, const std::string& subtype, const std::string& presetXml,
                   int* errorNumber)
{
    int error = 0;
    const bool written = wb::platform::writeFileBytes(
        wideToUtf8(path), AuPresetText(presetName, type, manufacturer, subtype, presetXml), error);
    // The caller's error number is touched only on failure, and a null pointer means that the
    // caller does not want it.
    if (!written && errorNumber)
        *errorNumber = error;
    return written;
}

std::string ReadAuPreset(const std::wstring& path)
{
    std::string bytes;
    int error = 0;
    if (!wb::platform::readFileBytes(wideToUtf8(path), bytes, error, wb::platform::presetBound))
        return {};
    return ReadAuPresetText(bytes);
}

std::string ReadAuPresetText(const std::string& bytes)
{
    // This has to happen before parsing, because tinyxml2 lets an unknown entity through as
    // literal text instead of reporting an error.
    if (!hasOnlyOwnEntities(bytes))
        return {};
    // The first argument turns entities back into characters, which undoes the escaping done on
    // writing. Preserving white space keeps blanks inside the embedded preset from being folded.
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS)
        return {};
    const tinyxml2::XMLElement* root = document.RootElement();
    const tinyxml2::XMLElement* dict =
        root && std::strcmp(root->Name(), "plist") == 0 ? root->FirstChildElement("dict") : nullptr;
    if (!dict)
        return {};
    std::string key;
    // A property list dictionary alternates key and value elements, so the last key seen names the
    // value that follows it.
    for (const auto* element = dict->FirstChildElement(); element; element = element->NextSiblingElement())
    {
        // GetText gives null for an element without text, and a std::string must not be built from
        // null.
        if (std::strcmp(element->Name(), "key") == 0)
            key = emptyIfNull(element->GetText());
        else if (std::strcmp(element->Name(), "string") == 0 && key == "WBPRESET")
            return emptyIfNull(element->GetText());
    }
    return {};
}
