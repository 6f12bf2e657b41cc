// Archive throughput: storing and loading an array of small shared records,
// beside a plain copy of the same bytes.

#include "core/CRefObArray.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

class CBenchItem : public CRefObject
{
    DECLARE_SERIAL(CBenchItem)
public:
    void Serialize(CArchive& ar) override
    {
        // Both branches must name the same fields in the same order: the stream is read back
        // purely by position, so a field added to one side only would shift all that follow.
        if (ar.IsStoring()) {
            ar << WORD(11) << m_name << m_time << m_value;
        } else {
            // Read to step over the word stored ahead of the name; its value selects nothing here.
            WORD schema = 0;
            ar >> schema >> m_name >> m_time >> m_value;
        }
    }
    QString m_name = QStringLiteral("Event 42");
    COleDateTime m_time = COleDateTime(2024, 5, 6, 7, 8, 9);
    double m_value = 1.5;
};

IMPLEMENT_SERIAL(CBenchItem, CRefObject, 1)

constexpr int kItems = 10000;

// All three benchmarks take their bytes from here, so their throughputs refer to the same content.
QByteArray StoreItems()
{
    CRefObArray array;
    for (int i = 0; i < kItems; ++i)
        array.Add(new CBenchItem);
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    array.Serialize(ar);
    // Closing writes out what the archive still buffers, so it has to come before Detach takes the
    // bytes from the file.
    ar.Close();
    return file.Detach();
}

void BM_ArchiveStore(benchmark::State& state)
{
    qint64 bytes = 0;
    // Each pass also creates the 10000 records, so their allocation is part of the measured time.
    for (auto _ : state) {
        const QByteArray data = StoreItems();
        bytes += data.size();
        benchmark::DoNotOptimize(data.constData());
    }
    state.SetBytesProcessed(bytes);
    state.counters["items/s"] = benchmark::Counter(double(kItems) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArchiveStore);

void BM_ArchiveLoad(benchmark::State& state)
{
    const QByteArray data = StoreItems();
    // The bytes are made once, outside the clock. File, archive and array are new in each pass,
    // because a load starts at the beginning of the stream and fills an empty array; tearing them
    // down is timed too.
    for (auto _ : state) {
        CMemFile file(data);
        CArchive ar(&file, CArchive::load);
        CRefObArray array;
        array.Serialize(ar);
        benchmark::DoNotOptimize(array.GetData());
    }
    state.SetBytesProcessed(qint64(state.iterations()) * data.size());
    state.counters["items/s"] = benchmark::Counter(double(kItems) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ArchiveLoad);

// The baseline: copying the same bytes.
void BM_PlainCopy(benchmark::State& state)
{
    const QByteArray data = StoreItems();
    QByteArray copy(data.size(), Qt::Uninitialized);
    for (auto _ : state) {
        std::memcpy(copy.data(), data.constData(), size_t(data.size()));
        // Makes the compiler treat the copied bytes as used; otherwise it could drop a memcpy
        // whose result nothing reads.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(qint64(state.iterations()) * data.size());
}
BENCHMARK(BM_PlainCopy);

} // namespace

BENCHMARK_MAIN();
