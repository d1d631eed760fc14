#pragma once
// The per-program, per-voice values of a parameter in XML: a "val" attribute (voice 0, program
// 0), or one "patch-list" element per voice holding "s" elements (a value and an optional
// "repeat" count) or, without them, the values as quoted tokens of its own text. The project
// file's parameters are tinyxml2 elements, presets and sub-presets TinyXML-1 elements: one reader
// serves both.

#include <cstdint>
#include <functional>
#include <string>

class PatchParameter_base;
class TiXmlElement;
namespace tinyxml2
{
class XMLElement;
}

struct StoredValueLimits
{
    int32_t voices = 0;     // voices at or beyond are skipped
    int32_t programs = 0;   // programs at or beyond are skipped
    bool firstOnly = false; // only the first value of each voice (and "val")
};

// `count` programs from `program` on hold the text; runs are clipped to the limits before they
// arrive, so a huge "repeat" costs nothing.
using StoredValueSink = std::function<void(int32_t voice, int32_t program, int32_t count, const std::string& text)>;

void readStoredValues(const tinyxml2::XMLElement* element, const StoredValueLimits& limits,
                      const StoredValueSink& sink);
void readStoredValues(const TiXmlElement* element, const StoredValueLimits& limits, const StoredValueSink& sink);

// The project file's patch-lists of every voice store: runs of equal values share one "s".
void writeStoredValues(tinyxml2::XMLElement* parent, const PatchParameter_base& parameter);
