/*
 * Fills in and checks PCM formats; the derived fields come from channels, bits and rate alone, so
 * whatever they held before is overwritten.
 */
#include "platform/sound/WaveFormat.h"

WAVEFORMATEX MakePcmFormat(DWORD rate, WORD channels, WORD bits)
{
    WAVEFORMATEX format;
    format.nSamplesPerSec = rate;
    format.nChannels = channels;
    format.wBitsPerSample = bits;
    NormalizePcmFormat(format);
    return format;
}

void NormalizePcmFormat(WAVEFORMATEX& format)
{
    format.wFormatTag = WAVE_FORMAT_PCM;
    // Two channels of 16 bits give 4 bytes a frame, and at 44100 Hz 176400 bytes a second.
    format.nBlockAlign = WORD(format.nChannels * format.wBitsPerSample / 8);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    format.cbSize = 0;
}

bool IsPlayablePcmFormat(const WAVEFORMATEX& format)
{
    return (format.wBitsPerSample == 8 || format.wBitsPerSample == 16) &&
           (format.nChannels == 1 || format.nChannels == 2) && format.nSamplesPerSec >= 1000 &&
           format.nSamplesPerSec <= 384000;
}
