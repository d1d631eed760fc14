#pragma once
// Runs any program (a tool, a helper script, a test program) and collects its
// output, for tests that check files with independent tools.

#include "support/ChildDeadline.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace wbtest
{
struct ProcessResult
{
    // -1 when the program hung past its deadline (the test has then failed already).
    int exitCode = -1;
    std::string out;
    std::string err;
};

// argv[0] is looked up on PATH. extraEnvironment entries ("NAME=value")
// replace variables of the same name. A program (with whatever it started) still going after
// `deadline` is killed and fails the test.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment = {},
                         std::chrono::milliseconds deadline = defaultChildDeadline);

// Pointers to each string, then a null: an argv or envp for posix_spawn. The strings must outlive it.
std::vector<char*> spawnList(std::vector<std::string>& strings);

// The small zlib-only PNG reader and writer of the tests (support/png_tool.py).
std::vector<std::string> pngTool(const std::vector<std::string>& arguments);
// R, G, B, A of the pixel "x,y" of a PNG file; four -1 when the tool prints nothing.
std::vector<int> pngPixel(const std::string& file, const std::string& point);
} // namespace wbtest
