#pragma once
// Converts 16-bit interleaved PCM from one rate and channel count to
// another (libswresample), so that sound of several sources goes into one
// stream. The converter keeps a few samples back for its filter; Flush
// hands them over at the end of a source, so the converted length is the
// source's length at the new rate.

#include <QByteArray>

#include <memory>

class SoundResampler
{
public:
    SoundResampler();
    ~SoundResampler();
    SoundResampler(const SoundResampler&) = delete;
    SoundResampler& operator=(const SoundResampler&) = delete;

    /// Prepares the conversion; false for a format it cannot convert (a
    /// rate or channel count below 1, more than 8 channels).
    bool Open(int inRate, int inChannels, int outRate, int outChannels);
    /// Converts whole sample frames of \a pcm; a trailing partial frame is
    /// ignored. Empty before Open.
    QByteArray Convert(const QByteArray& pcm);
    /// What the converter still holds, converted; it is then empty again.
    QByteArray Flush();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
