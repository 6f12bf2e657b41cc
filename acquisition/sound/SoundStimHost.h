#pragma once
// What the sound stimulator asks of the application.

#include "platform/WinTypes.h"

class CVmEvent;

class SoundStimHost
{
public:
    virtual ~SoundStimHost() = default;
    /// Enters a start or stop event into the recording (its time 0: now).
    virtual void AddStimulusEvent(CVmEvent& event) = 0;
    /// From the player's thread: the last loop of \a stimulus has played;
    /// the application answers with the sound toggle for that stimulus.
    virtual void PostStimulusEnd(ULONGLONG stimulus) = 0;
};
