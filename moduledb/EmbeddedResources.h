#pragma once
// The program's own resources: named byte blobs compiled into the program
// from the files of a folder (cmake/EmbedResources.cmake), in place of the
// "DATA" resources of a Windows program file. Each generated table registers
// itself before main; lookups come after.

#include <cstddef>
#include <string_view>

struct EmbeddedResource
{
    const char* name; // path below the resource folder, "/" between folders
    const unsigned char* data;
    std::size_t size;
};

// Adds a table (static storage). Answers true, so a generated source can hold
// the call in a static initialiser.
bool registerEmbeddedResources(const EmbeddedResource* table, std::size_t count);

// [any thread] The blob of that name; null when no table holds one.
const EmbeddedResource* findEmbeddedResource(std::string_view name);
