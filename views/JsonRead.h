#pragma once
// Reading the container's view JSON without trusting its shape: a member of
// something that is not an object is absent, and numbers of the wrong kind or
// range read as the fallback (or the nearest value that fits).

#include <json/value.h>

#include <cstdint>
#include <string>

namespace WB2::json
{
// The member, or a null value when absent or when `value` is not an object.
const Json::Value& member(const Json::Value& value, const char* key);
// Present and not null.
bool has(const Json::Value& value, const char* key);
// Present and not null, not an empty array and not an empty object.
bool hasContent(const Json::Value& value, const char* key);
// An integer within int32 (doubles truncated, others clamped); the fallback otherwise.
int32_t toInt(const Json::Value& value, int32_t fallback = 0);
int32_t readInt(const Json::Value& value, const char* key, int32_t fallback = 0);
// A finite number; the fallback otherwise.
float readFloat(const Json::Value& value, const char* key, float fallback = 0.0f);
bool readBool(const Json::Value& value, const char* key, bool fallback = false);
// Text of a string member; empty otherwise.
std::string readString(const Json::Value& value, const char* key);
// The member when it is an array; an empty array otherwise.
const Json::Value& readArray(const Json::Value& value, const char* key);
} // namespace WB2::json
