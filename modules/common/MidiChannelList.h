#pragma once
// The channel list of every MIDI "Channel" pin: "All" is -1, "1" to "16" are 0 to 15.

inline constexpr const wchar_t* midiChannelList = L"All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
