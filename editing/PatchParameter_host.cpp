/*
 * Ties each computed host control to the patch manager: a read asks the manager at that moment, a
 * write calls its setter, and no value is kept here. The constructors only set the name and, for
 * the two number controls, the top of the range. Without a patch manager, writes are dropped and
 * reads fall back to a fixed value such as 0, -1 or an empty text.
 */
#include "editing/PatchParameter_host.h"

#include "document/CContainer.h"
#include "editing/CPatchManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace
{
// One text per program, 0 to 127, joined by "," (the form hosts read program lists in).
std::wstring joinPrograms(const std::function<std::wstring(int32_t)>& text)
{
    std::wstring list;
    for (int32_t program = 0; program < CPatchManager::programCount; ++program)
    {
        // The comma goes before each text but the first, so the list has 127 commas and an empty
        // text still holds its program's place.
        if (program > 0)
            list += L',';
        list += text(program);
    }
    return list;
}
} // namespace

PatchParameter_host_Program::PatchParameter_host_Program()
{
    name = L"Program";
    metadata.maximum = 127;
}

int32_t PatchParameter_host_Program::getHostValue() const
{
    return patchManager ? patchManager->GetCurrentProgram() : 0;
}

void PatchParameter_host_Program::setHostValue(const int32_t& value)
{
    if (patchManager)
        patchManager->SetProgram(value);
}

void PatchParameter_host_Program::setNormalizedProgram(float x)
{
    // NaN is turned into 0 first, because it would pass through the clamp and has no defined
    // conversion to an integer. The clamp works on the double, so infinities are also cut before
    // the cast. For example, 0.5 gives 63.5 and so program 63.
    const double scaled = std::isnan(x) ? 0.0 : std::trunc(static_cast<double>(x) * 127.0);
    setHostValue(static_cast<int32_t>(std::clamp(scaled, 0.0, 127.0)));
}

PatchParameter_host_MidiChannelIn::PatchParameter_host_MidiChannelIn()
{
    name = L"Midi Channel In";
    metadata.maximum = 16;
}

int32_t PatchParameter_host_MidiChannelIn::getHostValue() const
{
    return patchManager ? patchManager->GetMidiChannel() : -1;
}

void PatchParameter_host_MidiChannelIn::setHostValue(const int32_t& value)
{
    if (patchManager)
        patchManager->SetMidiChannel(value);
}

PatchParameter_host_ProgramName::PatchParameter_host_ProgramName()
{
    name = L"Program Name";
}

std::wstring PatchParameter_host_ProgramName::getHostValue() const
{
    return patchManager ? patchManager->GetProgramName(-1) : std::wstring();
}

void PatchParameter_host_ProgramName::setHostValue(const std::wstring& value)
{
    if (patchManager)
        patchManager->SetProgramName(value, -1);
}

// Replaces the template's empty answer with the name of the program asked for; voice and precision
// play no part.
std::string PatchParameter_host_ProgramName::getValueString(int, int program, int) const
{
    return patchManager ? wideToUtf8(patchManager->GetProgramName(program)) : std::string();
}

PatchParameter_host_ProgramNamesList::PatchParameter_host_ProgramNamesList()
{
    name = L"Program Names List";
}

std::wstring PatchParameter_host_ProgramNamesList::getHostValue() const
{
    return joinPrograms(
        [this](int32_t program)
        {
            if (patchManager && patchManager->HasProgramName(program))
                return patchManager->GetProgramName(program);
            // Programs count from 0 but the text from 1: program 0 gives "Patch 001" and program
            // 127 "Patch 128", nine characters that fit the buffer with their terminator.
            wchar_t unnamed[16];
            std::swprintf(unnamed, 16, L"Patch %03d", program + 1);
            return std::wstring(unnamed);
        });
}

PatchParameter_host_ProgramCategoriesList::PatchParameter_host_ProgramCategoriesList()
{
    name = L"Program Categories List";
}

std::wstring PatchParameter_host_ProgramCategoriesList::getHostValue() const
{
    return joinPrograms([this](int32_t program)
                        { return patchManager ? patchManager->GetProgramCategory(program) : std::wstring(); });
}

PatchParameter_host_PatchCommands::PatchParameter_host_PatchCommands()
{
    name = L"PatchCommands";
}

void PatchParameter_host_PatchCommands::setHostValue(const int32_t& command)
{
    // A manager may have no container, in which case the command is dropped.
    if (patchManager)
        if (CContainer* container = patchManager->GetContainer())
            container->DoHostCommand(command);
}
