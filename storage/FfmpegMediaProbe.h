#pragma once
// The media probe the application hands out: the media layer's file probe.

#include "storage/MediaProbe.h"

class FfmpegMediaProbe final : public MediaProbe
{
public:
    Result ProbeMediaFile(const QString& path, LONGLONG& duration, double& frameRate) override;
};
