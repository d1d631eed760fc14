/*
 * Turns markup into plain text plus style runs in one pass over the lines. run picks a block kind
 * from the start of each line, writes the prefix and line breaks that kind needs, and passes
 * ordinary content to inline_, which strips emphasis, code and link marks. Both append to the same
 * result, and a run's start is the text length at that moment, so runs must be recorded in step
 * with the text they cover. Between lines, only inParagraph_ remembers what came before.
 */
#include "drawing/MarkupParser.h"

#include <algorithm>

namespace gmpi::directx
{
namespace
{
class Parser
{
public:
    StyledText result;

    // The first matching test wins, so their order matters. The result is not reset here, so each
    // parse needs a fresh Parser.
    void run(std::string_view markup)
    {
        const std::vector<std::string_view> lines = splitLines(markup);
        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            const std::string_view line = lines[i];
            if (line.size() >= 3 && line.substr(0, 3) == "```")
            {
                // Every block kind except plain text ends an open paragraph first, so that its
                // output starts on a new line.
                endParagraph();
                ++i;
                // Shares i with the outer loop: stopping on the closing fence lets the outer ++i
                // step over it. Without a closing fence, all remaining lines are code.
                for (; i < lines.size(); ++i)
                {
                    if (lines[i].substr(0, std::min<std::size_t>(3, lines[i].size())) == "```")
                        break;
                    // Recorded before the append, because the start is the current text length.
                    // The line break stays outside the run.
                    addRun(static_cast<int32_t>(text().size()), static_cast<int32_t>(lines[i].size()), 0, 0, 0, 1,
                           0.0f);
                    text().append(lines[i]);
                    text() += '\n';
                }
                text() += '\n';
            }
            else if (const int level = headingLevel(line); level > 0)
            {
                endParagraph();
                // Indexed by level - 1. Level 4 keeps the base size and stands out only by being
                // bold.
                static constexpr float factors[] = {2.0f, 1.5f, 1.25f, 1.0f, 0.875f, 0.83f};
                const std::size_t start = text().size();
                inline_(line.substr(static_cast<std::size_t>(level) + 1));
                // The length is known only after inline_ has stripped the marks: "# a *b*" leaves
                // "a b", so the heading run has length 3 and follows the run for b.
                addRun(static_cast<int32_t>(start), static_cast<int32_t>(text().size() - start), 1, 0, 0, 0,
                       factors[level - 1]);
                text() += "\n\n";
            }
            else if (isRule(line))
            {
                // Rules are tested before bullets, because "- - -" also begins like a bullet.
                endParagraph();
                for (int k = 0; k < 20; ++k)
                    text() += "\u2500";
                text() += "\n\n";
            }
            else if (line.substr(0, std::min<std::size_t>(2, line.size())) == "- " ||
                     line.substr(0, std::min<std::size_t>(2, line.size())) == "* ")
            {
                endParagraph();
                text() += "  \u2022 ";
                inline_(line.substr(2));
                text() += '\n';
            }
            else if (const std::size_t digits = numberedItemDigits(line); digits > 0)
            {
                endParagraph();
                text() += "  ";
                // The number is copied as written, with no renumbering. For "12. x" digits is 2,
                // so the item text starts at offset 4.
                text().append(line.substr(0, digits));
                text() += ". ";
                inline_(line.substr(digits + 2));
                text() += '\n';
            }
            else if (!line.empty() && line[0] == '>')
            {
                endParagraph();
                std::string_view rest = line.substr(1);
                // Drops one space at most; further indentation is kept.
                if (!rest.empty() && rest[0] == ' ')
                    rest = rest.substr(1);
                text() += "  ";
                inline_(rest);
                text() += '\n';
            }
            else if (line.find_first_not_of(" \t") != std::string_view::npos)
            {
                // A line break inside a paragraph becomes a space: the lines "a" and "b" give "a
                // b".
                if (inParagraph_)
                    text() += ' ';
                inline_(line);
                inParagraph_ = true;
            }
            else
            {
                // A blank line ends the paragraph but leaves no empty line: "a", a blank line and
                // "b" come out as "a" and "b" on adjacent lines.
                endParagraph();
                if (!text().empty() && text().back() != '\n')
                    text() += '\n';
            }
        }
        endParagraph();
        // Removes the separators that the last block left behind.
        while (!text().empty() && (text().back() == '\n' || text().back() == ' '))
            text().pop_back();
    }

private:
    // True while the text ends in paragraph content whose newline is still to be written.
    bool inParagraph_ = false;

    std::string& text() { return result.text; }

