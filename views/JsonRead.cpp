/*
 * Reads members of a JSON value by key, with a substitute for what is absent or of the wrong type.
 * The keyed readers go through member, which answers a shared null value for a missing key or a
 * non-object, so their type checks cover absence as well. Returned references lead into the
 * caller's value or to shared constants, so they must not outlive that value.
 */
#include "views/JsonRead.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace WB2::json
{
namespace
{
const Json::Value& nullValue()
{
    static const Json::Value value;
    return value;
}

const Json::Value& emptyArray()
{
    static const Json::Value value(Json::arrayValue);
    return value;
}
} // namespace

const Json::Value& member(const Json::Value& value, const char* key)
{
    if (!value.isObject())
        return nullValue();
    const Json::Value* found = value.find(key, key + std::strlen(key));
    return found ? *found : nullValue();
}

bool has(const Json::Value& value, const char* key)
{
    return !member(value, key).isNull();
}

bool hasContent(const Json::Value& value, const char* key)
{
    const Json::Value& m = member(value, key);
    if (m.isNull())
        return false;
    // Zero, false and an empty string still count as content.
    if ((m.isArray() || m.isObject()) && m.empty())
        return false;
    return true;
}

int32_t toInt(const Json::Value& value, int32_t fallback)
{
    constexpr double low = std::numeric_limits<int32_t>::min();
    constexpr double high = std::numeric_limits<int32_t>::max();
    if (value.isInt())
        return value.asInt();
    // Values that fit int32 have returned above, so the sign alone picks the limit: 3000000000
    // gives 2147483647.
    if (value.isInt64())
        return value.asInt64() < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    if (value.isUInt64())
        return std::numeric_limits<int32_t>::max();
    if (value.isDouble())
    {
        const double d = value.asDouble();
        if (!std::isfinite(d))
            return fallback;
        // Clamped before the cast, which is undefined out of range: -2.9 gives -2 and 1e30 gives
        // 2147483647.
        return static_cast<int32_t>(d < low ? low : (d > high ? high : std::trunc(d)));
    }
    if (value.isBool())
        return value.asBool() ? 1 : 0;
    return fallback;
}

int32_t readInt(const Json::Value& value, const char* key, int32_t fallback)
{
    return toInt(member(value, key), fallback);
}

float readFloat(const Json::Value& value, const char* key, float fallback)
{
    const Json::Value& m = member(value, key);
    if (!m.isNumeric())
        return fallback;
    const double d = m.asDouble();
    // A number too large for a float gives the fallback, not the nearest limit as in toInt.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
        return fallback;
    return static_cast<float>(d);
}

bool readBool(const Json::Value& value, const char* key, bool fallback)
{
    const Json::Value& m = member(value, key);
    if (m.isBool())
        return m.asBool();
    if (m.isNumeric())
        return m.asDouble() != 0.0;
    return fallback;
}

std::string readString(const Json::Value& value, const char* key)
{
    const Json::Value& m = member(value, key);
    // asString would also turn numbers into text, and throws on arrays and objects.
    return m.isString() ? m.asString() : std::string();
}

const Json::Value& readArray(const Json::Value& value, const char* key)
{
    const Json::Value& m = member(value, key);
    return m.isArray() ? m : emptyArray();
}
} // namespace WB2::json
