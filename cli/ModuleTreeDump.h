#pragma once
// The structure of a container as one JSON object without blanks: its modules
// (recursively into sub-containers) with handles, titles, selection, parent
// and rectangles, and its wires with their ends as module handles and pin
// indexes. Scripts and tests read it back after editing.

#include <ostream>

class CContainer;

std::ostream& writeModuleTreeJson(std::ostream& out, CContainer& container);
