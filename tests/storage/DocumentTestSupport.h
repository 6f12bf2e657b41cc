#pragma once
// Fixtures of the storage tests: chunk data files and documents full of
// every kind of record.

#include "storage/CVmDocContent.h"
#include "tests/records/RecordsTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QFile>

#include <string>

namespace documenttest {

using recordstest::Bytes;
using recordstest::FillHookup;

// Frames of \a channels int16 samples; sample c of frame f holds
// (first + f) * 16 + c.
inline QByteArray FrameBytes(int frames, int channels, int first = 0)
{
    QByteArray bytes;
    for (int f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const qint16 v = qint16((first + f) * 16 + c);
            bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
    }
    return bytes;
}

// Writes \a head bytes of 0xEE, then \a frames frames, to a new file.
inline QString WriteChunkFile(const QString& path, int head, int frames, int channels)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(head, '\xEE'));
    file.write(FrameBytes(frames, channels));
    return path;
}

// A 16-bit chunk of \a channels channels at 100 Hz whose frames lie at
// \a offset of \a file, starting at \a start.
inline CChunk* NewChunk(const QString& file, LONGLONG offset, int frames, int channels = 2,
                        const COleDateTime& start = COleDateTime(2024, 3, 5, 10, 0, 0))
{
    auto* chunk = new CChunk;
    FillHookup(chunk->m_hookup, channels);
    chunk->m_nBytesPerSample = 2 * channels;
    chunk->m_nFileOffset = offset;
    chunk->m_nLength = frames;
    chunk->m_dSamplingRate = 100;
    chunk->m_timeStart = start;
    chunk->m_timeEnd = start + COleDateTimeSpan(0, 0, 0, frames / 100);
    chunk->m_strFileName = file;
    chunk->m_strDeviceInfo = QStringLiteral("demo");
    return chunk;
}

inline CVmTrace* NewTrace(const char* first, const char* second)
{
    auto* trace = new CVmTrace;
    trace->m_strFirst = QString::fromLatin1(first);
    trace->m_strSecond = QString::fromLatin1(second);
    return trace;
}

inline CVmEvent* NewEvent(const COleDateTime& time, const char* label, int group = -1,
                          int value = -1)
{
    auto* event = new CVmEvent;
    event->m_time = time;
    event->m_strLabel = QString::fromLatin1(label);
    event->m_nStateGroup = group;
    event->m_nStateValue = value;
    return event;
}

