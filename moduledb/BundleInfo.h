#pragma once
// What the program worked out once about where it runs: as the editor (or this
// command-line edition) or as an exported plug-in, inside a bundle or not, the
// folder of factory module files, and a plug-in's metadata. One per process,
// read-only after start-up except the factory-folder override the command line
// sets before the module folders are scanned.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class BundleInfo
{
public:
    // [any thread] Made on first use from the running program's path.
    static BundleInfo& instance();

    BundleInfo();
    // As if the program file were at that path (tests, and the constructor above).
    explicit BundleInfo(std::wstring executablePath);

    std::wstring getContentsFolder() const;
    std::wstring getBundleFolder() const;
    std::wstring getResourceFolder() const;
    std::wstring getPluginsFolder() const;
    // The bytes of the program's own resource of that name (a compiled-in
    // blob, moduledb/EmbeddedResources.h); else of the regular file
    // getResourceFolder() + name (the texts concatenated). Names that climb
    // out of the folder ("..") or start at the root find no file. Nothing when
    // neither exists.
    std::optional<std::string> findResourceData(const std::string& name) const;
    // The same, empty when there is none.
    std::string getResourceData(const std::string& name) const;
    // Ends in a separator.
    std::wstring getUserDocumentsFolder() const;

    // The command line's factory module folder; an empty folder changes nothing.
    void overridePluginsFolder(const std::wstring& folder);

    // Reads a plug-in metadata text ("factory.wb.xml") into the fields below.
    void readMetadata(const std::string& bytes);

    int32_t pluginId = -1;
    std::string manufacturerId;
    int32_t inputCount = 0;
    int32_t outputCount = 0;
    int32_t numMidiIn = 0;
    int32_t latencyCompensation = 0;
    std::string pluginName;
    std::string vendorName;
    std::string subCategories;
    bool outputsAsStereoPairs = false;
    bool emulateIgnorePC = false;
    bool monoUseOk = false;
    bool vst316ChanCc = false;
    std::vector<std::string> outputNames;
    std::wstring pluginsFolder;
    std::wstring nativePresetsFolder;
    bool inBundle = false;
    bool isEditor = true;
    bool pluginsFolderOverridden = false;

private:
    std::wstring initialPluginsFolder() const;

    std::wstring executablePath_;
};

// True when the program file's name marks the editor or command-line edition.
bool isEditorFileName(const std::wstring& fileName);

// The plug-in id text of the metadata: an unsigned decimal number (leading
// blanks and a sign allowed, reading stops at the first other character),
// kept as its low 32 bits; -1 when there is no number or it needs more than 32 bits.
int32_t parsePluginIdText(const char* text);
