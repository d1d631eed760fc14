#pragma once
// A file opened for binary reading on behalf of module code, handed out through the newer or the
// older file face. Reference counted (created with 1); the last release closes the file.

#include "interfaces/MpFiles.h"
#include "interfaces/MpInterfaces.h"
#include "interfaces/RefCounted.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

class ProtectedFile2 final : public wb::RefCounted<gmpi::IProtectedFile2, gmpi::IProtectedFile>
{
public:
    // Opens the UTF-8 path in mode "rb"; null when it cannot be opened.
    static ProtectedFile2* open(const std::string& path);

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    int32_t read(char* buffer, int64_t size, int64_t* bytesRead) override;
    int32_t seek(int64_t position, int32_t origin) override;
    int32_t getSize(int64_t* size) override;

    // The older face; it closes without freeing the object.
    int32_t close() override;
    int32_t getSize(int32_t* size) override;
    int32_t read(char* buffer, int32_t size) override;

    const std::string& path() const { return path_; }

private:
    ProtectedFile2(std::FILE* file, std::string path) : file_(file), path_(std::move(path)) {}
    ~ProtectedFile2();

    std::FILE* file_;
    std::string path_;
};