// A document with a record of every kind, each field away from its
// default; the chunk's data file is \a chunkFile.
inline void FillContent(CVmDocContent& doc, const QString& chunkFile = QStringLiteral("/rec/a.chunk"))
{
    const COleDateTime t0(2024, 3, 5, 10, 0, 0);
    doc.m_StartTime = t0;
    doc.m_strProgInfo = QStringLiteral("Version 5.9 Rev.3");
    doc.m_nStartPoint = 400;
    doc.m_nSpeed = 15;
    doc.m_dYScale = 10.0;
    doc.m_dLoPass = 35.0;
    doc.m_dHiPass = 0.5;
    doc.m_nHidden = 1;
    doc.m_nSynchro = 1;
    doc.m_bLabels = 0;
    doc.m_b50HzReject = 0;
    doc.m_nCameraMask = 3;
    for (const char* name : {"Bipolar", "Average"}) {
        auto* montage = new CMontage;
        montage->m_strName = QString::fromLatin1(name);
        montage->AddTrace(NewTrace("E1", "E2"));
        montage->AddTrace(NewTrace("E2", "AV"));
        auto* pseudo = new PseudoEl;
        pseudo->m_strName = QStringLiteral("AV");
        pseudo->m_electrodes = {QStringLiteral("E1"), QStringLiteral("E2")};
        montage->AddPseudoEl(pseudo);
        doc.m_Montages.Add(montage);
    }
    doc.m_nCurMontage = 1;
    CChunk* chunk = NewChunk(chunkFile, 0, 1000, 3, t0);
    chunk->m_nLeftMargin = 100;
    chunk->m_syncValues = {0.0f, 250.5f};
    doc.m_Chunks.Add(chunk);
    doc.m_Events.InsertSorted(NewEvent(t0 + COleDateTimeSpan(0, 0, 0, 2), "first"));
    doc.m_Events.InsertSorted(NewEvent(t0 + COleDateTimeSpan(0, 0, 0, 4), "", 2, 1));
    auto* interval = new ARange(QStringLiteral("I1"));
    interval->AddRange(t0 + COleDateTimeSpan(0, 0, 0, 1), t0 + COleDateTimeSpan(0, 0, 0, 3));
    interval->AddRange(t0 + COleDateTimeSpan(0, 0, 0, 5), t0 + COleDateTimeSpan(0, 0, 0, 6));
    doc.m_Intervals.Add(interval);
    doc.m_FileSummary.m_strFamily = QStringLiteral("Ivanova");
    doc.m_FileSummary.m_strFirst = QStringLiteral("Anna");
    doc.m_FileSummary.m_nYear = 1980;
    doc.m_FileSummary.m_nMonth = 7;
    doc.m_FileSummary.m_nDay = 14;
    doc.m_FileSummary.m_nSex = 1;
    auto* segment = new CVideoSegment;
    segment->m_begin = t0;
    segment->m_end = t0 + COleDateTimeSpan(0, 0, 0, 9);
    segment->m_avi = QStringLiteral("/rec/a_(0).wmv");
    segment->m_frame_times = {0, 400000, 800000};
    segment->m_ref_length = 90000000;
    segment->m_recorded_length = 90000000;
    doc.m_Videos.Add(segment);
    doc.m_SaveHistory.Add(new CVmDocSaveHistoryItem(t0, 0, -1, 12000));
    doc.m_SaveHistory.Add(new CVmDocSaveHistoryItem(t0 + COleDateTimeSpan(0, 1, 0, 0), 2, 0, 24000));
    doc.m_nHistoryIndex = 1;
    doc.m_Selection.AddRange(t0 + COleDateTimeSpan(0, 0, 0, 7), t0 + COleDateTimeSpan(0, 0, 0, 8));
}

// A record of two chunks (3 channels) whose frames lie in chunk files of
// \a folder after a header, a montage and an event.
inline void FillRecorded(CVmDocContent& doc, const QString& folder)
{
    doc.m_strProgInfo = QStringLiteral("Version 6.0 Rev.0");
    const COleDateTime t0(2024, 3, 5, 10, 0, 0);
    doc.m_Chunks.Add(NewChunk(WriteChunkFile(folder + "/a.chunk", 64, 250, 3), 64, 250, 3, t0));
    doc.m_Chunks.Add(NewChunk(WriteChunkFile(folder + "/b.chunk", 80, 120, 3), 80, 120, 3,
                              t0 + COleDateTimeSpan(0, 0, 1, 0)));
    auto* montage = new CMontage;
    montage->m_strName = QStringLiteral("mono");
    montage->AddTrace(NewTrace("E1", "E2"));
    doc.m_Montages.Add(montage);
    doc.m_nCurMontage = 0;
    doc.m_Events.InsertSorted(NewEvent(t0 + COleDateTimeSpan(0, 0, 0, 1), "mark"));
}

// The frames of \a chunk, read through it.
inline QByteArray ChunkData(CChunk* chunk)
{
    const qint64 size = qint64(chunk->m_nLength) * chunk->m_nBytesPerSample;
    if (chunk->SeekData(chunk->GetDataPosition(0)) < 0)
        return {};
    QByteArray bytes(size, '\0');
    bytes.resize(chunk->GetDataFile()->Read(bytes.data(), size));
    return bytes;
}

// The image of \a doc.
inline QByteArray Image(CVmDocContent& doc)
{
    return modeltest::Store([&](CArchive& ar) { doc.SerializeContent(ar); });
}

// Loads \a bytes into \a doc; the archive exception's text, empty when none.
inline std::string LoadImage(const QByteArray& bytes, CVmDocContent& doc)
{
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    try {
        doc.SerializeContent(ar);
    } catch (const CArchiveException& e) {
        return (e.GetErrorMessage() + QStringLiteral(" (cause %1)").arg(e.m_cause)).toStdString();
    }
    return ar.BytesLeft() == 0 ? std::string()
                               : QStringLiteral("%1 bytes left").arg(ar.BytesLeft()).toStdString();
}

} // namespace documenttest
