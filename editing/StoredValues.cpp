/*
 * Reads stored parameter values from XML and writes them as runs. One template serves both XML
 * libraries, because the calls it makes have the same names in each; it clips every run to the
 * limits and passes it to the sink. The writer asks the parameter for each program's text and
 * lengthens the current run while the text stays the same.
 */
#include "editing/StoredValues.h"

#include "core/TextUtils.h"
#include "editing/PatchParameter_base.h"

#include <algorithm>
#include <tinyxml.h>
#include <tinyxml2.h>
#include <vector>

namespace
{
template <class Element> const char* textOf(const Element* element)
{
    // An element without text gives null, which becomes an empty value. The writer relies on this
    // when it leaves an empty "s" for an empty text.
    const char* text = element->GetText();
    return text ? text : "";
}

// "repeat": 1 when missing or not a number.
template <class Element> int repeatOf(const Element* element)
{
    int repeat = 1;
    // Both libraries report success as 0.
    if (element->QueryIntAttribute("repeat", &repeat) != 0)
        repeat = 1;
    return repeat;
}

template <class Element>
void readValues(const Element* element, const StoredValueLimits& limits, const StoredValueSink& sink)
{
    const Element* list = element->FirstChildElement("patch-list");
    if (!list)
    {
        if (const char* val = element->Attribute("val"); val && limits.voices > 0 && limits.programs > 0)
            sink(0, 0, 1, val);
        return;
    }
    int32_t voice = 0;
    // Voices are counted by position among the sibling elements; the "Voice" attribute is not
    // read.
    for (; list; list = list->NextSiblingElement(), ++voice)
    {
        if (voice >= limits.voices)
            break;
        const int32_t programs = limits.firstOnly ? std::min(limits.programs, 1) : limits.programs;
        int64_t program = 0;
        bool contributed = false;
        for (const Element* s = list->FirstChildElement("s"); s && program < programs; s = s->NextSiblingElement())
        {
            const int repeat = repeatOf(s);
            if (repeat <= 0)
                continue;
            contributed = true;
            // The sum is made in 64 bits, so a very large repeat cannot overflow. With 128
            // programs, a repeat of 50 at program 120 ends at 128, and the sink gets a count of 8.
            const int64_t end = std::min<int64_t>(program + repeat, programs);
            sink(voice, static_cast<int32_t>(program), static_cast<int32_t>(end - program), textOf(s));
            program = end;
        }
        // The list's own text is used only when no "s" gave a value; an "s" with a repeat of 0 or
        // less does not count as one.
        if (contributed || !list->GetText())
            continue;
        std::vector<std::string> tokens;
        splitQuotedTokens(list->GetText(), tokens);
        for (size_t i = 0; i < tokens.size() && static_cast<int64_t>(i) < programs; ++i)
            sink(voice, static_cast<int32_t>(i), 1, tokens[i]);
    }
}
} // namespace

void readStoredValues(const tinyxml2::XMLElement* element, const StoredValueLimits& limits, const StoredValueSink& sink)
{
    readValues(element, limits, sink);
}

void readStoredValues(const TiXmlElement* element, const StoredValueLimits& limits, const StoredValueSink& sink)
{
    readValues(element, limits, sink);
}

void writeStoredValues(tinyxml2::XMLElement* parent, const PatchParameter_base& parameter)
{
    const int32_t programs = parameter.getIntendedProgramCount();
    for (int32_t voice = 0; voice < parameter.getVoiceCount(); ++voice)
    {
        tinyxml2::XMLElement* list = parent->InsertNewChildElement("patch-list");
        if (voice > 0)
            list->SetAttribute("Voice", voice);
        tinyxml2::XMLElement* run = nullptr;
        std::string runText;
        int runLength = 0;
        for (int32_t program = 0; program < programs; ++program)
        {
            std::string text = parameter.getValueString(voice, program, -1);
            // Texts 5, 5, 7 give one "s" of 5 with repeat 2 and one of 7 without the attribute,
            // which reads back as 1.
            if (run && text == runText)
            {
                run->SetAttribute("repeat", ++runLength);
                continue;
            }
            run = list->InsertNewChildElement("s");
            if (!text.empty())
                run->SetText(text.c_str());
            runText = std::move(text);
            runLength = 1;
        }
    }
}
