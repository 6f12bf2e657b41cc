// The document writer: a one-hour record of 32 channels at 500 Hz saved as a
// new container, beside a plain copy of the same bytes (64 KB pieces, made
// durable the same way) in the same iterations; "ratio" is save / copy.

#include "platform/CFile.h"
#include "storage/CVmDoc.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Times two ways of writing the same hour of samples in one temporary folder. The raw file is
// generated once, before any timing; each iteration then copies its frames, deletes the copy,
// builds a new document around a chunk that refers to the raw file, and saves it. The generated
// file, the chunk's fields and the copy must agree on the layout, so they share these constants.
constexpr int kChannels = 32;
constexpr int kRate = 500;
// 3600 s at 500 Hz gives 1,800,000 frames, which at 64 bytes each make 115,200,000 bytes of
// samples.
constexpr int kFrames = 3600 * kRate;
constexpr qint64 kFrameBytes = kChannels * 2;
constexpr qint64 kHeader = 1024;

QString MakeChunkFile(const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("hour.chunk"));
    CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
    file.Write(QByteArray(kHeader, '\0').constData(), kHeader);
    // Ten seconds of frames, 320,000 bytes, so that 360 pieces make exactly an hour. The loop
    // below writes whole pieces only; a size that does not divide the total would overshoot it.
    QByteArray piece(kFrameBytes * kRate * 10, Qt::Uninitialized);
    for (qsizetype i = 0; i < piece.size(); ++i)
        piece[i] = char((i * 131) % 251);
    for (qint64 done = 0; done < qint64(kFrames) * kFrameBytes; done += piece.size())
        file.Write(piece.constData(), piece.size());
    return path;
}

CChunk* HourChunk(const QString& path)
{
    auto* chunk = new CChunk;
    for (int c = 0; c < kChannels; ++c) {
        auto* e = new CElectrode;
        e->m_strName = QStringLiteral("E%1").arg(c + 1);
        chunk->m_hookup.Add(e);
    }
    chunk->m_hookup.ActiveSize = kChannels;
    // Holds the bytes of a whole frame, 64 for 32 channels of two bytes, not those of one
    // channel's value.
    chunk->m_nBytesPerSample = int(kFrameBytes);
    chunk->m_nFileOffset = kHeader;
    chunk->m_nLength = kFrames;
    chunk->m_nLeftMargin = 100;
    chunk->m_dSamplingRate = kRate;
    chunk->m_timeStart = COleDateTime(2024, 3, 5, 10, 0, 0);
    chunk->m_timeEnd = chunk->m_timeStart + COleDateTimeSpan(0, 1, 0, 0);
    chunk->m_strFileName = path;
    return chunk;
}

// The frames copied in the writer's pieces, then made durable.
void PlainCopy(const QString& source, const QString& target)
{
    CFile in(source, CFile::modeRead | CFile::shareDenyNone);
    CFile out(target, CFile::modeCreate | CFile::modeReadWrite);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    const qint64 bytes = qint64(kFrames) * kFrameBytes;
    for (qint64 done = 0; done < bytes;) {
        // The last piece is short: 1,757 full buffers leave 53,248 bytes.
        const qint64 got = in.ReadAt(ULONGLONG(kHeader + done), buffer.data(),
                                     std::min<qint64>(buffer.size(), bytes - done));
        if (got <= 0)
            break;
        out.Write(buffer.constData(), got);
        done += got;
    }
    out.Flush();
    out.Close();
}

void BM_SaveHourRecord(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString chunkPath = MakeChunkFile(folder);
    const QString target = folder.filePath(QStringLiteral("saved.tarvik_eeg"));
    const QString copy = folder.filePath(QStringLiteral("copy.bin"));
    double saveSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        PlainCopy(chunkPath, copy);
        copySeconds += double(timer.nsecsElapsed()) / 1e9;
        QFile::remove(copy);

        CVmDoc doc;
        doc.m_Chunks.Add(HourChunk(chunkPath));
        timer.restart();
        const bool saved = doc.OnSaveDocument4(target) != 0;
        const double elapsed = double(timer.nsecsElapsed()) / 1e9;
        saveSeconds += elapsed;
        // With UseManualTime only this span counts as the benchmark's time; the copy, the removals
        // and the building of the document stay out of it.
        state.SetIterationTime(elapsed);
        if (!saved)
            state.SkipWithError("save failed");
        QFile::remove(target);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * kFrames * kFrameBytes);
    state.counters["copy_ms"] = copySeconds * 1000 / double(state.iterations());
    // A ratio of the totals, not a mean of ratios: 1.2 s of saves over 0.8 s of copies gives 1.5.
    state.counters["ratio"] = copySeconds > 0 ? saveSeconds / copySeconds : 0;
}
BENCHMARK(BM_SaveHourRecord)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

BENCHMARK_MAIN();
