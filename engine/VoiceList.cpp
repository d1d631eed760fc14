#include "engine/VoiceList.h"

VoiceList::~VoiceList()
{
    for (auto* voice : *this)
        delete voice;
}
