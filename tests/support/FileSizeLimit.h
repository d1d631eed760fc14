#pragma once
// A file-size limit for the test process (RLIMIT_FSIZE), set at once or once a chosen piece of new
// bytes has gone over a file written in place, lifted at the end; SIGXFSZ is ignored meanwhile, so
// a write past the limit fails with EFBIG, as on a full disk.

#include "platform/InPlaceWrite.h"

#include <csignal>
#include <cstddef>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <utility>

namespace wbtest
{
class FileSizeLimit
{
public:
    FileSizeLimit()
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        EXPECT_EQ(::sigaction(SIGXFSZ, &ignore, &savedSignal_), 0);
    }
    ~FileSizeLimit()
    {
        wb::platform::setInPlacePieceCallForTests(nullptr);
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::sigaction(SIGXFSZ, &savedSignal_, nullptr);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // From now on.
    static void set(rlim_t bytes)
    {
        rlimit limited = {};
        ::getrlimit(RLIMIT_FSIZE, &limited);
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Once the `piece`th piece of new bytes, counted over every file written in place from now on,
    // has reached its file.
    static void setAfterPiece(std::size_t piece, rlim_t bytes)
    {
        after() = {piece, bytes};
        pieces() = 0;
        wb::platform::setInPlacePieceCallForTests(
            [](wb::platform::InPlaceStep step, std::size_t)
            {
                if (step == wb::platform::InPlaceStep::writingNewBytes && ++pieces() == after().first)
                    set(after().second);
            });
    }

private:
    static std::pair<std::size_t, rlim_t>& after()
    {
        static std::pair<std::size_t, rlim_t> when;
        return when;
    }
    static std::size_t& pieces()
    {
        static std::size_t count = 0;
        return count;
    }
    rlimit saved_ = {};
    struct sigaction savedSignal_ = {};
};
} // namespace wbtest
