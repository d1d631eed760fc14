#pragma once
// The lines the file layer says, kept for a test to look at instead of shown.

#include "platform/Notices.h"

#include <string>
#include <vector>

namespace wbtest
{
// The lines kept since keepNotices() last started keeping them.
inline std::vector<std::string>& keptNotices()
{
    static std::vector<std::string> lines;
    return lines;
}

// Starts keeping the layer's lines afresh; stopKeepingNotices() drops them again.
inline void keepNotices()
{
    keptNotices().clear();
    wb::platform::setNoticeHandler([](const std::string& line) { keptNotices().push_back(line); });
}

inline void stopKeepingNotices()
{
    wb::platform::setNoticeHandler(nullptr);
}
} // namespace wbtest
