/*
 * Keeps process-wide objects as function-local statics, each built once on the first call, and
 * looks up API codes by name. Callers get references to the single instance, not copies.
 */
#include "core/StaticTables.h"

#include <cmath>

const std::array<float, 256>& sRgbToLinearTable()
{
    static const std::array<float, 256> table = []
    {
        std::array<float, 256> values{};
        values[0] = 0.0f;
        for (int i = 1; i < 256; ++i)
        {
            const double x = i * 0.00392156862745098;
            // Codes 1 to 10 take the linear segment, 11 (0.0431) and up the power curve.
            const double linear = x > 0.0404482362771082
                                      ? std::pow(i * 0.0037171266610909765 + 0.05213270142180095, 2.4)
                                      : i * 0.0003035269835488375;
            values[i] = static_cast<float>(linear);
        }
        return values;
    }();
    return table;
}

std::optional<int> graphicsApiFromName(std::string_view name)
{
    for (const auto& row : graphicsApiNames)
    {
        if (name == row.name)
            return row.code;
    }
    // "hwnd" ends here, since case counts, while "none" returns the code 0.
    return std::nullopt;
}

std::vector<SharedTableEntry>& sharedTables()
{
    static std::vector<SharedTableEntry> tables;
    return tables;
}

const std::shared_ptr<std::mutex>& sharedTablesMutex()
{
    static const auto mutex = std::make_shared<std::mutex>();
    return mutex;
}

const std::string& sharedEmptyString()
{
    static const std::string empty;
    return empty;
}
