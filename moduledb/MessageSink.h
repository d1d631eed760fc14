#pragma once
// Where the module database sends messages for the user (text, caption, type).
// Until the application installs its message service nothing is shown: the
// registrations made before main run long before there is anyone to tell.

#include <functional>
#include <string>

namespace messagetype
{
inline constexpr int note = 0;
inline constexpr int error = 0x10;
inline constexpr int warning = 0x30;
} // namespace messagetype

class MessageSink
{
public:
    using Handler = std::function<void(const std::wstring& text, const std::wstring& caption, int type)>;

    // Installs the handler (an empty one drops messages again); returns the previous one.
    static Handler install(Handler handler);

    // Module database messages carry an empty caption.
    static void show(const std::wstring& text, int type, const std::wstring& caption = {});
};
