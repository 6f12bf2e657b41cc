#pragma once
// Plays a sound file once without waiting (the patient button's sound), on
// the output device that "AudioDevice" names, else the system's.

#include "platform/sound/SoundLoopPlayer.h"

class SoundFilePlayer
{
public:
    /// \a backend: where devices come from; null for the program's (ALSA).
    explicit SoundFilePlayer(SoundBackend* backend = nullptr);

    /// Stops what this player plays and starts \a path; false when the file
    /// is not one the stimulator plays or no device opens.
    bool Play(const QString& path);

private:
    SoundBackend& m_backend;
    SoundLoopPlayer m_player;
};
