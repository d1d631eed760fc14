#include "document/DocumentFileReader.h"

#include "core/TextEncoding.h"
#include "platform/Folder.h"
#include "platform/LeftCopies.h"
#include "platform/OpenFileBytes.h"
#include "platform/ReadBounds.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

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
    std::string written(text.substr(at, std::min(shownEnd - at, shownLength)));
    std::replace(written.begin(), written.end(), '\r', '\n'); // as the parse reads a line end
    std::wstring shown = utf8ToWide(written);
    if (shownEnd - at > shownLength)
        shown += L"...";
    return L"the character reference \"" + shown + L"\" on line " + std::to_wstring(line) +
           (wellFormed ? L" stands for no character XML allows" : L" is malformed");
}

// Finds each reference of one attribute value or text where it stands in the file, so that it is
// named with its own line.
class ReferenceScan
{
public:
    explicit ReferenceScan(std::string_view xml) : xml_(xml) {}

    // The first reference of the file that is not allowed, where attribute values and texts hold
    // them; what comments, CDATA sections, declarations and "<!" markup hold is passed over, as
    // the parse passes over it.
    std::wstring firstProblem()
    {
        const std::size_t size = xml_.size();
        std::size_t at = 0;
        std::size_t depth = 0; // elements open
        while (at < size)
        {
            const std::size_t markup = std::min(xml_.find('<', at), size);
            if (std::wstring problem = spanProblem(at, markup); !problem.empty())
                return problem;
            if (markup == size)
                break;
            if (startsAt(markup, "<?"))
                at = pastEnd(markup + 2, "?>");
            else if (startsAt(markup, "<!--"))
                at = pastEnd(markup + 4, "-->");
            else if (startsAt(markup, "<![CDATA["))
                at = pastEnd(markup + 9, "]]>");
            else if (startsAt(markup, "<!"))
                at = pastEnd(markup + 2, ">");
            else if (startsAt(markup, "</"))
            {
                // The parse ends at an end tag that closes no element, and reads nothing after it.
                if (depth == 0)
                    break;
                --depth;
                at = pastEnd(markup + 2, ">");
            }
            else
            {
                // A start tag: its quoted attribute values are the only text in it.
                for (at = tagMark(markup + 1); at < size && xml_[at] != '>'; at = tagMark(at))
                {
                    const std::size_t close = std::min(xml_.find(xml_[at], at + 1), size);
                    if (std::wstring problem = spanProblem(at + 1, close); !problem.empty())
                        return problem;
                    at = close + 1;
                }
                if (at >= size)
                    break;
                if (xml_[at - 1] != '/')
                    ++depth;
                ++at;
            }
        }
        return {};
    }

private:
    // The next quote or '>' from `at` on, or the end.
    std::size_t tagMark(std::size_t at) const
    {
        while (at < xml_.size() && xml_[at] != '"' && xml_[at] != '\'' && xml_[at] != '>')
            ++at;
        return at;
    }
    bool startsAt(std::size_t at, std::string_view text) const { return xml_.substr(at, text.size()) == text; }
    std::size_t pastEnd(std::size_t from, std::string_view end) const
    {
        const std::size_t found = xml_.find(end, from);
        return found == std::string_view::npos ? xml_.size() : found + end.size();
    }
    int lineOf(std::size_t at)
    {
        line_ += static_cast<int>(std::count(xml_.begin() + static_cast<std::ptrdiff_t>(countedTo_),
                                             xml_.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        countedTo_ = at;
        return line_;
    }
    // The references of one value, [from, to) of the file.
    std::wstring spanProblem(std::size_t from, std::size_t to)
    {
        const std::string_view span = xml_.substr(from, to - from);
        for (std::size_t at = span.find("&#"); at != std::string_view::npos; at = span.find("&#", at + 2))
        {
            if (std::wstring problem = referenceProblem(span, at, lineOf(from + at)); !problem.empty())
                return problem;
        }
        return {};
    }

    std::string_view xml_;
    int line_ = 1;
    std::size_t countedTo_ = 0; // line_ is the line of this byte
};
} // namespace

std::wstring badCharacterReference(std::string_view xml)
{
    // Most documents hold no reference at all.
    if (xml.find("&#") == std::string_view::npos)
        return {};
    return ReferenceScan(xml).firstProblem();
}

namespace
{
// Why the file could not be opened, as the end of a sentence.
std::wstring openProblemText(const wb::platform::PathProblem& problem)
{
    if (problem.refused || !problem.link.empty() || problem.untrusted)
        return utf8ToWide(problem.describe());
    switch (problem.error)
    {
    case ENOENT:
        return L"there is no such file";
    case EISDIR:
        return L"it is a folder";
    case EINVAL:
        return L"it is not a regular file";
    default:
        return utf8ToWide(problem.describe());
    }
}
} // namespace

namespace
{
DocumentRead readOpened(const wb::platform::Descriptor& file, const std::string& path,
                        const wb::platform::PathProblem& problem, tinyxml2::XMLDocument& document);
} // namespace

DocumentRead readDocumentXml(const std::string& path, tinyxml2::XMLDocument& document, wb::platform::Folder* folder)
{
    wb::platform::PathProblem problem;
    wb::platform::Folder holder;
    // Its earlier bytes back before it is read, where a run that wrote it in place ended half way.
    const wb::platform::Descriptor file = wb::platform::openWithEarlierBytes(path, problem, folder ? *folder : holder);
    return readOpened(file, path, problem, document);
}

namespace
{
DocumentRead readOpened(const wb::platform::Descriptor& file, const std::string& path,
                        const wb::platform::PathProblem& problem, tinyxml2::XMLDocument& document)
{
    DocumentRead read;
    if (!file.valid())
    {
        read.result = tinyxml2::XML_ERROR_FILE_NOT_FOUND;
        read.unread = openProblemText(problem);
        return read;
    }
    std::string bytes;
    int error = 0;
    uint64_t size = 0;
    if (!wb::platform::readOpenFile(file.get(), path, bytes, error, wb::platform::documentBound.bytes, &size))
    {
        read.result = tinyxml2::XML_ERROR_FILE_READ_ERROR;
        read.unread = error == EFBIG ? utf8ToWide(wb::platform::pastBoundReason(size, wb::platform::documentBound))
                                     : L"it could not be read (" + utf8ToWide(std::strerror(error)) + L")";
        return read;
    }
    read.bytes = bytes.size();
    read.result = document.Parse(bytes.data(), bytes.size());
    if (read.result == tinyxml2::XML_SUCCESS)
        read.badReference = badCharacterReference(bytes);
    return read;
}
} // namespace
