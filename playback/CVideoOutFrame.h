#pragma once
// One sample read from a segment for the player and the clip export: a
// decoded picture (top-down BGR rows) or a block of PCM, with the record
// time at which it is shown or heard. Shared between the reader thread,
// the window and the sound copy by reference.

#include "core/CRefObject.h"
#include "model/CVideoSegment.h"
#include "platform/COleDateTime.h"
#include "platform/media/MediaTypes.h"

#include <QByteArray>
#include <QString>

class CVideoOutFrame : public CRefObject
{
public:
    /// Takes the sample's bytes and a reference to \a segment, which turns
    /// the sample time into the record time.
    CVideoOutFrame(bool audio, MediaSample&& sample, CVideoSegment* segment);

    /// Recomputes m_Time through the segment (after a latency or filter
    /// change).
    void Retime();

    /// The frame's pixels or samples.
    const uchar* Data() const { return reinterpret_cast<const uchar*>(m_data.constData()); }

    COleDateTime m_Time;
    QString m_strTime;         // time of day "H:MM:SS.mmm", for the logs
    bool m_bAudio = false;
    QByteArray m_data;         // BGR rows of m_width x 3 bytes, or 16-bit PCM
    qint64 m_nSize = 0;
    LONGLONG m_nSampleTime = 0; // stream units
    LONGLONG m_nDuration = 0;   // stream units
    CRefPtr<CVideoSegment> m_pSegment;
    int m_nPeak = 0;           // video: the loudest sound value since the previous picture
    DWORD m_dwFlags = 0;       // bit 0: key frame
    int m_width = 0;
    int m_height = 0;
};
