/*
 * Stores rectangles and points as attributes of a named child element and reads them back. Writers
 * append a fresh child; readers take the first child of that name and fill a local value through
 * one shared loop, so a missing child leaves the defaults standing.
 */
#include "document/XmlFormHelpers.h"

#include <tinyxml2.h>

namespace
{
tinyxml2::XMLElement* appendChild(tinyxml2::XMLElement* parent, const char* name)
{
    // The child goes in last, so writing one name twice leaves two children, of which the readers
    // see the first.
    return parent->InsertNewChildElement(name);
}

template <typename T, typename Query>
void readInOrder(const tinyxml2::XMLElement* element, const char* const* names, T* const* targets, int count,
                 Query query)
{
    if (!element)
        return;
    for (int i = 0; i < count; ++i)
    {
        // The query fills a local, so a failed one leaves its target untouched. With l="3" and
        // r="x", left becomes 3 and the loop ends there, whatever t and b hold.
        T value{};
        if (query(element, names[i], &value) != tinyxml2::XML_SUCCESS)
            return;
        *targets[i] = value;
    }
}

auto queryInt = [](const tinyxml2::XMLElement* e, const char* n, int32_t* v) { return e->QueryIntAttribute(n, v); };
auto queryFloat = [](const tinyxml2::XMLElement* e, const char* n, float* v) { return e->QueryFloatAttribute(n, v); };
} // namespace

void writeRectElement(tinyxml2::XMLElement* parent, const char* name, const DocRect& rect)
{
    auto* element = appendChild(parent, name);
    element->SetAttribute("l", rect.left);
    element->SetAttribute("r", rect.right);
    element->SetAttribute("t", rect.top);
    element->SetAttribute("b", rect.bottom);
}

DocRect readRectElement(const tinyxml2::XMLElement* parent, const char* name)
{
    DocRect rect;
    // Names and targets pair up by index, so both lists must change together and keep the order
    // writeRectElement uses.
    static const char* const names[] = {"l", "r", "t", "b"};
    int32_t* const targets[] = {&rect.left, &rect.right, &rect.top, &rect.bottom};
    readInOrder(parent->FirstChildElement(name), names, targets, 4, queryInt);
    return rect;
}

void writePointElement(tinyxml2::XMLElement* parent, const char* name, DocPoint point, const char* xName,
                       const char* yName)
{
    auto* element = appendChild(parent, name);
    element->SetAttribute(xName, point.x);
    element->SetAttribute(yName, point.y);
}

DocPoint readPointElement(const tinyxml2::XMLElement* parent, const char* name, const char* xName, const char* yName)
{
    DocPoint point;
    const char* const names[] = {xName, yName};
    int32_t* const targets[] = {&point.x, &point.y};
    readInOrder(parent->FirstChildElement(name), names, targets, 2, queryInt);
    return point;
}

void writePointElement(tinyxml2::XMLElement* parent, const char* name, DocPointF point)
{
    auto* element = appendChild(parent, name);
    element->SetAttribute("x", point.x);
    element->SetAttribute("y", point.y);
}

DocPointF readPointFElement(const tinyxml2::XMLElement* parent, const char* name)
{
    DocPointF point;
    static const char* const names[] = {"x", "y"};
    float* const targets[] = {&point.x, &point.y};
    readInOrder(parent->FirstChildElement(name), names, targets, 2, queryFloat);
    return point;
}
