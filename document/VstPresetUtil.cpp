/*
 * Packs a preset's XML text and a small description of the plug-in into a VST3 preset container,
 * and unpacks them again. Writing builds both chunks in memory and hands the finished bytes to the
 * file writer in one call. Reading starts from a path or an open descriptor, and both ways end in
 * readPresetFrom, which returns the text and, on request, the category.
 */
#include "document/VstPresetUtil.h"

#include "core/TextEncoding.h"
#include "core/TextUtils.h"
#include "platform/FileBytes.h"
#include "platform/ReadBounds.h"
#include "platform/Vst3PresetContainer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <tinyxml2.h>
#include <unistd.h>

namespace
{
void addAttribute(tinyxml2::XMLElement* root, const char* id, const std::string& value, const char* flags)
{
    tinyxml2::XMLElement* attribute = root->InsertNewChildElement("Attribute");
    attribute->SetAttribute("id", id);
    attribute->SetAttribute("value", value.c_str());
    attribute->SetAttribute("type", "string");
    attribute->SetAttribute("flags", flags);
}

std::string metaInfoXml(const std::string& category, const std::string& vendorName, const std::string& pluginName)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement* root = document.NewElement("MetaInfo");
    document.InsertEndChild(root);
    addAttribute(root, "MediaType", "VstPreset", "writeProtected");
    addAttribute(root, "PlugInCategory", "Instrument|Synth", "writeProtected");
    addAttribute(root, "PlugInName", pluginName, "writeProtected");
    addAttribute(root, "PlugInVendor", vendorName, "writeProtected");
    // Without a category no attribute is written, so a later read leaves the caller's category
    // string untouched.
    if (!category.empty())
        addAttribute(root, "MusicalCategory", category, "");
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // CStrSize counts the terminating zero, which must not end up in the chunk.
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}

int32_t readInt32(const std::string& bytes)
{
    // Reads the lowest byte first whatever the machine's own order: 2C 01 00 00 gives 300. The
    // caller must supply at least four bytes. Unsigned arithmetic and the unsigned char cast keep
    // bytes above 7F from spreading their sign.
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    return static_cast<int32_t>(value);
}

std::string int32Bytes(int32_t value)
{
    std::string bytes;
    // The inverse of readInt32: 300 becomes 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    return bytes;
}

// The text of the last "MusicalCategory" attribute of a MetaInfo text, when it parses.
void readCategory(const std::string& metaInfo, std::string& category)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    // Text that does not parse leaves the category as the caller set it.
    if (document.Parse(metaInfo.data(), metaInfo.size()) != tinyxml2::XML_SUCCESS)
        return;
    const tinyxml2::XMLElement* root = document.FirstChildElement("MetaInfo");
    if (!root)
        return;
    for (const auto* attribute = root->FirstChildElement("Attribute"); attribute;
         attribute = attribute->NextSiblingElement("Attribute"))
    {
        const char* id = attribute->Attribute("id");
        // The id is tested first because strcmp must not be given null.
        if (id && std::strcmp(id, "MusicalCategory") == 0)
            category = emptyIfNull(attribute->Attribute("value"));
    }
}
} // namespace

namespace VstPresetUtil
{
std::string ClassIdText(const std::string& registryForm)
{
    if (!isRegistryGuid(registryForm))
        return std::string(32, '0');
    std::string digits;
    // Skips the opening brace and stops before the closing one. The 36 characters between are 32
    // digits and 4 dashes.
    for (const char c : registryForm.substr(1, 36))
        if (c != '-')
            digits += c;
    return toUpper(digits);
}

std::string PresetFileBytes(const std::string& category, const std::string& vendorName, const std::string& pluginName,
                            const std::string& classIdText, const std::string& presetXml)
{
    // The count covers the text alone, not its own four bytes, so a text of 300 bytes makes a
    // 304-byte "Comp" chunk.
    const std::vector<wb::platform::Vst3Chunk> chunks{
        {{'C', 'o', 'm', 'p'}, int32Bytes(static_cast<int32_t>(presetXml.size())) + presetXml},
        {{'I', 'n', 'f', 'o'}, metaInfoXml(category, vendorName, pluginName)}};
    // Despite its name, classIdText is still in registry form here and is converted by this call.
    // Callers should not pass a result of ClassIdText.
    return wb::platform::composeVst3Preset(ClassIdText(classIdText), chunks);
}

bool WritePreset(const std::wstring& path, const std::string& category, const std::string& vendorName,
                 const std::string& pluginName, const std::string& classIdText, const std::string& presetXml,
                 int* errorNumber)
{
    int error = 0;
    const bool written = wb::platform::writeFileBytes(
        wideToUtf8(path), PresetFileBytes(category, vendorName, pluginName, classIdText, presetXml), error);
    // The caller's number is touched only on failure, so it says nothing after a successful write.
    if (!written && errorNumber)
        *errorNumber = error;
    return written;
}

namespace
{
// Declared ahead because both public readers below use it before its definition.
std::string readPresetFrom(wb::platform::Vst3PresetReader& reader, std::string* category);
} // namespace

std::string ReadPreset(const std::wstring& path, std::string* category)
{
    wb::platform::Vst3PresetReader reader;
    const std::string file = wideToUtf8(path);
    if (reader.open(file))
        return readPresetFrom(reader, category);
    // Only a file past the size bound is reported; other failures to open just give an empty text.
    if (reader.error() == EFBIG)
        wb::platform::noticePastBound(file, reader.fileSize(), wb::platform::presetBound);
    return {};
}

std::string ReadPresetFrom(int descriptor, std::string* category, int* errorNumber)
{
    if (errorNumber)
        *errorNumber = 0;
    // A copy of its own, read from the start, whatever was read of the file before.
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    // A duplicated descriptor shares its file position with the original, so this seek moves the
    // caller's position too.
    std::FILE* file = copy >= 0 && ::lseek(copy, 0, SEEK_SET) == 0 ? ::fdopen(copy, "rb") : nullptr;
    if (!file)
    {
        // errno is taken before close, which could overwrite it.
        if (errorNumber)
            *errorNumber = errno;
        // No stream took over the duplicate on this path, so it has to be closed here. The
        // caller's own descriptor stays open.
        if (copy >= 0)
            ::close(copy);
        return {};
    }
    wb::platform::Vst3PresetReader reader;
    if (reader.open(file))
        return readPresetFrom(reader, category);
    if (errorNumber)
        *errorNumber = reader.error();
    return {};
}

namespace
{
std::string readPresetFrom(wb::platform::Vst3PresetReader& reader, std::string* category)
{
    std::string text;
    if (const wb::platform::Vst3ChunkEntry* state = reader.find("Comp"))
    {
        std::string countBytes;
        if (reader.read(*state, 0, 4, countBytes))
        {
            // In a 304-byte chunk a count of 300 is accepted, while 301, zero or a negative count
            // leaves the text empty.
            const int32_t count = readInt32(countBytes);
            // A count the chunk cannot hold marks a damaged file: nothing of it is trusted.
            if (count > 0 && count <= state->size - 4)
                reader.read(*state, 4, count, text);
        }
    }
    // Looked up independently of the state chunk, so a category can be set even when the returned
    // text is empty.
    if (category)
        if (const wb::platform::Vst3ChunkEntry* info = reader.find("Info"))
        {
            std::string metaInfo;
            if (reader.read(*info, 0, info->size, metaInfo))
                readCategory(metaInfo, *category);
        }
    return text;
}
} // namespace
} // namespace VstPresetUtil
