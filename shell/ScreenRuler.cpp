/*
 * Pure arithmetic for dragging the ruler and wording its label.
 */
#include "shell/ScreenRuler.h"

#include <algorithm>

int RulerDragScale(int offset, int pressOffset, int pressScale)
{
    if (pressOffset <= 0)
        return std::clamp(pressScale, kMinScreenScale, kMaxScreenScale);
    // Multiplies first, in 64 bits, to keep precision without overflow: 150 * 80 / 100 gives 120.
    const long long scale = static_cast<long long>(offset) * pressScale / pressOffset;
    return int(std::clamp<long long>(scale, kMinScreenScale, kMaxScreenScale));
}

UINT RulerTextId(int scale)
{
    // 21 and 101 take 2461; 11 and 111 take 2459.
    return scale % 10 == 1 && scale % 100 != 11 ? 2461 : 2459;
}
