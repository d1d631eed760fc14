#pragma once
// Rendered samples against a model's, bit for bit: the first ten differing samples are reported.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wbtest
{
inline void expectBitwiseEqual(const std::vector<float>& rendered, const std::vector<float>& model,
                               const std::string& what = "")
{
    ASSERT_GE(rendered.size(), model.size()) << what;
    int differences = 0;
    for (size_t k = 0; k < model.size() && differences < 10; ++k)
    {
        uint32_t a = 0;
        uint32_t b = 0;
        std::memcpy(&a, &rendered[k], 4);
        std::memcpy(&b, &model[k], 4);
        if (a != b)
        {
            ++differences;
            ADD_FAILURE() << what << (what.empty() ? "" : ", ") << "sample " << k << ": " << rendered[k]
                          << " where the model gives " << model[k];
        }
    }
}
} // namespace wbtest
