#pragma once
// What storage asks of the video subsystems about a media file: its length
// and frame rate. The application hands the implementation out
// (AppServices::GetMediaProbe).

#include "platform/WinTypes.h"

#include <QString>

class MediaProbe
{
public:
    enum Result { ok = 0, missing = 1, failed = 2 };

    virtual ~MediaProbe() = default;

    /// The stream duration of the file at \a path in 100-nanosecond units
    /// and its video frame rate (25 when the file does not say).
    virtual Result ProbeMediaFile(const QString& path, LONGLONG& duration, double& frameRate) = 0;
};
