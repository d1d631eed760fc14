#include "app/ConsoleOutput.h"

#include "core/TextEncoding.h"

#include <iostream>
#include <mutex>

namespace
{
std::mutex& consoleMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

void writeConsoleText(std::string_view utf8)
{
    std::lock_guard lock(consoleMutex());
    std::cout.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
    std::cout.flush();
}

void writeConsoleLine(std::wstring_view text)
{
    writeConsoleText(wideToUtf8(text) + '\n');
}
