#pragma once
// A stand-in for the video subsystem's cutter over a made-up media format:
// "FAKEWMV1" then one payload byte per millisecond of stream. "FAKEWMV0"
// starts a stream whose writer never finished: its duration cannot be read,
// but a cut makes a readable copy of it.

#include "model/CVideoSegment.h"
#include "storage/CFileRangeStream.h"
#include "storage/ClipCutter.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

namespace storagetest {

inline constexpr LONGLONG kUnitsPerByte = 10000; // 1 ms
inline const QByteArray kFinished = QByteArrayLiteral("FAKEWMV1");
inline const QByteArray kUnfinished = QByteArrayLiteral("FAKEWMV0");

// A clip of \a ms milliseconds.
inline QByteArray FakeClip(int ms, bool finished = true)
{
    QByteArray bytes = finished ? kFinished : kUnfinished;
    for (int i = 0; i < ms; ++i)
        bytes.append(char('a' + i % 26));
    return bytes;
}

inline QByteArray ReadStream(CFileRangeStream& source)
{
    QByteArray all;
    source.Seek(0, CFileRangeStream::begin);
    char piece[4096];
    for (qint64 n; (n = source.Read(piece, sizeof piece)) > 0;)
        all.append(piece, n);
    return all;
}

class FakeClipCutter final : public ClipCutter
{
public:
    bool ClipCut(CFileRangeStream& source, const QString& target, CVideoSegment& segment,
                 qint64* refused = nullptr) override
    {
        if (refused)
            *refused = 0;
        targets.append(target);
        const QByteArray stream = ReadStream(source);
        if (fail || !stream.startsWith(kFinished.left(7)))
            return false;
        const QByteArray payload = stream.mid(kFinished.size());
        const LONGLONG before = segment.m_ref_length;
        const qsizetype first = qsizetype(segment.m_ref_start / kUnitsPerByte);
        const qsizetype count = segment.m_ref_length != 0
                                    ? qsizetype(segment.m_ref_length / kUnitsPerByte)
                                    : payload.size() - first;
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        out.write(kFinished + payload.mid(first, count));
        segment.m_ref_start = 0;
        segment.m_ref_length = LONGLONG(count) * kUnitsPerByte;
        segment.m_recorded_length = segment.m_ref_length;
        if (segment.m_ref_length != before) {
            if (segment.m_end.m_dt == 0.0)
                segment.m_end = segment.m_begin;
            segment.m_end += COleDateTimeSpan(double(segment.m_ref_length - before) / 8.64e11);
        }
        return true;
    }
    LONGLONG GetStreamDuration(CFileRangeStream& source) override
    {
        ++durationQueries;
        const QByteArray stream = ReadStream(source);
        return stream.startsWith(kFinished) ? LONGLONG(stream.size() - kFinished.size()) * kUnitsPerByte
                                            : 0;
    }

    QStringList targets;
    int durationQueries = 0;
    bool fail = false;
};

} // namespace storagetest
