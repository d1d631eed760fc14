#pragma once
// Reads one "Plugin" element of a module description into a module record:
// attributes, parameters, the pins of the Audio, GUI and Controller sections and
// the patch points. Reading adds to what the record holds; every problem is a
// message and reading goes on.

#include <cstdint>
#include <string>

namespace tinyxml2
{
class XMLElement;
}
class Module_Info;

class ModuleDescriptionReader
{
public:
    explicit ModuleDescriptionReader(Module_Info& record);
    void read(const tinyxml2::XMLElement* plugin);

    enum SectionKind
    {
        audioSection = 0,
        guiSection = 1,
        controllerSection = 4,
    };

private:
    void readParameters(const tinyxml2::XMLElement* parameters);
    void readSection(const tinyxml2::XMLElement* section, SectionKind kind);
    int32_t readPin(const tinyxml2::XMLElement* pin, SectionKind kind, int32_t defaultId);
    void readPatchPoints(const tinyxml2::XMLElement* patchPoints);

    void error(const std::wstring& text) const;
    void note(const std::wstring& text) const;
    // "ERROR. module XML file (<file>): pin id <id>" and the suffix.
    void pinError(int32_t pinId, const std::wstring& suffix) const;

    Module_Info& record_;
    std::wstring file_;
};

// The pin flag bit an attribute sets: 0 unless the value is exactly "true" and
// the name is a pin flag attribute.
int32_t pinFlagAttributes(const char* name, const char* value);
