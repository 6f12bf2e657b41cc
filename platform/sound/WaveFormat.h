#pragma once
// The PCM format of a sound stream, laid out as the stored 18-byte form.

#include "platform/WinTypes.h"

constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    WORD wFormatTag = WAVE_FORMAT_PCM;
    WORD nChannels = 0;
    DWORD nSamplesPerSec = 0;
    DWORD nAvgBytesPerSec = 0;
    WORD nBlockAlign = 0;
    WORD wBitsPerSample = 0;
    WORD cbSize = 0;
};

// A PCM format with block align and bytes per second worked out.
WAVEFORMATEX MakePcmFormat(DWORD rate, WORD channels, WORD bits);
// The format made PCM, its derived fields recomputed and its extra size 0.
void NormalizePcmFormat(WAVEFORMATEX& format);
// True for what the sound devices take: 8- or 16-bit PCM, one or two
// channels, a rate from 1000 Hz to 384 kHz.
bool IsPlayablePcmFormat(const WAVEFORMATEX& format);
