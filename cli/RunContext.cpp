/*
 * Keeps the names by which later verbs refer to created objects, and writes the run's result
 * lines. Aliases are stored with their leading "$", so a reference is looked up exactly as
 * written.
 */
#include "cli/RunContext.h"

#include "cli/CommandLineParser.h"

bool RunContext::resolveHandle(const std::string& reference, int32_t& handle) const
{
    if (reference.empty())
        return false;
    if (reference.front() != '$')
        return parseLeadingInt32(reference, handle);
    // An unknown alias leaves `handle` as it was.
    const auto found = aliases.find(reference);
    if (found == aliases.end())
        return false;
    handle = found->second;
    return true;
}

void RunContext::registerAliases(int32_t handle, const std::string& alias)
{
    // Counted first, so the first object is "$1". Entries are overwritten: "$$" follows the newest
    // object, and an alias "2" given to the first object passes to the second.
    ++createdCount;
    aliases["$$"] = handle;
    // Appended rather than "$" + text: g++ 12 warns falsely (-Wrestrict) on the inlined concatenation.
    std::string counted = "$";
    counted += std::to_string(createdCount);
    aliases[counted] = handle;
    if (!alias.empty())
        aliases[std::string("$").append(alias)] = handle;
}

void RunContext::writeJson(const std::string& object)
{
    if (jsonMode)
        writeResultLine(object);
}

void RunContext::writeResultLine(const std::string& object)
{
    const std::string line = object + '\n';
    json.write(line.data(), static_cast<std::streamsize>(line.size()));
    json.flush();
}

std::string RunContext::noDocument() const
{
    std::string text = "no document loaded";
    if (!failedLoad.empty())
        text += ": loading \"" + failedLoad + "\" failed, and a failed load leaves no document open";
    return text;
}
