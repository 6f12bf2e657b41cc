#pragma once
// The length and frame rate of a media file, for records whose old video
// segments still count in frames.

#include "platform/WinTypes.h"

#include <QString>

enum class MediaProbeResult { ok = 0, missing = 1, failed = 2 };

/// Sets \a duration to 0 and \a frameRate to 25.0, then: missing for a
/// file that does not exist; failed when the file cannot be read or its
/// first stream states no length; else ok with the first stream's length
/// in stream units (cut to whole units) and the video frame rate counted
/// from the times of the frames of the first 10 s, (frames - 1) / their
/// span (25.0 with fewer than two frames), never the rate the container
/// names.
MediaProbeResult ProbeMediaFile(const QString& path, LONGLONG& duration, double& frameRate);
