#pragma once
// Field codes by which every reader and writer addresses a part of a parameter.

#include <cstdint>

enum ParameterFieldType : int32_t
{
    FT_VALUE = 0,
    FT_SHORT_NAME = 1,
    FT_FULL_NAME = 2, // no name in module descriptions
    FT_MENU_ITEMS = 3,
    FT_MENU_SELECTION = 4,
    FT_RANGE_MINIMUM = 5,
    FT_RANGE_MAXIMUM = 6,
    FT_ENUM_LIST = 7,
    FT_FILE_EXTENSION = 8,
    FT_IGNORE_PROGRAM_CHANGE = 9,
    FT_PRIVATE = 10,
    FT_AUTOMATION = 11,
    FT_AUTOMATION_SYSEX = 12,
    FT_DEFAULT = 13,
    FT_GRAB = 14,
    FT_NORMALIZED = 15,
    FT_STATEFUL = 16, // no name in module descriptions
    FT_HINT = 17,
    FT_HOST_CONTROLLED = 50,
    FT_VST_PARAMETER_NUMBER = 51,
    FT_VST_DISPLAY_TYPE = 52,
    FT_VST_DISPLAY_MIN = 53,
    FT_VST_DISPLAY_MAX = 54,
};
