#include "document/DocumentFileWriter.h"

#include "core/TextEncoding.h"
#include "platform/WholeFileWrite.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// A byte that XML 1.0 allows in no form, not even as a character reference.
bool forbiddenInXml(unsigned char c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}
bool isXmlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// An XML reader turns a raw carriage return into a line feed, and a raw tab or line break in an
// attribute into a blank: such characters are written as references so they come back as they were.
bool changedByReaders(char c, bool inAttribute)
{
    return c == '\r' || (inAttribute && (c == '\t' || c == '\n'));
}

// The value with the markup characters escaped as the printer escapes them (text: & < >;
// attributes also " and ') and every character a reader would change as a reference.
std::string escapedValue(const char* value, bool inAttribute)
{
    std::string out;
    for (const char* c = value; *c; ++c)
    {
        switch (*c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += inAttribute ? "&quot;" : "\"";
            break;
        case '\'':
            out += inAttribute ? "&apos;" : "'";
            break;
        default:
            if (changedByReaders(*c, inAttribute))
                out += "&#" + std::to_string(static_cast<int>(*c)) + ";";
            else
                out += *c;
        }
    }
    return out;
}

bool anyChangedByReaders(const char* value, bool inAttribute)
{
    for (const char* c = value; *c; ++c)
        if (changedByReaders(*c, inAttribute))
            return true;
    return false;
}

class DocumentPrinter : public tinyxml2::XMLPrinter
{
public:
    DocumentPrinter() : tinyxml2::XMLPrinter(nullptr, false) {}

    bool VisitEnter(const tinyxml2::XMLElement& element, const tinyxml2::XMLAttribute* attribute) override
    {
        const tinyxml2::XMLElement* parent = element.Parent() ? element.Parent()->ToElement() : nullptr;
        OpenElement(element.Name(), parent ? CompactMode(*parent) : false); // printed without compact mode
        for (; attribute; attribute = attribute->Next())
        {
            const char* value = attribute->Value();
            if (!anyChangedByReaders(value, true))
            {
                PushAttribute(attribute->Name(), value);
                continue;
            }
            Putc(' ');
            Write(attribute->Name());
            Write("=\"");
            Write(escapedValue(value, true).c_str());
            Putc('"');
        }
        return true;
    }

    bool Visit(const tinyxml2::XMLText& text) override
    {
        const char* value = text.Value();
        if (text.CData() || !value || !*value)
            return tinyxml2::XMLPrinter::Visit(text);
        const bool blanksOnly = std::all_of(value, value + std::strlen(value), isXmlBlank);
        if (!blanksOnly && !anyChangedByReaders(value, false))
            return tinyxml2::XMLPrinter::Visit(text);
        PushText(""); // closes the start tag and keeps the end tag on this line
        if (!blanksOnly)
        {
            Write(escapedValue(value, false).c_str());
            return true;
        }
        for (const char* c = value; *c; ++c)
        {
            const std::string reference = "&#" + std::to_string(static_cast<int>(*c)) + ";";
            Write(reference.c_str());
        }
        return true;
    }
};
} // namespace

std::string printDocumentXml(const tinyxml2::XMLDocument& document)
{
    DocumentPrinter printer;
    document.Print(&printer);
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}

std::wstring unreadableXmlReason(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are not characters either.
        const bool nonCharacter = c == 0xEF && i + 2 < bytes.size() &&
                                  static_cast<unsigned char>(bytes[i + 1]) == 0xBF &&
                                  (static_cast<unsigned char>(bytes[i + 2]) & 0xFE) == 0xBE;
        if (forbiddenInXml(c) || nonCharacter)
            return L"a name or value holds a control character, which a document file cannot store";
    }
    tinyxml2::XMLDocument check(true, tinyxml2::PRESERVE_WHITESPACE);
    const tinyxml2::XMLError result = check.Parse(bytes.data(), bytes.size());
    if (result == tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED)
        return L"containers are nested too deeply for the file to be opened again";
    if (result != tinyxml2::XML_SUCCESS)
        return L"the file could not be read again (" + utf8ToWide(tinyxml2::XMLDocument::ErrorIDToName(result)) + L")";
    return {};
}

namespace
{
template <typename Write>
bool writeCheckedDocument(const std::wstring& path, std::string_view bytes, std::wstring& error, const Write& write)
{
    const std::wstring quoted = L"\"" + path + L"\"";
    if (path.empty())
    {
        error = L"Can't save: no file name was given.";
        return false;
    }
    if (const std::wstring reason = unreadableXmlReason(bytes); !reason.empty())
    {
        error = L"Can't save " + quoted + L": " + reason + L".";
        return false;
    }
    if (const wb::platform::WriteFailure failure = write())
    {
        error = L"Can't save " + quoted + L": " + utf8ToWide(failure.cause) + L".";
        return false;
    }
    return true;
}
} // namespace

bool writeDocumentFile(const std::wstring& path, std::string_view bytes, std::wstring& error)
{
    // The writer finds the target and says what is in the way: the path is walked once.
    return writeCheckedDocument(path, bytes, error,
                                [&] { return wb::platform::writeWholeFile(wideToUtf8(path), bytes); });
}

bool writeDocumentFile(const wb::platform::Folder& folder, const std::string& name, const std::wstring& path,
                       std::string_view bytes, std::wstring& error)
{
    return writeCheckedDocument(path, bytes, error, [&] { return wb::platform::writeWholeFile(folder, name, bytes); });
}
