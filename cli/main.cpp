// WirebenchCL: the command-line edition of the Wirebench patch editor.

#include <iostream>
#include <string>
#include <vector>

namespace
{
constexpr int versionMajor = 1;
constexpr int versionMinor = 6;
constexpr int versionBuild = 109;
} // namespace

int main(int argc, char* argv[])
{
    std::vector<std::string> args(argv, argv + argc);
    std::string joined;
    for (const auto& arg : args)
        joined += arg + ' ';

    std::ostream& log = std::cout;
    log << "WirebenchCL V" << versionMajor << '.' << versionMinor << '.' << versionBuild << '\n';
    log << "args " << joined << '\n';
    return 0;
}
