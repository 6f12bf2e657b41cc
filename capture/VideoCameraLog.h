#pragma once
// The log of the local cameras and their sink, "VideoCamera.log".

#include <QString>

class CLogFile;

CLogFile& VideoCameraLog();
/// Writes \a text to the log as it stands.
void LogVideoCamera(const QString& text);
