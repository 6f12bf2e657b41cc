#pragma once
// Pixel arithmetic shared by the direct drawing routines of CDibDC.
//
// A pixel word is 0xAARRGGBB (bytes in memory: blue, green, red, alpha);
// colours arrive as COLORREF 0x00BBGGRR. Colours stored into pixels are
// opaque: the COLORREF's high byte is not used as alpha (see the alpha rule
// in CDibDC.h).

#include "platform/WinTypes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pixel {

// COLORREF to an opaque pixel word.
constexpr DWORD FromColour(COLORREF c)
{
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

// Pixel word to COLORREF (alpha dropped).
constexpr COLORREF ToColour(DWORD p)
{
    return ((p & 0xFFu) << 16) | (p & 0xFF00u) | ((p >> 16) & 0xFFu);
}

constexpr DWORD kColourMask = 0x00FFFFFFu;

// Per-byte a - b, saturating at 0 (SWAR: all four bytes at once).
constexpr DWORD SubSat(DWORD a, DWORD b)
{
    constexpr DWORD H = 0x80808080u;
    const DWORD diff = ((a | H) - (b & ~H)) ^ ((a ^ ~b) & H);
    const DWORD borrow = ((~a & b) | (~(a ^ b) & diff)) & H;
    return diff & ~((borrow >> 7) * 0xFFu);
}

// Subtracts one ink from a pixel and another from its right neighbour,
// saturating (one instruction for both where the CPU has it).
inline void SubSatPair(DWORD* p, DWORD left, DWORD right)
{
#if defined(__SSE2__)
    const __m128i pixels = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const __m128i ink = _mm_set_epi32(0, 0, int(right), int(left));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_subs_epu8(pixels, ink));
#else
    p[0] = SubSat(p[0], left);
    p[1] = SubSat(p[1], right);
#endif
}

// Fill ink of a colour at strength k (0..255): per channel
// ((4 * (255 - c)) / 5) * k / 256, alpha untouched. On white, strength 255
// leaves the colour at 80 % of its depth.
constexpr DWORD FillInk(COLORREF colour, int k)
{
    DWORD ink = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int c = int((colour >> shift) & 0xFFu);
        const DWORD v = DWORD(((4 * (255 - c)) / 5) * k / 256);
        ink |= v << (16 - shift); // COLORREF byte order is the reverse of the pixel's
    }
    return ink;
}

// Trace ink of a colour at strength k: floor(k * (255 - c) / 256) per channel,
// full depth (entry 255 on white gives the colour to within one level).
constexpr DWORD TraceInk(COLORREF colour, int k)
{
    DWORD ink = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int c = int((colour >> shift) & 0xFFu);
        ink |= DWORD(k * (255 - c) / 256) << (16 - shift);
    }
    return ink;
}

// Every byte (alpha included) becomes p + ((c - p) * a) >> 8, the shift
// rounding toward minus infinity.
constexpr DWORD Blend(DWORD p, DWORD c, int a)
{
    DWORD out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int pc = int((p >> shift) & 0xFFu);
        const int cc = int((c >> shift) & 0xFFu);
        out |= DWORD(pc + (((cc - pc) * a) >> 8)) << shift;
    }
    return out;
}

} // namespace pixel
