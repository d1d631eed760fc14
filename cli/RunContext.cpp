#include "cli/RunContext.h"

#include "cli/CommandLineParser.h"

bool RunContext::resolveHandle(const std::string& reference, int32_t& handle) const
{
    if (reference.empty())
        return false;
    if (reference.front() != '$')
        return parseLeadingInt32(reference, handle);
    const auto found = aliases.find(reference);
    if (found == aliases.end())
        return false;
    handle = found->second;
    return true;
}

void RunContext::registerAliases(int32_t handle, const std::string& alias)
{
    ++createdCount;
    aliases["$$"] = handle;
    // Appended, not "$" + text: g++ 12 warns (-Wrestrict, wrongly) about a literal put in front.
    std::string counted(1, '$');
    counted += std::to_string(createdCount);
    aliases[counted] = handle;
    if (!alias.empty())
    {
        std::string named(1, '$');
        named += alias;
        aliases[named] = handle;
    }
}

void RunContext::writeJson(const std::string& object)
{
    // Each result is on its way before the next verb runs: a later crash never hides it.
    if (jsonMode)
        json << object << '\n' << std::flush;
}
