#pragma once
// The five data files of an exported plug-in, built in memory from the
// exported document in one fixed order (the in-use flags of module types that
// the DSP description leaves set are the module list the later steps use), and
// written unchanged into every resources folder of the export.

#include "platform/Folder.h"

#include <filesystem>
#include <string>

struct ExportSession;

struct ExportDataFiles
{
    std::string factory;    // factory.wb.xml
    std::string parameters; // parameters.wb.xml
    std::string gui;        // gui.wb.json
    std::string dsp;        // dsp.wb.xml, scrambled
    std::string database;   // database.wb.xml
};

// The program's version as exported plug-ins record it.
inline constexpr const char* exportedProgramVersion = "1.6 B109";
// Where the factory description points when the document names no web site.
inline constexpr const char* defaultVendorEmail = "info@wirebench.example.org";
inline constexpr const char* defaultVendorUrl = "https://wirebench.example.org";

ExportDataFiles buildDataFiles(ExportSession& session);

// The order each kind of folder is written in.
enum class DataFileOrder
{
    juce,      // dsp, gui, factory, database, parameters
    vst3,      // dsp, factory, parameters, gui, database
    component, // dsp, gui, factory, database, parameters
};
void writeDataFiles(ExportSession& session, const ExportDataFiles& files, const wb::platform::Folder& folder,
                    DataFileOrder order);

// The five names in the order a JUCE project lists them.
inline constexpr const char* dataFileNames[] = {"dsp.wb.xml", "gui.wb.json", "factory.wb.xml", "database.wb.xml",
                                                "parameters.wb.xml"};
