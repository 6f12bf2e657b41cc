#pragma once
// Tapering windows for spectra and weighted sums.

enum WindowType {
    WindowRectangular = 0,
    WindowHann = 1,
    WindowHamming = 2,
    WindowBartlett = 3,
    WindowWelch = 4,
    WindowBlackman = 5,
    WindowBlackmanHarris = 6,
};

// Fills N weights of the window `type` (any unknown type is rectangular),
// then scales them so that they sum to N, or, with power, so that their
// squares sum to N. N <= 1 gives weight 1; a window that is zero everywhere
// (Hann of 2 points) becomes rectangular.
void MakeWindow(double* weights, int N, int type, bool power);
