/*
 * Converts a list of cables to XML text and back through tinyxml2, one element per cable with its
 * modules, pins and colour as attributes. Reading is lenient: input that is absent, malformed or
 * without a "Cables" root gives an empty list, and a bad attribute costs only that value, not the
 * cable.
 */
#include "core/CableList.h"

#include <tinyxml2.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace
{
// Only a whole integer in range counts; anything else keeps the default, so a
// damaged value cannot turn into some other module's handle.
int32_t readIntAttribute(const tinyxml2::XMLElement* element, const char* name, int32_t fallback)
{
    const char* text = element->Attribute(name);
    if (!text)
        return fallback;
    // strtoll sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
        return fallback;
    // strtoll skips leading blanks itself; trailing ones are skipped here, so "12 " reads as 12
    // while "12x" gives the fallback.
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r')
        ++end;
    return *end == '\0' ? static_cast<int32_t>(value) : fallback;
}
} // namespace

std::vector<CableListXml::Cable> CableListXml::parse(const void* text, std::size_t size)
{
    std::vector<Cable> cables;
    if (!text || size == 0)
        return cables;

    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (document.Parse(static_cast<const char*>(text), size) != tinyxml2::XML_SUCCESS)
        return cables;
    const auto* root = document.FirstChildElement("Cables");
    if (!root)
        return cables;

    // From the first "Cable" on, every element at that level is a cable, whatever its name.
    for (const auto* element = root->FirstChildElement("Cable"); element; element = element->NextSiblingElement())
    {
        Cable cable;
        // An end that cannot be read becomes -1 and the cable is still added, so callers must
        // expect such values.
        cable.fromModule = readIntAttribute(element, "fm", -1);
        cable.toModule = readIntAttribute(element, "tm", -1);
        cable.fromPin = readIntAttribute(element, "fp", -1);
        cable.toPin = readIntAttribute(element, "tp", -1);
        cable.colour = readIntAttribute(element, "c", 0);
        cables.push_back(cable);
    }
    return cables;
}

std::string CableListXml::serialise(const std::vector<Cable>& cables)
{
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration()); // version "1.0", encoding "UTF-8"
    auto* root = document.NewElement("Cables");
    document.InsertEndChild(root);
    for (const auto& cable : cables)
    {
        // The document owns the nodes it creates, so none is deleted by hand.
        auto* element = document.NewElement("Cable");
        element->SetAttribute("fm", cable.fromModule);
        element->SetAttribute("tm", cable.toModule);
        element->SetAttribute("fp", cable.fromPin);
        element->SetAttribute("tp", cable.toPin);
        element->SetAttribute("c", cable.colour);
        root->InsertEndChild(element);
    }
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize() counts the closing NUL, which must not become part of the string.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}
