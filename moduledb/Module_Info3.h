#pragma once
// A module type from a module plug-in file (.wbm, .gmpi). Loading the library and
// asking its factory for objects belong to the plug-in host; until that exists a
// record of this kind describes the type but makes no objects.

#include "moduledb/Module_Info3_base.h"

#include <string>

class Module_Info3 : public Module_Info3_base
{
public:
    // The category replaces the description's when it is not empty.
    Module_Info3(std::wstring libraryPath, std::wstring category = {});

    int getClassType() const override;
    void scanXml(const tinyxml2::XMLElement* plugin) override;
    std::wstring getFilename() const override;
    void* createInstance(int subType, bool quiet) override;
    ug_base* createDspModule() override;
    int getSdkVersion() const override;
    bool ensureLoaded() override;
    bool isPluginFile() const override;
    bool isDescriptionEmpty() const override;

    const std::wstring& getLibraryPath() const { return libraryPath_; }
    void setLibraryPath(std::wstring path) { libraryPath_ = std::move(path); }
    const std::wstring& getBundlePath() const { return bundlePath_; }
    void setBundlePath(std::wstring path) { bundlePath_ = std::move(path); }

private:
    std::wstring bundlePath_;
    std::wstring libraryPath_;
    std::wstring categoryOverride_;
};
