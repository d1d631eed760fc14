// The plug-in metadata file of an exported plug-in. A missing element or
// attribute reads as empty and leaves its field as it was; a bad number never
// stops the reading.

#include "core/EnumListIterator.h"
#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "moduledb/BundleInfo.h"

#include <tinyxml2.h>

#include <cstdint>

namespace
{
std::string textAttribute(const tinyxml2::XMLElement* element, const char* name)
{
    return element ? emptyIfNull(element->Attribute(name)) : "";
}

void readText(const tinyxml2::XMLElement* element, const char* name, std::string& field)
{
    // The null test is needed because a std::string must not be assigned a null pointer.
    if (element && element->Attribute(name))
        field = element->Attribute(name);
}

void readBool(const tinyxml2::XMLElement* element, const char* name, bool& field)
{
    if (element)
        element->QueryBoolAttribute(name, &field);
}

void readInt(const tinyxml2::XMLElement* element, const char* name, int32_t& field)
{
    if (!element)
        return;
    // A failed conversion leaves the field alone, since only a successful one is copied back.
    int value = field;
    if (element->QueryIntAttribute(name, &value) == tinyxml2::XML_SUCCESS)
        field = value;
}

// Passing null through lets calls be nested without a test at each level.
const tinyxml2::XMLElement* child(const tinyxml2::XMLElement* element, const char* name)
{
    return element ? element->FirstChildElement(name) : nullptr;
}
} // namespace

// "12ab" gives 12 and "3000000000" gives -1294967296. A result of -1 is ambiguous: "4294967295"
// and "-1" yield it as well as a failed reading.
int32_t parsePluginIdText(const char* text)
{
    if (!text)
        return -1;
    const char* p = text;
    while (isWhiteSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return -1;
    uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        // Testing after each digit keeps value below 2^32 before the next multiplication, so the
        // 64-bit sum cannot overflow however long the number is.
        if (value > 0xFFFFFFFFull)
            return -1;
    }
    // An unsigned reading of "-n" wraps round, as the 32-bit C library conversion does.
    const auto bits =
        static_cast<uint32_t>(negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value));
    return static_cast<int32_t>(bits);
}

void BundleInfo::readMetadata(const std::string& bytes)
{
    tinyxml2::XMLDocument document;
    if (bytes.empty() || document.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS)
        return;

    if (const auto* root = document.RootElement())
    {
        // Unlike the readText fields below, this one becomes empty when the element or attribute
        // is missing.
        vendorName = textAttribute(child(root, "Vendor"), "Name");
        const auto* plugin = child(child(root, "Plugins"), "Plugin");
        readText(plugin, "Name", pluginName);
        readText(plugin, "subCategories", subCategories);
        readText(plugin, "ManufacturerId", manufacturerId);
        // A missing attribute keeps the old id, whereas an unreadable one sets -1.
        if (plugin && plugin->Attribute("PluginID"))
            pluginId = parsePluginIdText(plugin->Attribute("PluginID"));
        readBool(plugin, "outputsAsStereoPairs", outputsAsStereoPairs);
        readBool(plugin, "monoUseOk", monoUseOk);
        readBool(plugin, "emulateIgnorePC", emulateIgnorePC);
        readInt(plugin, "numMidiIn", numMidiIn);
        // Depends on numMidiIn having been read just above; without MIDI input the attribute is
        // ignored.
        if (numMidiIn != 0)
            readBool(plugin, "vst316ChanCc", vst316ChanCc);
        int32_t latency = 0;
        readInt(plugin, "latencyCompensation", latency);
        // Only 1 and 2 are accepted; a missing attribute or a value such as 3 gives 0, whatever
        // the field held before.
        latencyCompensation = latency == 1 || latency == 2 ? latency : 0;
        readInt(plugin, "inputCount", inputCount);
        readInt(plugin, "outputCount", outputCount);
        // Cleared so that a second reading replaces the names instead of adding to them.
        outputNames.clear();
        EnumListIterator names(utf8ToWide(textAttribute(plugin, "outputNames")));
        for (names.First(); !names.IsDone(); names.Next())
            outputNames.push_back(wideToUtf8(names.ItemText()));
    }

    const std::wstring& path = executablePath_;
    const auto component = path.find(L".component/");
    if (path.size() > 10 && component != std::wstring::npos)
    {
        // For "/L/Foo.component/Contents/MacOS/Foo" bundlePath is "/L/Foo" and bundleName "Foo".
        const std::wstring bundlePath = path.substr(0, component);
        const auto separator = bundlePath.find_last_of(L"/\\");
        const std::wstring bundleName = separator == std::wstring::npos ? bundlePath : bundlePath.substr(separator + 1);
        // Uses vendorName, so this has to follow the reading of the elements above.
        nativePresetsFolder =
            getUserDocumentsFolder() + L"/Library/Audio/Presets/" + utf8ToWide(vendorName) + L"/" + bundleName + L"/";
    }
}
