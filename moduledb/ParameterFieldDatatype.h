#pragma once
// The pin datatype a pin must have to carry a field of a parameter.

// 1 text for the name-like fields, 8 int, 4 bool and 6 float for the others that
// have a fixed type, 12 UTF-8 text for the hint; -1 for the value and any other
// field, meaning the parameter's own datatype.
int GetParameterFieldDatatype(int field);
