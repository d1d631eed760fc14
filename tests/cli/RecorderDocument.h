#pragma once
// A document of an oscillator feeding Wave Recorders, written as the program stores it, and the
// waits of tests that act on a render while it runs.

#include "support/CliRunner.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace rendertest
{
struct Recorder
{
    std::filesystem::path file; // absolute
    std::string seconds;        // "Time Limit"
    int format = 0;             // 0 16-bit, 1 float
};

inline std::string recordersDocument(const std::vector<Recorder>& recorders)
{
    std::string modules = R"(<module type="Oscillator" handle="10"/>)";
    std::string lines;
    for (size_t i = 0; i < recorders.size(); ++i)
    {
        const std::string handle = std::to_string(20 + i);
        modules += R"(<module type="Wave Recorder" handle=")" + handle + R"("><plugs><plug default=")" +
                   recorders[i].file.string() + R"(" idx="2"/><plug default=")" + std::to_string(recorders[i].format) +
                   R"(" idx="3"/><plug default=")" + recorders[i].seconds + R"(" idx="4"/></plugs></module>)";
        lines += R"(<line type="Line" handle=")" + std::to_string(500 + i) + R"(" lineType="1" fMod="10" tMod=")" +
                 handle + R"(" fPlg="3" tPlg="0"/>)";
    }
    return R"(<Document file_format="150000"><master_container type="Container" handle="1"><modules>)" + modules +
           "</modules><lines>" + lines + "</lines></master_container></Document>";
}

// The run's standard output once it holds `text` (or after a minute).
inline std::string waitForOutput(const wbtest::CliRunner& cli, const std::string& text)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string out;
    while (std::chrono::steady_clock::now() < giveUp)
    {
        out = cli.folder().read(".stdout");
        if (out.find(text) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return out;
}

// The names of the temporaries the program writes beside its files, anywhere under `folder`.
inline std::set<std::string> temporariesUnder(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->path().filename().string().rfind(".wbtmp-", 0) == 0)
            names.insert(it->path().string());
    return names;
}
} // namespace rendertest
