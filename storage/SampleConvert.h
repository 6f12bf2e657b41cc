#pragma once
// Stored samples from the driver's float values. Both conversions truncate
// toward zero and saturate symmetrically, so the most negative integer is
// never stored; not-a-number becomes the most negative stored value.

#include <cstdint>

inline std::int16_t FloatToSample16(float x)
{
    // NaN fails the first test.
    if (x > -32767.0f)
        return x < 32767.0f ? std::int16_t(x) : std::int16_t(32767);
    return -32767;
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
