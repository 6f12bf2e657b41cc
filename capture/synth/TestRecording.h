#pragma once
// A recording as a capture window makes one, from generated pictures: each
// frame is stamped by a clock (plus jitter), pushed through a WM_Writer in
// state 1 into a segment file of the record cache, and the segment gets its
// begin, end, length and frame-time table when the writer ends. Then the
// frames read back can be checked against their stamps.

#include "capture/WM_Writer.h"
#include "core/CRefObject.h"
#include "model/CVideoSegment.h"

#include <QString>

#include <functional>
#include <vector>

struct TestRecordingPlan
{
    double seconds = 4.0; // frames every 40 ms for this long
    int width = 160;
    int height = 120;
    int jitterMs = 0;     // each stamp moves by up to this, either way
    qint64 gapAtMs = -1;  // frames due from here on come gapMs later
    qint64 gapMs = 0;
    int soundRate = 0;    // a sound block per frame at this rate; 0: none
    int cameraNumber = 0;
    qint64 firstNumber = 0; // drawn into the first picture, counting up
    quint32 seed = 1;
};

class TestRecording
{
public:
    /// The application clock.
    using Clock = std::function<COleDateTime()>;
    /// Returns once the frame due \a dueMs after the first may be taken.
    using WaitUntil = std::function<void(qint64 dueMs)>;

    /// Records into a new file of \a folder named as the capture window
    /// names it. \a onPush, when given, is called after each frame's push.
    /// False when the writer did not start; see GetErrorText.
    bool Record(const QString& folder, const TestRecordingPlan& plan, const Clock& clock,
                const WaitUntil& waitUntil, const std::function<void(qint64 frame)>& onPush = {});

    CVideoSegment& Segment() { return *m_segment; }
    /// The stamp of every frame pushed, by frame number.
    const std::vector<COleDateTime>& Stamps() const { return m_stamps; }
    const QString& GetErrorText() const { return m_error; }

private:
    CRefPtr<CVideoSegment> m_segment{new CVideoSegment};
    std::vector<COleDateTime> m_stamps;
    QString m_error;
};

/// A copy of \a segment through the archive, as a record stores it.
CRefPtr<CVideoSegment> ArchiveRoundTrip(CVideoSegment& segment);

/// Copies the segment's file into \a path between \a padding bytes before
/// and after, and points the segment at that range. False on failure.
bool MoveIntoPaddedFile(CVideoSegment& segment, const QString& path, qint64 padding);

struct FrameCheck
{
    qint64 number = -1;        // the number read from the picture; -1 unreadable
    LONGLONG time = 0;         // stream time
    COleDateTime stamp;        // the stamp of that number
    COleDateTime date;         // SampleTimeToDate
    double differenceMs = 0;   // |date - stamp|
};

/// Reads every video frame of \a segment decoded through its reader
/// (InitReader) and sets each beside the stamp of the number in its
/// picture. Empty when the reader does not open.
std::vector<FrameCheck> CheckFrames(CVideoSegment& segment,
                                    const std::vector<COleDateTime>& stamps);

/// The first frame Seek(\a date) delivers: its picture number, -1 when none.
qint64 FrameAfterSeek(CVideoSegment& segment, const COleDateTime& date);

/// |a - b| in milliseconds.
double DifferenceMs(const COleDateTime& a, const COleDateTime& b);
