#pragma once
// Writes module types of the registry as "PluginList" XML, in the vocabulary the
// module description reader reads.

namespace tinyxml2
{
class XMLElement;
}
class ModuleRegistry;

namespace pluginlistform
{
inline constexpr int exportList = 1; // plug-in export: no built-in SDK types, fewer attributes
inline constexpr int document = 8;   // project files, undo snapshots, prefabs
inline constexpr int cache = 9;      // module cache and the list-modules verb
} // namespace pluginlistform

// Appends "PluginList" with every type in use and, in module-database
// serialisation mode, every available type; ascending module id.
void writePluginList(tinyxml2::XMLElement* parent, int form);
void writePluginList(tinyxml2::XMLElement* parent, int form, const ModuleRegistry& registry);

// The same walk in the export form, writing every type in use.
void writeExportPluginList(tinyxml2::XMLElement* parent);
void writeExportPluginList(tinyxml2::XMLElement* parent, const ModuleRegistry& registry);
