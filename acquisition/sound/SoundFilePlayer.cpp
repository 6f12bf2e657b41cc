/*
 * Decodes a whole sound file into memory and hands its samples to the loop player as 16-bit PCM
 * for a single pass.
 */
#include "acquisition/sound/SoundFilePlayer.h"

#include "acquisition/sound/WavStimulus.h"
#include "core/settings/Profile.h"

SoundFilePlayer::SoundFilePlayer(SoundBackend* backend)
    : m_backend(backend ? *backend : DefaultSoundBackend()), m_player(&m_backend)
{
}

bool SoundFilePlayer::Play(const QString& path)
{
    // Stopping comes before reading, so a file that is refused below still silences the sound that
    // was playing.
    m_player.Stop();
    WavStimulus wav;
    if (ReadWavStimulus(path, wav) != WavStimulus::Result::Ok)
        return false;
    const QString device = MatchSoundDevice(
        m_backend.Devices(SoundDirection::Playback),
        GetProfileString(QStringLiteral("Velmora"), QStringLiteral("AudioDevice")));
    const QByteArray samples(reinterpret_cast<const char*>(wav.samples.data()),
                             qsizetype(wav.samples.size() * sizeof(wav.samples[0])));
    return m_player.Start(device, MakePcmFormat(DWORD(wav.rate), WORD(wav.channels), 16), samples, 1, {}) != 0;
}
