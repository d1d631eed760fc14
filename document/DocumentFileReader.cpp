#include "document/DocumentFileReader.h"

#include "core/TextEncoding.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
bool allowedCharacter(uint32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

int digitValue(char c, bool hex)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (hex && c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Why the reference that starts at `at` ("&#") is not allowed; empty when it is.
std::wstring referenceProblem(std::string_view text, std::size_t at, int line)
{
    std::size_t end = at + 2;
    const bool hex = end < text.size() && text[end] == 'x';
    if (hex)
        ++end;
    const std::size_t firstDigit = end;
    uint32_t value = 0;
    for (; end < text.size(); ++end)
    {
        const int digit = digitValue(text[end], hex);
        if (digit < 0)
            break;
        if (value <= 0x10FFFF) // past that it is refused whatever follows; stop before it overflows
            value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
    }
    const bool wellFormed = end > firstDigit && end < text.size() && text[end] == ';';
    if (wellFormed && allowedCharacter(value))
        return {};
    // As written, up to its ';' (or a few bytes when there is none); the message service makes it printable.
    constexpr std::size_t shownLength = 16;
    std::size_t shownEnd = wellFormed ? end + 1 : end + (end < text.size() ? 1 : 0);
    std::wstring shown = utf8ToWide(text.substr(at, std::min(shownEnd - at, shownLength)));
    if (shownEnd - at > shownLength)
        shown += L"...";
    return L"the character reference \"" + shown + L"\" on line " + std::to_wstring(line) +
           (wellFormed ? L" stands for no character XML allows" : L" is malformed");
}

std::wstring firstProblem(const char* text, int line)
{
    if (!text)
        return {};
    const std::string_view view(text);
    for (std::size_t at = view.find("&#"); at != std::string_view::npos; at = view.find("&#", at + 2))
    {
        if (std::wstring problem = referenceProblem(view, at, line); !problem.empty())
            return problem;
    }
    return {};
}
} // namespace

std::wstring badCharacterReference(std::string_view xml)
{
    // Entities left as written, so each reference can be seen.
    tinyxml2::XMLDocument raw(false, tinyxml2::PRESERVE_WHITESPACE);
    if (raw.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS)
        return {};
    // Without recursion: nesting depth is the file's to choose.
    std::vector<const tinyxml2::XMLNode*> pending{raw.FirstChild()};
    while (!pending.empty())
    {
        const tinyxml2::XMLNode* node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        pending.push_back(node->NextSibling());
        if (const tinyxml2::XMLElement* element = node->ToElement())
        {
            for (const tinyxml2::XMLAttribute* attribute = element->FirstAttribute(); attribute;
                 attribute = attribute->Next())
            {
                if (std::wstring problem = firstProblem(attribute->Value(), attribute->GetLineNum()); !problem.empty())
                    return problem;
            }
            pending.push_back(element->FirstChild());
        }
        else if (const tinyxml2::XMLText* text = node->ToText(); text && !text->CData())
        {
            if (std::wstring problem = firstProblem(text->Value(), text->GetLineNum()); !problem.empty())
                return problem;
        }
    }
    return {};
}

tinyxml2::XMLError loadDocumentXml(const std::string& path, tinyxml2::XMLDocument& document, std::wstring& badReference)
{
    badReference.clear();
    const auto close = [](std::FILE* file) { std::fclose(file); };
    const std::unique_ptr<std::FILE, decltype(close)> file(std::fopen(path.c_str(), "rb"), close);
    if (!file)
        return tinyxml2::XML_ERROR_FILE_NOT_FOUND;
    std::string bytes;
    char chunk[65536];
    while (const std::size_t read = std::fread(chunk, 1, sizeof chunk, file.get()))
        bytes.append(chunk, read);
    if (std::ferror(file.get()))
        return tinyxml2::XML_ERROR_FILE_READ_ERROR;
    const tinyxml2::XMLError result = document.Parse(bytes.data(), bytes.size());
    if (result == tinyxml2::XML_SUCCESS)
        badReference = badCharacterReference(bytes);
    return result;
}
