#include "cli/VerbArguments.h"

#include "cli/CommandLineParser.h"
#include "cli/RunContext.h"
#include "core/TextEncoding.h"
#include "document/CUG.h"
#include "document/IPlug.h"
#include "editing/MfcDocPresenterBase.h"

namespace
{
// The C library's wide lower-casing in the "C" locale: only A to Z change.
std::wstring asciiLower(std::wstring text)
{
    for (auto& c : text)
    {
        if (c >= L'A' && c <= L'Z')
            c = c - L'A' + L'a';
    }
    return text;
}
} // namespace

bool parsePinRef(const std::string& text, const RunContext& context, PinReference& reference)
{
    const auto colon = text.find(':');
    if (text.empty() || colon == std::string::npos)
        return false;
    if (!context.resolveHandle(text.substr(0, colon), reference.handle))
        return false;
    reference.pin = text.substr(colon + 1);
    return true;
}

bool resolvePin(const CUG& module, const std::string& text, int& index)
{
    int32_t number = 0;
    if (parseLeadingInt32(text, number))
    {
        index = number;
        return true;
    }
    const std::wstring wanted = asciiLower(utf8ToWide(text));
    const auto& pins = module.GetPlugs();
    for (std::size_t i = 0; i < pins.size(); ++i)
    {
        if (pins[i] && asciiLower(pins[i]->GetName()) == wanted)
        {
            index = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

bool parsePosition(const std::string& text, float& x, float& y)
{
    const auto comma = text.find(',');
    if (text.empty() || comma == std::string::npos)
        return false;
    float px = 0.0f;
    float py = 0.0f;
    if (!parseLeadingFloat(text.substr(0, comma), px) || !parseLeadingFloat(text.substr(comma + 1), py))
        return false;
    if (!MfcDocPresenterBase::IsUsablePoint({px, py}))
        return false;
    x = px;
    y = py;
    return true;
}
