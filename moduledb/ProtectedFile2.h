#pragma once
// A file opened for binary reading on behalf of module code, handed out through the newer or the
// older file face. Reference counted (created with 1); the last release closes the file. The file
// may be one the resource manager holds open since its lookup judged it: each handed-out file
// reads at a position of its own (pread), so two of one file never disturb each other.

#include "interfaces/MpFiles.h"
#include "interfaces/MpInterfaces.h"
#include "interfaces/RefCounted.h"
#include "platform/Descriptor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class ProtectedFile2 final : public wb::RefCounted<gmpi::IProtectedFile2, gmpi::IProtectedFile>
{
public:
    // Opens the regular file at the UTF-8 path (never waited on); null when it cannot be opened.
    static ProtectedFile2* open(const std::string& path);
    // The file already opened (and checked) by the caller, read from its start; null when invalid.
    static ProtectedFile2* over(std::shared_ptr<const wb::platform::Descriptor> file, std::string path);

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
    ProtectedFile2(std::shared_ptr<const wb::platform::Descriptor> file, std::string path)
        : file_(std::move(file)), path_(std::move(path))
    {
    }
    ~ProtectedFile2();

    // Bytes at the position, through the read-ahead buffer: module code often reads a few bytes
    // at a time.
    int64_t readHere(char* buffer, int64_t size);

    std::shared_ptr<const wb::platform::Descriptor> file_;
    std::string path_;
    int64_t position_ = 0;
    std::unique_ptr<char[]> ahead_; // read ahead from aheadStart_, aheadBytes_ of them
    int64_t aheadStart_ = 0;
    int64_t aheadBytes_ = 0;
};
