#pragma once
// Samples of several modules side by side, for routines that render modules of one class
// together: 4 x V modules in V vectors of four lanes, one sample after the other. Turning buffers
// into lanes and back only moves samples; the arithmetic stays per lane.

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <xmmintrin.h>

namespace lanes
{
// Sample i of module 4v + k sits at lanes[(i * V + v) * 4 + k].
template <int V> inline float* at(float* lanes, int32_t i, int v)
{
    return lanes + (static_cast<int64_t>(i) * V + v) * 4;
}

// From `sources[m]` (4 x V buffers, `count` samples each) into lanes.
template <int V> void gather(const float* const* sources, int32_t count, float* lanes)
{
    for (int v = 0; v < V; ++v)
    {
        const float* const* s = sources + 4 * v;
        int32_t i = 0;
        for (; i + 4 <= count; i += 4)
        {
            __m128 a = _mm_loadu_ps(s[0] + i), b = _mm_loadu_ps(s[1] + i), c = _mm_loadu_ps(s[2] + i),
                   d = _mm_loadu_ps(s[3] + i);
            _MM_TRANSPOSE4_PS(a, b, c, d);
            _mm_store_ps(at<V>(lanes, i, v), a);
            _mm_store_ps(at<V>(lanes, i + 1, v), b);
            _mm_store_ps(at<V>(lanes, i + 2, v), c);
            _mm_store_ps(at<V>(lanes, i + 3, v), d);
        }
        for (; i < count; ++i)
            for (int k = 0; k < 4; ++k)
                at<V>(lanes, i, v)[k] = s[k][i];
    }
}

// From lanes into `targets[m]`.
template <int V> void scatter(float* lanes, int32_t count, float* const* targets)
{
    for (int v = 0; v < V; ++v)
    {
        float* const* t = targets + 4 * v;
        int32_t i = 0;
        for (; i + 4 <= count; i += 4)
        {
            __m128 a = _mm_load_ps(at<V>(lanes, i, v)), b = _mm_load_ps(at<V>(lanes, i + 1, v)),
                   c = _mm_load_ps(at<V>(lanes, i + 2, v)), d = _mm_load_ps(at<V>(lanes, i + 3, v));
            _MM_TRANSPOSE4_PS(a, b, c, d);
            _mm_storeu_ps(t[0] + i, a);
            _mm_storeu_ps(t[1] + i, b);
            _mm_storeu_ps(t[2] + i, c);
            _mm_storeu_ps(t[3] + i, d);
        }
        for (; i < count; ++i)
            for (int k = 0; k < 4; ++k)
                t[k][i] = at<V>(lanes, i, v)[k];
    }
}

// One float of each of 4 x V modules into V vectors, and back.
template <int V, class Get> void load(__m128* vectors, Get get)
{
    for (int v = 0; v < V; ++v)
        vectors[v] = _mm_setr_ps(get(4 * v), get(4 * v + 1), get(4 * v + 2), get(4 * v + 3));
}
template <int V, class Put> void store(const __m128* vectors, Put put)
{
    for (int v = 0; v < V; ++v)
    {
        alignas(16) float values[4];
        _mm_store_ps(values, vectors[v]);
        for (int k = 0; k < 4; ++k)
            put(4 * v + k, values[k]);
    }
}

// Stretches of up to 64 samples of 4 x V modules of one class, in lanes: for each stretch the
// caller gathers the modules' inputs (and, with `PerSample`, coefficients worked out per module),
// computes the outputs lane by lane, and scatters them back into the modules' buffers.
template <int V, bool PerSample> class Stretches
{
public:
    static constexpr int32_t length = 64;
    static constexpr int32_t count = 4 * V;

    Stretches(int32_t offset, int32_t frames) : next(offset), end(offset + frames) {}

    // The length of the next stretch; 0 when the span is done.
    int32_t Next()
    {
        position = next;
        n = std::min(length, end - position);
        next += n;
        return n;
    }

    // `input(k)`: module k's input buffer; `coefficients(k, position, n, row)` writes module k's
    // coefficients for the n samples from the buffer position on.
    template <class Input, class Coefficients> void Gather(Input input, Coefficients coefficients)
    {
        const float* sources[count];
        for (int k = 0; k < count; ++k)
            sources[k] = input(k) + position;
        gather<V>(sources, n, x);
        if constexpr (PerSample)
        {
            for (int k = 0; k < count; ++k)
            {
                coefficients(k, position, n, rows[k]);
                sources[k] = rows[k];
            }
            gather<V>(sources, n, c);
        }
    }

    // Sample i of vector v.
    __m128 Input(int32_t i, int v) { return _mm_load_ps(at<V>(x, i, v)); }
    __m128 Coefficient(int32_t i, int v) { return _mm_load_ps(at<V>(c, i, v)); }
    void Put(int32_t i, int v, __m128 value) { _mm_store_ps(at<V>(y, i, v), value); }

    // `output(k)`: module k's output buffer.
    template <class Output> void Scatter(Output output)
    {
        float* targets[count];
        for (int k = 0; k < count; ++k)
            targets[k] = output(k) + position;
        scatter<V>(y, n, targets);
    }

private:
    int32_t next;
    int32_t end;
    int32_t position = 0;
    int32_t n = 0;
    alignas(16) float x[length * count];
    alignas(16) float y[length * count];
    alignas(16) float c[PerSample ? length * count : 4];
    alignas(16) float rows[PerSample ? count : 1][PerSample ? length : 1];
};

// Renders `count` modules of one class: while four or more are left, up to four vectors at once
// (`vectors(modules, std::integral_constant<int, V>)`, 4 x V of them; their recursions are
// independent, so one waits less on another), then the rest one by one (`single(module)`).
template <class Module, class Base, class Single, class Vectors>
void inVectorRuns(Base* const* modules, int32_t count, Single single, Vectors vectors)
{
    for (int32_t m = 0; m < count;)
    {
        const int32_t v = std::min(4, (count - m) / 4);
        if (v == 0)
        {
            single(static_cast<Module*>(modules[m++]));
            continue;
        }
        Module* group[16];
        for (int32_t k = 0; k < 4 * v; ++k)
            group[k] = static_cast<Module*>(modules[m + k]);
        if (v == 4)
            vectors(group, std::integral_constant<int, 4>{});
        else if (v == 3)
            vectors(group, std::integral_constant<int, 3>{});
        else if (v == 2)
            vectors(group, std::integral_constant<int, 2>{});
        else
            vectors(group, std::integral_constant<int, 1>{});
        m += 4 * v;
    }
}
} // namespace lanes
