#pragma once
// An in-memory copy of a resource handed to module code as a file: the
// program's own resources and texts the editor writes on the fly (a skin's
// global text). Reference counted (created with 1).

#include "interfaces/MpFiles.h"
#include "interfaces/MpInterfaces.h"
#include "interfaces/RefCounted.h"

#include <cstdint>
#include <string>

class ProtectedMemFile2 final : public wb::RefCounted<gmpi::IProtectedFile2>
{
public:
    explicit ProtectedMemFile2(std::string bytes) : bytes_(std::move(bytes)) {}

    int32_t queryInterface(const gmpi::MpGuid& iid, void** returnInterface) override;
    // Copies what is left from the read position, at most size bytes.
    int32_t read(char* buffer, int64_t size, int64_t* bytesRead) override;
    // Origin 0 from the start, 1 from the read position, 2 from the end; the
    // position is held within 0 .. size.
    int32_t seek(int64_t position, int32_t origin) override;
    int32_t getSize(int64_t* size) override;

private:
    ~ProtectedMemFile2() = default;

    std::string bytes_;
    int64_t position_ = 0;
};
