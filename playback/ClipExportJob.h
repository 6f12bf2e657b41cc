#pragma once
// Everything a clip export works from, copied when "Write" is chosen, so
// that nothing the window, its pages or the document change afterwards
// reaches the export thread.

#include "core/CRefObject.h"
#include "model/CVideoSegment.h"
#include "playback/ClipTitles.h"

#include <QString>

#include <vector>

class CEventPtrArr;
class CIntervalArray;
class CVideoSegmentArray;

struct ClipExportJob
{
    /// The clip's segments in clip order, each cut to the selection: copies
    /// of the document's, owned by the job.
    std::vector<CRefPtr<CVideoSegment>> segments;
    int width = 800;     // even
    int height = 600;    // even
    double fps = 30.0;   // output frames per second; 0 for the source's rate
    int quality = 80;    // 0..100
    int ampAudio = 0;    // sound gain in dB
    QString description; // the file's "Description"
    QString outputPath;
    /// For the composition: the record's events and intervals.
    std::vector<ClipEventMark> events;
    std::vector<ClipIntervalMark> intervals;

    /// The clip's length: the sum of the segments' used lengths.
    LONGLONG Total() const;
};

/// Copies of \a segments' stored fields (the reader, links and an awaited
/// frame-time table stay behind); the duration a reader found is kept.
std::vector<CRefPtr<CVideoSegment>> CopyClipSegments(const CVideoSegmentArray& segments);
/// The events' times and texts.
std::vector<ClipEventMark> ClipEventMarks(const CEventPtrArr& events);
/// The intervals' names with their first begin and last end; empty ones
/// are left out.
std::vector<ClipIntervalMark> ClipIntervalMarks(const CIntervalArray& intervals);
/// "Tarvik Velmora %s. Quality %d, maschtab %d".
QString ClipDescription(const QString& version, int quality, int mashtab);
/// \a value rounded down to even, at least 2.
int EvenFrameSize(int value);
