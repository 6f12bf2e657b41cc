#pragma once
// Brightness and contrast of a video picture as one table over byte
// values, applied to every byte of the picture (all three colours alike).

#include <QtGlobal>

#include <array>

using PictureLut = std::array<uchar, 256>;

// 128 leaves a picture as it is.
inline constexpr int kNeutralPictureLevel = 128;

// i x 3^((contrast - 128) / 128) + (brightness - 128) x 2, within 0..255
// and truncated.
PictureLut MakePictureLut(int brightness, int contrast);

inline bool IsNeutralPicture(int brightness, int contrast)
{
    return brightness == kNeutralPictureLevel && contrast == kNeutralPictureLevel;
}

// Every byte of \a in through \a lut into \a out (they may be the same).
void ApplyPictureLut(const PictureLut& lut, const uchar* in, uchar* out, qsizetype count);
