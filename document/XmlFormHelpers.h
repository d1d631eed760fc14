#pragma once
// Rectangles and points as child elements of project-file elements. Reading
// takes the attributes in their written order and stops at the first one that
// is missing or not a number, keeping what was read before; the rest stays 0.

#include "document/DocTypes.h"

namespace tinyxml2
{
class XMLElement;
}

// Appends <name l= r= t= b=/> (that attribute order) to the parent.
void writeRectElement(tinyxml2::XMLElement* parent, const char* name, const DocRect& rect);
// A rectangle of zeros when the child is absent.
DocRect readRectElement(const tinyxml2::XMLElement* parent, const char* name);

// Appends <name x= y=/> (or the attribute names given).
void writePointElement(tinyxml2::XMLElement* parent, const char* name, DocPoint point, const char* xName = "x",
                       const char* yName = "y");
DocPoint readPointElement(const tinyxml2::XMLElement* parent, const char* name, const char* xName = "x",
                          const char* yName = "y");

void writePointElement(tinyxml2::XMLElement* parent, const char* name, DocPointF point);
DocPointF readPointFElement(const tinyxml2::XMLElement* parent, const char* name);
