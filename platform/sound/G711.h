#pragma once
// G.711 mu-law: one 8-bit code per 16-bit linear sample, as network
// cameras send and take their sound.

#include "platform/WinTypes.h"

#include <cstdint>

BYTE LinearToMuLaw(std::int16_t sample);
std::int16_t MuLawToLinear(BYTE code);
