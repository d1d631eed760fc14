#pragma once
// The hint of the "File Name" pin of the wave player and the wave recorder (two blanks after the
// first full stop).

inline constexpr const wchar_t* waveFileNameHint =
    L"Enter the .WAV filename.  Check the menu 'Audio - Preferences' for the default directory.";
