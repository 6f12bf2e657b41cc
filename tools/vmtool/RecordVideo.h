#pragma once
// vmtool record --video: test pictures through the video writer into
// segments of camera 0 while a record runs, added to the record as a
// capture window adds them.

#include "platform/COleDateTime.h"

#include <QString>

class CVmDoc;
class Recorder;

struct RecordVideoPlan
{
    bool on = false;
    qint64 gapMs = 0;  // a pause in the middle: two segments
    qint64 stallMs = 0; // no picture for this long in the middle of the first segment
    int soundRate = 0; // sound with the pictures; 0 for none
    int jitterMs = 0;  // each picture's stamp moves by up to this, either way
};

/// Takes --video, --gap MS, --stall MS, --sound RATE and --jitter MS: true when \a option is one of
/// them (\a value is taken unless it is --video); \a ok false on a bad value.
bool TakeRecordVideoOption(const QString& option, const QString& value, RecordVideoPlan& plan,
                           bool& ok);

/// Runs the event loop for \a seconds while pictures are recorded, printing
/// "frame N T" (T in ms from \a recordStart). False when the writer failed.
bool RunRecordVideo(const RecordVideoPlan& plan, double seconds, const QString& cache,
                    Recorder& recorder, CVmDoc* doc, const COleDateTime& recordStart);
