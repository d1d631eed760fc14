// The audio devices the settings can name: every output of every device the application has.

#include "app/CWirebenchAppBase.h"

std::vector<IO_output_info*> CWirebenchAppBase::ListAudioDevices()
{
    std::vector<IO_output_info*> entries;
    for (const auto& device : engine_.GetDevices())
    {
        device->ListOutputs();
        for (const auto& output : device->GetOutputs())
            entries.push_back(output.get());
    }
    return entries;
}

IO_base* CWirebenchAppBase::FindAudioOutDevice()
{
    for (IO_output_info* entry : ListAudioDevices())
    {
        if (entry->GetName() == settings.audioOutDevice)
            return entry->GetDevice();
    }
    return nullptr;
}
