// "Reindex" of a tree of 10,000 record files (100 folders of 100) as the
// scan reads them, beside a plain read of the bytes that opening needs
// from each file (its trailer and its last content block) and a scan that
// builds a whole quiet document per file, in the same iterations. Times
// are given as processor time of the thread beside the clock, since the
// machine may be shared; "ratio" is scan / read in processor time.

#include "platform/CFile.h"
#include "shell/CReindexScan.h"
#include "storage/CVmDoc.h"
#include "storage/ContainerFormat.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kFolders = 100;
constexpr int kPerFolder = 100;

CChunk* SmallChunk(const QString& path)
{
    auto* chunk = new CChunk;
    for (int c = 0; c < 4; ++c) {
        auto* e = new CElectrode;
        e->m_strName = QStringLiteral("E%1").arg(c + 1);
        chunk->m_hookup.Add(e);
    }
    chunk->m_hookup.ActiveSize = 4;
    chunk->m_nBytesPerSample = 8;
    chunk->m_nFileOffset = 0;
    chunk->m_nLength = 2500;
    chunk->m_dSamplingRate = 250;
    chunk->m_timeStart = COleDateTime(2024, 3, 5, 10, 0, 0);
    chunk->m_timeEnd = chunk->m_timeStart + COleDateTimeSpan(0, 0, 0, 10);
    chunk->m_strFileName = path;
    return chunk;
}

// One record saved, then copied into the tree.
QStringList MakeTree(const QTemporaryDir& root)
{
    const QString chunk = root.filePath(QStringLiteral("one.chunk"));
    {
        CFile file(chunk, CFile::modeCreate | CFile::modeReadWrite);
        const QByteArray frames(2500 * 8, '\x11');
        file.Write(frames.constData(), frames.size());
    }
    const QString one = root.filePath(QStringLiteral("one.tarvik_eeg"));
    {
        CVmDoc doc;
        doc.m_Chunks.Add(SmallChunk(chunk));
        doc.m_FileSummary.m_strFamily = QStringLiteral("Petrov");
        if (!doc.OnSaveDocument4(one))
            return {};
    }
    QStringList files;
    for (int f = 0; f < kFolders; ++f) {
        const QString folder = root.filePath(QStringLiteral("tree/%1").arg(f));
        QDir().mkpath(folder);
        for (int i = 0; i < kPerFolder; ++i) {
            const QString path = folder + QStringLiteral("/r%1.tarvik_eeg").arg(i);
            QFile::copy(one, path);
            files << path;
        }
    }
    return files;
}

// The trailer, then the block it points at, in one read each.
qint64 PlainRead(const QStringList& files)
{
    qint64 bytes = 0;
    QByteArray buffer;
    for (const QString& path : files) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const off_t size = ::lseek(fd, 0, SEEK_END);
        qint32 back = 0;
        if (size >= 4 && ::pread(fd, &back, 4, size - 4) == 4 && back < 0 && -qint64(back) <= size) {
            const qint64 block = -qint64(back);
            buffer.resize(block);
            bytes += ::pread(fd, buffer.data(), size_t(block), size - block) + 4;
        }
        ::close(fd);
    }
    return bytes;
}

double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Clock and processor seconds of one call, added up.
struct Meter {
    double wall = 0;
    double cpu = 0;
    template<typename F>
    void Run(F&& step)
    {
        QElapsedTimer timer;
        const double cpu0 = ThreadSeconds();
        timer.start();
        step();
        wall += double(timer.nsecsElapsed()) / 1e9;
        cpu += ThreadSeconds() - cpu0;
    }
};

void BM_ReindexTree(benchmark::State& state)
{
    QTemporaryDir root;
    const QStringList files = MakeTree(root);
    if (files.size() != kFolders * kPerFolder) {
        state.SkipWithError("the tree was not made");
        return;
    }
    const QString tree = root.filePath(QStringLiteral("tree"));
    Meter read, scan, full;
    qint64 bytes = 0;
    const auto scanWith = [&](const CReindexScan::Opener& opener) {
        std::atomic<bool> run{true};
        int records = 0;
        CReindexScan::Callbacks callbacks;
        callbacks.record = [&](const CFileListItem&) { ++records; };
        const int opened = CReindexScan::ScanFolder(tree, opener, callbacks, run);
        if (opened != files.size() || records != files.size())
            state.SkipWithError("not every record was indexed");
    };
    for (auto _ : state) {
        read.Run([&] { bytes = PlainRead(files); });
        const double before = scan.wall;
        scan.Run([&] { scanWith(&CReindexScan::OpenQuietly); });
        state.SetIterationTime(scan.wall - before);
        full.Run([&] { scanWith(&CReindexScan::OpenDocumentQuietly); });
    }
    const double n = double(state.iterations());
    state.counters["scan_cpu_ms"] = scan.cpu * 1000 / n;
    state.counters["read_ms"] = read.wall * 1000 / n;
    state.counters["read_cpu_ms"] = read.cpu * 1000 / n;
    state.counters["full_open_ms"] = full.wall * 1000 / n;
    state.counters["full_open_cpu_ms"] = full.cpu * 1000 / n;
    state.counters["read_bytes_per_file"] = double(bytes) / double(files.size());
    state.counters["ratio"] = read.cpu > 0 ? scan.cpu / read.cpu : 0;
    state.counters["full_open_ratio"] = read.cpu > 0 ? full.cpu / read.cpu : 0;
}
BENCHMARK(BM_ReindexTree)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
