#pragma once
// The rules of video in the view that need no window: whether a selection
// meets the record's video, and where a missing video file was found.

#include "model/CTimeRange.h"

#include <QString>
#include <QStringList>

#include <vector>

class CVideoSegmentArray;

/// True when some range meets some segment: a segment misses a range only
/// when it ends before the range begins or begins after it ends.
bool RangesOverlapVideo(const std::vector<CTimeRange>& ranges, const CVideoSegmentArray& segments);

/// Keeps in \a segments the video of one camera, the one a clip follows:
/// \a shown (the camera of the player on show, -1 for none) when it has
/// video there, else the camera of the first segment. The camera kept; -1
/// when there are no segments.
int KeepClipCamera(CVideoSegmentArray& segments, int shown);

/// The path of \a missing's file in the folder of \a chosen, the file the
/// user pointed at; empty when that folder does not hold the file (or
/// nothing was chosen).
QString LocateInChosenFolder(const QString& missing, const QString& chosen);

/// \a folders with \a folder first, once, \a limit at most.
QStringList WithFolderFirst(QStringList folders, const QString& folder, int limit);
