#include "app/ConsoleOutput.h"

#include "core/PrintableText.h"
#include "core/TextEncoding.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <iostream>
#include <iterator>
#include <mutex>
#include <streambuf>

namespace
{
std::mutex& consoleMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Why standard output lost what was written to it; empty while nothing was lost. Never destroyed,
// like the writer that fills it.
struct OutputLoss
{
    std::mutex mutex;
    std::string reason;
};

OutputLoss& outputLoss()
{
    static auto* const loss = new OutputLoss;
    return *loss;
}

void noteOutputLoss(int error)
{
    OutputLoss& loss = outputLoss();
    std::string reason;
    {
        std::lock_guard lock(loss.mutex);
        if (!loss.reason.empty())
            return; // said once
        loss.reason = std::strerror(error != 0 ? error : EIO);
        reason = loss.reason;
    }
    // Through stdio, not std::cerr: std::cerr would flush std::cout first, back into the writer that failed.
    const std::string message = "WirebenchCL: cannot write to standard output (" + reason +
                                "): the results of this run are lost; it goes on, and ends with exit code 1\n";
    std::fputs(message.c_str(), stderr);
    std::fflush(stderr);
}

// std::cout's writer from the start of the run: what the standard one does (C stdio underneath, so
// the order of everything written stays as it was), and the first failure is noted with its reason.
class WatchedStandardOutput final : public std::streambuf
{
protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return sync() == 0 ? traits_type::not_eof(c) : traits_type::eof();
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char* bytes, std::streamsize count) override
    {
        errno = 0;
        const std::size_t written = std::fwrite(bytes, 1, static_cast<std::size_t>(count), stdout);
        if (written != static_cast<std::size_t>(count))
            noteOutputLoss(errno);
        return static_cast<std::streamsize>(written);
    }

    int sync() override
    {
        errno = 0;
        if (std::fflush(stdout) == 0)
            return 0;
        noteOutputLoss(errno);
        return -1;
    }
};
} // namespace

void writeConsoleText(std::string_view utf8)
{
    std::lock_guard lock(consoleMutex());
    std::cout.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
    std::cout.flush();
}

std::wstring printableMessage(std::wstring_view text)
{
    return printableText(text, false);
}

void writeConsoleLine(std::wstring_view text)
{
    writeConsoleText(wideToUtf8(printableMessage(text)) + '\n');
}

void watchStandardOutput()
{
    // Never destroyed: std::cout is flushed at exit, after the program's own statics are gone.
    static auto* const watched = new WatchedStandardOutput;
    std::cout.flush();
    std::cout.rdbuf(watched);
}

std::string standardOutputLoss()
{
    OutputLoss& loss = outputLoss();
    std::lock_guard lock(loss.mutex);
    return loss.reason;
}
