#pragma once
// A record cache folder written as the recorder leaves it: chunk files of
// 16-bit frames at 100 Hz, each with a sync file of marks, events and video
// segments.

#include "model/CChunk.h"
#include "model/CVideoSegment.h"
#include "model/CVmEvent.h"
#include "storage/CSyncFile.h"
#include "storage/ChunkFileHeader.h"
#include "tests/records/RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstring>
#include <vector>

namespace reccachetest {

constexpr double kRate = 100.0;

// A closed chunk file "<folder>/<name>" of \a seconds of \a channels
// channels from \a start; returns its path.
inline QString WriteChunk(const QString& folder, const QString& name, const COleDateTime& start,
                          int seconds, int channels = 2)
{
    const CRefPtr<CChunk> chunk(new CChunk);
    recordstest::FillHookup(chunk->m_hookup, channels);
    chunk->m_nBytesPerSample = 2 * channels;
    chunk->m_nLength = 1;
    chunk->m_dSamplingRate = kRate;
    chunk->m_timeStart = chunk->m_timeEnd = start;
    chunk->m_nFileOffset = 0;
    QByteArray bytes = ChunkFileHeader::Build(*chunk);
    bytes.append(QByteArray(qsizetype(seconds * kRate) * chunk->m_nBytesPerSample, '\x02'));
    const ULONGLONG size = ULONGLONG(bytes.size());
    std::memcpy(bytes.data() + ChunkFileHeader::kSizeOffset, &size, sizeof size);
    const QString path = folder + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
}

struct SyncContent {
    std::vector<float> marks;
    std::vector<std::pair<COleDateTime, QString>> events; // time, label
    std::vector<QString> videos;                          // their files
};

// The sync file of the chunk file \a chunkPath.
inline void WriteSync(const QString& chunkPath, const SyncContent& content)
{
    CSyncFile file;
    ASSERT_TRUE(file.Open(CSyncFile::PathForChunk(chunkPath), CFile::modeCreate | CFile::modeWrite));
    for (const float mark : content.marks)
        file.WriteSyncMark(mark);
    for (const auto& [time, label] : content.events) {
        const CRefPtr<CVmEvent> event(new CVmEvent);
        event->m_time = time;
        event->m_strLabel = label;
        file.WriteEvent(event.get());
    }
    for (const QString& video : content.videos) {
        const CRefPtr<CVideoSegment> segment(new CVideoSegment);
        segment->m_avi = video;
        segment->m_begin = COleDateTime(2024, 3, 5, 10, 0, 1);
        segment->m_end = COleDateTime(2024, 3, 5, 10, 0, 5);
        file.WriteVideoSegment(segment.get());
    }
}

// A file of \a size bytes (sparse).
inline QString WriteSized(const QString& path, qint64 size)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_TRUE(file.resize(size));
    return path;
}

} // namespace reccachetest
