#pragma once
// Base of the module-SDK record kinds: built-in SDK types and plug-in-file types.

#include "moduledb/Module_Info.h"

#include <cstdint>
#include <string>

namespace sdkflag
{
inline constexpr int32_t voiceMonitorIgnore = 0x2;
inline constexpr int32_t polyphonic = 0x4;
inline constexpr int32_t polyphonicSource = 0x20;
inline constexpr int32_t polyphonicAggregator = 0x40;
inline constexpr int32_t simdOverwritesBufferEnd = 0x800;
inline constexpr int32_t cloned = 0x100000;
} // namespace sdkflag

class Module_Info3_base : public Module_Info
{
public:
    Module_Info3_base();
    explicit Module_Info3_base(std::wstring id);

    void scanXml(const tinyxml2::XMLElement* plugin) override;
    ug_base* createDspModule() override;
    std::wstring getExtraText() const override;
    int getSdkVersion() const override;
    int getGraphicsApi() const override;

    // The flags word every DSP module of the type starts with.
    int32_t getDspFlags() const { return dspFlags_; }
    void setDspFlags(int32_t flags) { dspFlags_ = flags; }
    void setGraphicsApi(int code) { graphicsApi_ = code; }

private:
    int32_t dspFlags_ = 0;
    std::wstring extraText_;
    int graphicsApi_ = 0;
};
