#pragma once
// What a player keeps its picture in step with: the time stamp being heard.

#include "platform/COleDateTime.h"

class AudioClock
{
public:
    virtual ~AudioClock() = default;
    virtual COleDateTime GetTime() = 0;
};
