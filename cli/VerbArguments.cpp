/*
 * Turns command-line text into handles, pin indexes and coordinates, and explains in words why a
 * file or folder name cannot be used. A pin reference takes two steps: parsePinRef splits the text
 * and resolves the handle, and resolvePin reads the remaining pin text against a module's pins.
 * The parsers answer false on unusable text, while the name checks answer a message that is empty
 * when nothing is wrong.
 */
#include "cli/VerbArguments.h"

#include "cli/CommandLineParser.h"
#include "cli/RunContext.h"
#include "core/TextEncoding.h"
#include "document/CUG.h"
#include "document/IPlug.h"
#include "editing/MfcDocPresenterBase.h"
#include "platform/Folders.h"
#include "platform/UtfConversion.h"

#include <filesystem>
#include <system_error>
#include <utility>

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
    // The first colon splits, so "3:a:b" leaves "a:b" as the pin text and "3:" leaves it empty.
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
        // A null entry is passed over but still counts, so the index stays a position in
        // GetPlugs(): with a null at 0, a match on the next pin gives 1.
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
    // Parsed into locals so that x and y keep their values on every failing path.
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

std::string fileNameProblem(const std::string& name, bool fromWorkingFolder)
{
    using wb::platform::escapeInvalidUtf8;
    // The file system would take only the part before it: another file than the one named.
    if (name.find('\0') != std::string::npos)
        return "the file name holds a NUL character, which no file name can hold";
    if (!wb::platform::isValidUtf8(name))
        return "the file name \"" + escapeInvalidUtf8(name) + "\" is not valid UTF-8";
    // An absolute name does not depend on the working folder, so that folder's name matters only
    // for a relative one.
    if (!fromWorkingFolder || std::filesystem::path(name).is_absolute())
        return {};
    std::error_code ec;
    // parent_path() drops the last component, so "/work/." becomes "/work".
    const std::string here = wb::platform::absoluteName(".", ec).parent_path().native();
    if (ec)
        return "the working folder cannot be named (" + ec.message() + "); give the file's full path";
    if (!wb::platform::isValidUtf8(here))
        return "the working folder \"" + escapeInvalidUtf8(here) +
               "\" is not valid UTF-8, so a name relative to it cannot be kept; give the file's full path";
    return {};
}

std::string optionFolderProblem(const CommandLineOptions& options)
{
    const std::pair<const char*, const std::string*> folders[] = {
        {"samplesfolder", &options.samplesFolder},
        {"factorywbmsfolder", &options.factoryModulesFolder},
        {"autosavepresets", &options.presetsFolder},
    };
    // Collects each bad folder instead of stopping at the first, joined by "; ".
    std::string problem;
    for (const auto& [option, folder] : folders)
    {
        if (wb::platform::isValidUtf8(*folder))
            continue;
        if (!problem.empty())
            problem += "; ";
        problem += std::string("--") + option + ": the folder name \"" + wb::platform::escapeInvalidUtf8(*folder) +
                   "\" is not valid UTF-8";
    }
    return problem;
}
