#pragma once
// Root of everything in the engine that the editor can address by handle.

#include <cstdint>

namespace gmpi::hosting
{
class my_input_stream;
}

class dsp_msg_target
{
public:
    virtual ~dsp_msg_target() = default;
    // [audio thread] A message from the editor: `msgId` packs four characters, the first in the top
    // byte; `length` payload bytes wait on the stream. Reads never go past `length`.
    virtual void OnUiMsg(int32_t msgId, gmpi::hosting::my_input_stream& stream, int32_t length) = 0;
};
