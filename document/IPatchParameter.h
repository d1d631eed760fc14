#pragma once
// What the document model needs of an editor-side patch parameter (the editing
// issue's PatchParameter_base implements it).

#include <cstdint>
#include <string>

class IPatchParameter
{
public:
    virtual ~IPatchParameter() = default;
    // One field's value as a number (program -1: the current one).
    virtual double getNumericValue(int field, int voice, int program) const = 0;
    // Writes one field from its raw bytes.
    virtual void setField(int field, const void* data, int32_t size, int voice, int program) = 0;
    // One field's raw bytes (program -1: the current one); empty when the
    // parameter cannot tell.
    virtual std::string getFieldBytes(int /*field*/, int /*voice*/, int /*program*/) const { return {}; }
};

// Parameter field codes the document writes.
namespace paramfield
{
inline constexpr int value = 0;
inline constexpr int enumList = 7;
inline constexpr int fileExtension = 8;
} // namespace paramfield
