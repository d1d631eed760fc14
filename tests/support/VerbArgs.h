/*
 * Each verb helper returns a flag and its operands as separate strings, and join strings such
 * pieces together.
 */
#pragma once
// Command lines for the program, put together verb by verb.

#include <initializer_list>
#include <string>
#include <vector>

namespace wbtest
{
using Args = std::vector<std::string>;

// Keeps the order given: joining add("A", "x") and wire("x", "y") yields --add-module A --as x
// --connect x y.
inline Args join(std::initializer_list<Args> parts)
{
    Args all;
    for (const Args& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Args add(const std::string& type, const std::string& alias)
{
    return {"--add-module", type, "--as", alias};
}

inline Args setPin(const std::string& pin, const std::string& value)
{
    return {"--set-pin", pin, value};
}

inline Args wire(const std::string& from, const std::string& to)
{
    return {"--connect", from, to};
}
} // namespace wbtest