    // The pieces are views into markup, which must outlive them. Empty markup gives one empty
    // line.
    static std::vector<std::string_view> splitLines(std::string_view markup)
    {
        std::vector<std::string_view> lines;
        std::size_t start = 0;
        while (true)
        {
            const std::size_t end = markup.find('\n', start);
            if (end == std::string_view::npos)
            {
                lines.push_back(markup.substr(start)); // the last piece as it is
                break;
            }
            std::string_view line = markup.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            lines.push_back(line);
            start = end + 1;
        }
        return lines;
    }

    // "## x" gives 2; "#x", a lone "#" and seven marks give 0. The required space makes level + 1
    // a valid offset for the caller.
    static int headingLevel(std::string_view line)
    {
        std::size_t n = 0;
        while (n < line.size() && line[n] == '#')
            ++n;
        return n >= 1 && n <= 6 && n < line.size() && line[n] == ' ' ? static_cast<int>(n) : 0;
    }

    // Spaces may separate the marks, but the marks must all be alike: "* * *" counts 3, while
    // "--*" fails.
    static bool isRule(std::string_view line)
    {
        if (line.size() < 3 || (line[0] != '*' && line[0] != '-' && line[0] != '_'))
            return false;
        const char c = line[0];
        int count = 0;
        for (const char b : line)
        {
            if (b == c)
                ++count;
            else if (b != ' ')
                return false;
        }
        return count >= 3;
    }

    // Returns the digit count only if a dot and a space follow, so the caller can cut at digits +
    // 2.
    static std::size_t numberedItemDigits(std::string_view line)
    {
        std::size_t n = 0;
        while (n < line.size() && line[n] >= '0' && line[n] <= '9')
            ++n;
        return n > 0 && line.size() >= n + 2 && line[n] == '.' && line[n + 1] == ' ' ? n : 0;
    }

    void endParagraph()
    {
        if (inParagraph_)
        {
            text() += '\n';
            inParagraph_ = false;
        }
    }

    void addRun(int32_t start, int32_t length, uint8_t bold, uint8_t italic, uint8_t strike, uint8_t code, float size)
    {
        result.runs.push_back({start, length, bold, italic, strike, code, size});
    }

    // Appends the range between two markers, unparsed, as one run.
    void appendRun(std::string_view content, uint8_t bold, uint8_t italic, uint8_t strike, uint8_t code)
    {
        addRun(static_cast<int32_t>(text().size()), static_cast<int32_t>(content.size()), bold, italic, strike, code,
               0.0f);
        text().append(content);
    }

    // A mark takes effect only if its closing mark is in the same range. Otherwise its first
    // character is copied and the scan moves on by one: "**a*" gives a literal "*" and then an
    // italic "a".
    void inline_(std::string_view range)
    {
        std::size_t i = 0;
        while (i < range.size())
        {
            const char c = range[i];
            if (c == '`')
            {
                const std::size_t close = range.find('`', i + 1);
                if (close != std::string_view::npos)
                {
                    appendRun(range.substr(i + 1, close - i - 1), 0, 0, 0, 1);
                    i = close + 1;
                    continue;
                }
            }
            if (c == '*' || c == '_')
            {
                std::size_t n = 0;
                while (i + n < range.size() && range[i + n] == c)
                    ++n;
                if (n <= 3)
                {
                    const std::string marker(n, c);
                    const std::size_t close = range.find(marker, i + n);
                    if (close != std::string_view::npos)
                    {
                        // One mark is italic, two are bold, three are both.
                        appendRun(range.substr(i + n, close - i - n), n >= 2 ? 1 : 0, n == 1 || n == 3 ? 1 : 0, 0, 0);
                        i = close + n;
                        continue;
                    }
                }
            }
            if (c == '~' && range.substr(i, 2) == "~~" && i + 2 < range.size())
            {
                const std::size_t close = range.find("~~", i + 2);
                if (close != std::string_view::npos)
                {
                    appendRun(range.substr(i + 2, close - i - 2), 0, 0, 1, 0);
                    i = close + 2;
                    continue;
                }
            }
            if (c == '[')
            {
                const std::size_t closeBracket = range.find(']', i + 1);
                if (closeBracket != std::string_view::npos && closeBracket + 1 < range.size() &&
                    range[closeBracket + 1] == '(')
                {
                    const std::size_t closeParen = range.find(')', closeBracket + 2);
                    if (closeParen != std::string_view::npos)
                    {
                        // Only the label is kept, without a run; the target is dropped.
                        text().append(range.substr(i + 1, closeBracket - i - 1));
                        i = closeParen + 1;
                        continue;
                    }
                }
            }
            text() += c;
            ++i;
        }
    }
};
} // namespace

StyledText parseMarkup(std::string_view markup)
{
    Parser parser;
    parser.run(markup);
    // A member is not moved implicitly on return, so without std::move the text and runs would be
    // copied.
    return std::move(parser.result);
}
} // namespace gmpi::directx
