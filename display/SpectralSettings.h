#pragma once
// The settings of the spectral analysis: the frequency axis, the epoch
// length, the window, the normalisation, the map options and the rhythm
// bands, as the application keeps them ("Spectums", "Map" and the product
// section).

#include "model/CBandSetting.h"

#include <array>

struct SpectralSettings {
    using Bands = std::array<CBandSetting, CBandSetting::kCount>;

    int epochPow = 8;   // epoch of 2^epochPow samples
    int maxHz = 40;     // right edge of the frequency axis
    int minHz = 0;      // left edge
    int gridHz = 10;    // between grid lines
    int window = 1;     // the FFT's window type
    int norm = 3;       // power spectra times 2^norm
    int gridType = 2;   // the maps' interpolation
    int mapsAbsVal = 0; // non-zero: one scale for every map
    int screenScale = 100; // "Mashtab"
    Bands bands = DefaultBands();

    /// Alfa 8-13, Beta 13-30, Delta 1-4 and Theta 4-8 Hz, the rest off.
    static Bands DefaultBands();
    /// 2^epochPow, kept to 8 .. 32768 samples (the transform's sizes).
    int GetEpochLength() const;
};
