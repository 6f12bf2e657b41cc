/*
 * Computes the brightness and contrast formula once per byte value, so that each picture byte then
 * costs one table lookup.
 */
#include "core/drawing/PictureLut.h"

#include <algorithm>
#include <cmath>

PictureLut MakePictureLut(int brightness, int contrast)
{
    PictureLut lut{};
    // The factor is 1/3 at contrast 0, 1 at 128 and 3 at 256.
    const double c = std::pow(3.0, double(contrast - kNeutralPictureLevel) / kNeutralPictureLevel);
    const double offset = double(brightness - kNeutralPictureLevel) * 256.0 / kNeutralPictureLevel;
    // Clamping comes before the cast, since a double outside uchar's range has no defined
    // conversion: 100 x 3 = 300 becomes 255.
    for (int i = 0; i < 256; ++i)
        lut[size_t(i)] = uchar(std::clamp(i * c + offset, 0.0, 255.0));
    return lut;
}

void ApplyPictureLut(const PictureLut& lut, const uchar* in, uchar* out, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        out[i] = lut[in[i]];
}
