#pragma once
// The list and hint of every "Freq Scale" pin (the list ends in a blank).

inline constexpr const wchar_t* freqScaleList = L"1 Volt/Octave, 1 Volt/kHz ";
inline constexpr const wchar_t* freqScaleHint = L"Switches between 1 Volt per Octave or 1 Volt per kHz response.";
