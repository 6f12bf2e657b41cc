#pragma once
// Constant description of a decimating FIR low-pass. Other modules define
// records of their own (other factors) in the same form.

struct CFirRecord
{
    int taps;
    int factor;
    const char* name;         // becomes the stage's label
    const char* description;  // UTF-8
    const double* coefficients;  // taps values; 0 applies to the oldest frame
};

// 32 taps, factor 2, "bandwidth = 0.35": the last decimation of a chain.
extern const CFirRecord g_firDec2Final32;
// 19-tap half-band, factor 2: another decimation by 2 at least must follow.
extern const CFirRecord g_firDec2NotFinal;
