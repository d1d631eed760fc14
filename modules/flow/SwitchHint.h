#pragma once
// The hint both switches give their "Choice" pin (two blanks after the first full stop).

inline constexpr const wchar_t* switchChoiceHint =
    L"Chooses which output to route the input signal to.  Connect to a 'List Entry' module.";
