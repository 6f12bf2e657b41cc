// Record container: a same-name save (image, block, flush) of a document
// with many events, and the recovery scan over a large file, each beside a
// plain write or read of as many bytes.

#include "bench/BenchChunk.h"
#include "platform/CFile.h"
#include "platform/CMemFile.h"
#include "storage/CVmDoc.h"
#include "storage/ContainerFormat.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

constexpr int kEvents = 10000;
constexpr int kChunks = 20;
constexpr qint64 kScanBytes = 64 << 20;

void FillDocument(CVmDoc& doc)
{
    const COleDateTime t0(2024, 3, 5, 10, 0, 0);
    for (int i = 0; i < kChunks; ++i) {
        auto* chunk = NewBenchChunk(19, 200, 60000, t0 + COleDateTimeSpan(0, 0, 5 * i, 0));
        // No frames: the first save writes the image alone.
        chunk->m_nLength = 0;
        doc.m_Chunks.Add(chunk);
    }
    for (int i = 0; i < kEvents; ++i) {
        auto* event = new CVmEvent;
        event->m_time = t0 + COleDateTimeSpan(double(i) / 86400.0);
        event->m_strLabel = QStringLiteral("Event %1").arg(i);
        doc.m_Events.InsertSorted(event);
    }
}

void BM_ContainerSave(benchmark::State& state)
{
    QTemporaryDir folder;
    CVmDoc doc;
    FillDocument(doc);
    const QString path = folder.filePath(QStringLiteral("bench.tarvik_eeg"));
    if (!doc.OnSaveDocument4(path)) {
        state.SkipWithError("no container");
        return;
    }
    // Only the image is saved again; the frames need not exist.
    for (qsizetype i = 0; i < doc.m_Chunks.GetSize(); ++i)
        doc.m_Chunks[i]->m_nLength = 60000;
    qint64 bytes = 0;
    for (auto _ : state) {
        const qint64 before = doc.GetContainerFile()->GetLength();
        if (!doc.AppendContentSave(CVmDocSaveHistoryItem::kSavedByUser))
            state.SkipWithError("save failed");
        bytes += qint64(doc.GetContainerFile()->GetLength()) - before;
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ContainerSave)->Unit(benchmark::kMillisecond);

// The baseline: one write of a block's size and the same flush.
void BM_PlainWriteAndFlush(benchmark::State& state)
{
    QTemporaryDir folder;
    CVmDoc doc;
    FillDocument(doc);
    CMemFile image;
    doc.WriteContent(image);
    const QByteArray bytes = image.Detach();
    CFile file(folder.filePath(QStringLiteral("plain.bin")), CFile::modeCreate | CFile::modeReadWrite);
    for (auto _ : state) {
        file.Write(bytes.constData(), bytes.size());
        file.Flush();
    }
    state.SetBytesProcessed(qint64(state.iterations()) * bytes.size());
}
BENCHMARK(BM_PlainWriteAndFlush)->Unit(benchmark::kMillisecond);

QString MakeScanFile(const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("scan.tarvik_eeg"));
    CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < piece.size(); ++i)
        piece[i] = char((i * 131) % 251);
    for (qint64 done = 0; done < kScanBytes; done += piece.size())
        file.Write(piece.constData(), piece.size());
    container::WriteContentBlock(file, QByteArray(4096, 'x'));
    return path;
}

void BM_RecoveryScan(benchmark::State& state)
{
    QTemporaryDir folder;
    CFile file(MakeScanFile(folder), CFile::modeRead);
    for (auto _ : state) {
        const auto blocks = container::FindContentBlocks(file);
        if (blocks.size() != 1)
            state.SkipWithError("block not found");
    }
    state.SetBytesProcessed(qint64(state.iterations()) * kScanBytes);
}
BENCHMARK(BM_RecoveryScan)->Unit(benchmark::kMillisecond);

// The baseline: reading the same file in the same pieces.
void BM_PlainRead(benchmark::State& state)
{
    QTemporaryDir folder;
    CFile file(MakeScanFile(folder), CFile::modeRead);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (auto _ : state) {
        ULONGLONG at = 0;
        while (const qint64 got = file.ReadAt(at, buffer.data(), buffer.size()))
            at += ULONGLONG(got);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * kScanBytes);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
