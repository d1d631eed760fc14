/*
 * Maps a parameter field to the datatype of the pin that carries it, through one switch without
 * state.
 */
#include "moduledb/ParameterFieldDatatype.h"

#include "core/ParameterFieldType.h"
#include "core/PinDatatype.h"

int GetParameterFieldDatatype(int field)
{
    switch (field)
    {
    case FT_SHORT_NAME:
    case FT_FULL_NAME:
    case FT_MENU_ITEMS:
    case FT_ENUM_LIST:
    case FT_FILE_EXTENSION:
    // Text, unlike FT_AUTOMATION below, which is an int.
    case FT_AUTOMATION_SYSEX:
        return DT_TEXT;
    case FT_MENU_SELECTION:
    case FT_AUTOMATION:
    case FT_VST_PARAMETER_NUMBER:
    case FT_VST_DISPLAY_TYPE:
        return DT_INT;
    case FT_IGNORE_PROGRAM_CHANGE:
    case FT_PRIVATE:
    case FT_GRAB:
    case FT_STATEFUL:
    case FT_HOST_CONTROLLED:
        return DT_BOOL;
    case FT_NORMALIZED:
    case FT_VST_DISPLAY_MIN:
    case FT_VST_DISPLAY_MAX:
        return DT_FLOAT;
    case FT_HINT:
        return DT_STRING_UTF8;
    default:
        // Not a datatype: a caller must test for -1 and use the parameter's own type.
        return -1;
    }
}
