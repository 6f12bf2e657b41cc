#pragma once
// Stored samples from the driver's float values. Both conversions truncate
// toward zero and saturate symmetrically, so the most negative integer is
// never stored; not-a-number becomes the most negative stored value.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline std::int16_t FloatToSample16(float x)
{
    // Two selects (NaN fails the first) that loops over frames vectorise.
    x = x > -32767.0f ? x : -32767.0f;
    x = x < 32767.0f ? x : 32767.0f;
    return std::int16_t(x);
}

inline std::int32_t FloatToSample32(float x)
{
    // 2^31 is the first float beyond the range; the floats below it convert
    // exactly.
    if (x > -2147483648.0f)
        return x < 2147483648.0f ? std::int32_t(x) : 2147483647;
    return -2147483647;
}

// The same saturation for a double (text export values).
inline std::int32_t DoubleToInt32(double x)
{
    if (x > -2147483647.0)
        return x < 2147483647.0 ? std::int32_t(x) : 2147483647;
    return -2147483647;
}

// FloatToSample16 of n values, eight at a time where the processor allows.
inline void FloatsToSamples16(const float* in, std::int16_t* out, std::size_t n)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // max returns its second operand for NaN; the clamped values convert
    // and pack exactly.
    const __m128 lo = _mm_set1_ps(-32767.0f);
    const __m128 hi = _mm_set1_ps(32767.0f);
    for (; i + 8 <= n; i += 8) {
        const __m128 a = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(in + i), lo), hi);
        const __m128 b = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(in + i + 4), lo), hi);
        const __m128i packed = _mm_packs_epi32(_mm_cvttps_epi32(a), _mm_cvttps_epi32(b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
#endif
    for (; i < n; ++i)
        out[i] = FloatToSample16(in[i]);
}

inline void FloatsToSamples32(const float* in, std::int32_t* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = FloatToSample32(in[i]);
}
