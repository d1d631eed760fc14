#pragma once
// What travels with an exported plug-in besides its data files: its factory
// presets (from a folder of preset files, or from the exported container's
// programs), written as .vstpreset and .aupreset files, and the skin images and
// other skin files its modules resolved, copied under flattened names.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct ExportSession;

// 0 .vstpreset, 1 .aupreset, 2 .xmlpreset (exact, case-sensitive), 3 anything else.
int presetTypeFromExtension(std::string_view extension);

struct ExportPresets
{
    std::vector<std::wstring> names; // file names without extension
    std::vector<std::string> texts;  // preset XML texts
};

// From the folder when one is given (no sub-folders), else from the programs of
// the exported container when the document has a patch manager.
ExportPresets gatherPresets(ExportSession& session, const std::wstring& presetsFolder);
// Writes the .vstpreset and .aupreset files, when the document has a patch manager.
void writePresets(ExportSession& session, const ExportPresets& presets);

// The name a resource URI is exported under: the skins folder dropped; the
// document's own skin folder (when set and followed by a separator) dropped and
// "PSS" put in front; "/" and "\" become "__", ":" becomes "_".
std::string imageResourceName(std::string uri, const std::string& skinsFolder, const std::string& documentSkinFolder);

// Reads a resource URI whole; false when it cannot be opened.
using ResourceReader = std::function<bool(const std::string& uri, std::string& bytes)>;
// The files of the registered URIs under their exported names (the first URI of
// a name wins), with the "_mask.bmp" beside each ".bmp" image.
std::map<std::string, std::string> collectImageFiles(const std::multimap<int32_t, std::string>& uris,
                                                     const std::string& skinsFolder,
                                                     const std::string& documentSkinFolder, const ResourceReader& read);

// Registers the exported container's skin text with the resource manager, then
// reads every registered resource (and the mask beside each .bmp image).
std::map<std::string, std::string> collectImageResources(ExportSession& session);
// Writes the images into the export's resources folders; their names join the binary-data list.
void writeImages(ExportSession& session, const std::map<std::string, std::string>& images);
