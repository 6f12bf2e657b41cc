#pragma once
// A stand-in for the video subsystem's cutter over a made-up media format:
// "FAKEWMV1" then one payload byte per millisecond of stream. "FAKEWMV0"
// starts a stream whose writer never finished: its header states no length,
// its packets give one, and a cut makes a finished copy of it.

#include "model/CVideoSegment.h"
#include "storage/CFileRangeStream.h"
#include "platform/media/MediaInput.h"
#include "storage/ClipCutter.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <functional>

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
        const bool full = fail || (refuse && refuse(target));
        QByteArray copy;
        if (!Cut(source, full, segment, copy))
            return false;
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = out.errorString();
            return false;
        }
        out.write(copy);
        return true;
    }
    bool ClipCutInto(CFileRangeStream& source, CFile& target, CVideoSegment& segment) override
    {
        ++cutsInto;
        QByteArray copy;
        if (!Cut(source, fail, segment, copy))
            return false;
        target.SeekToEnd();
        target.Write(copy.constData(), copy.size());
        return true;
    }
    QString GetErrorText() const override { return error; }
    bool IsFinished(MediaInput& stream) override
    {
        ++headerQueries;
        char head[8] = {};
        const qint64 got = stream.ReadAt(0, head, sizeof head);
        return got != qint64(sizeof head) || QByteArray(head, sizeof head) != kUnfinished;
    }
    StreamLength GetStreamLength(CFileRangeStream& source) override
    {
        ++durationQueries;
        const QByteArray stream = ReadStream(source);
        StreamLength length;
        length.finished = !stream.startsWith(kUnfinished);
        if (!stream.startsWith(kFinished.left(7)))
            return length;
        length.packets = LONGLONG(stream.size() - kFinished.size()) * kUnitsPerByte;
        length.stated = length.finished ? length.packets : 0;
        return length;
    }
    // A clip of at least a millisecond.
    bool HoldsPicture(CFileRangeStream& source) override
    {
        ++pictureQueries;
        const QByteArray stream = ReadStream(source);
        const bool clip = stream.startsWith(kFinished.left(7));
        error = clip ? QString() : QStringLiteral("Not a clip");
        return clip && stream.size() > kFinished.size();
    }

    QStringList targets;
    int cutsInto = 0;
    QString error;
    int durationQueries = 0;
    int headerQueries = 0;
    int pictureQueries = 0;
    bool fail = false;
    // A cut into a target it returns true for fails as on a full disk.
    std::function<bool(const QString& target)> refuse;

private:
    // The finished copy of the part of \a source that \a segment uses, which
    // then describes it; false as on a full disk when \a full.
    bool Cut(CFileRangeStream& source, bool full, CVideoSegment& segment, QByteArray& copy)
    {
        const QByteArray stream = ReadStream(source);
        error = full ? QStringLiteral("No space left on device") : QStringLiteral("Not a clip");
        if (full || !stream.startsWith(kFinished.left(7)))
            return false;
        error.clear();
        const QByteArray payload = stream.mid(kFinished.size());
        const LONGLONG before = segment.m_ref_length;
        const qsizetype first = qsizetype(segment.m_ref_start / kUnitsPerByte);
        const qsizetype count = segment.m_ref_length != 0
                                    ? qsizetype(segment.m_ref_length / kUnitsPerByte)
                                    : payload.size() - first;
        copy = kFinished + payload.mid(first, count);
        segment.m_ref_start = 0;
        segment.m_ref_length = LONGLONG(copy.size() - kFinished.size()) * kUnitsPerByte;
        segment.m_recorded_length = segment.m_ref_length;
        if (segment.m_ref_length != before) {
            if (segment.m_end.m_dt == 0.0)
                segment.m_end = segment.m_begin;
            segment.m_end += COleDateTimeSpan(double(segment.m_ref_length - before) / 8.64e11);
        }
        return true;
    }
};

} // namespace storagetest
