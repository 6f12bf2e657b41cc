// make_start_records: the record that scripts/bench-start opens, and an EDF
// copy of the same samples for the reviewer it is measured against.
//
//   make_start_records FOLDER [--seconds S] [--channels C] [--rate R]
//
// Writes FOLDER/r.tarvik_eeg (one chunk, a montage of one trace per
// electrode, 16-bit samples of gain 1 µV) and FOLDER/r.edf (one-second data
// records, digital and physical ranges alike, so each sample stands for the
// same µV in both). Defaults: one hour of 32 channels at 500 Hz.

#include "platform/COleDateTime.h"
#include "tests/display/DisplayTestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// Background rhythm, a slower wave and a little deterministic noise, in µV:
// an EEG-like page of traces that every channel draws differently.
double startSignal(int c, std::int64_t k, double rate)
{
    const double t = double(k) / rate;
    const double alpha = 30.0 * std::sin(2 * M_PI * (9.5 + 0.05 * c) * t + 0.3 * c);
    const double delta = 20.0 * std::sin(2 * M_PI * (1.5 + 0.02 * c) * t + 0.7 * c);
    const auto hash = std::uint32_t(k * 2654435761u) ^ std::uint32_t(c * 40503u);
    const double noise = double(hash % 21) - 10.0;
    return std::round(alpha + delta + noise);
}

// A field of \a width characters, padded with blanks, as EDF stores text.
QByteArray field(const QByteArray& text, int width)
{
    return text.left(width).leftJustified(width, ' ');
}

// The EDF header and data records of \a channels int16 samples per frame
// read from \a chunk (frames side by side), one record per second.
bool writeEdf(const QString& chunkPath, const QString& edfPath, int channels, int rate, int seconds,
              const COleDateTime& start)
{
    QFile chunk(chunkPath);
    QFile edf(edfPath);
    if (!chunk.open(QIODevice::ReadOnly) || !edf.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray header;
    header += field("0", 8);
    header += field("X X X generated", 80);
    header += field("Startdate X X X generated", 80);
    header += start.Format(QStringLiteral("%d.%m.%y")).toLatin1();
    header += start.Format(QStringLiteral("%H.%M.%S")).toLatin1();
    header += field(QByteArray::number(256 * (channels + 1)), 8);
    header += field("", 44);
    header += field(QByteArray::number(seconds), 8);
    header += field("1", 8);
    header += field(QByteArray::number(channels), 4);
    const auto perSignal = [&](auto value, int width) {
        for (int c = 0; c < channels; ++c)
            header += field(value(c), width);
    };
    perSignal([](int c) { return "E" + QByteArray::number(c + 1); }, 16);
    perSignal([](int) { return QByteArray("AgAgCl electrode"); }, 80);
    perSignal([](int) { return QByteArray("uV"); }, 8);
    perSignal([](int) { return QByteArray("-32768"); }, 8);
    perSignal([](int) { return QByteArray("32767"); }, 8);
    perSignal([](int) { return QByteArray("-32768"); }, 8);
    perSignal([](int) { return QByteArray("32767"); }, 8);
    perSignal([](int) { return QByteArray(""); }, 80);
    perSignal([rate](int) { return QByteArray::number(rate); }, 8);
    perSignal([](int) { return QByteArray(""); }, 32);
    if (edf.write(header) != header.size())
        return false;
    // A second of frames in, the same second signal by signal out.
    const qint64 frameBytes = qint64(channels) * 2;
    std::vector<char> out(size_t(rate * frameBytes));
    for (int s = 0; s < seconds; ++s) {
        const QByteArray in = chunk.read(rate * frameBytes);
        if (in.size() != rate * frameBytes)
            return false;
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < rate; ++k) {
                const qint64 from = k * frameBytes + c * 2;
                const qint64 to = (qint64(c) * rate + k) * 2;
                out[size_t(to)] = in[from];
                out[size_t(to + 1)] = in[from + 1];
            }
        if (edf.write(out.data(), qint64(out.size())) != qint64(out.size()))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    int seconds = 3600, channels = 32, rate = 500;
    QString folder;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--seconds") && hasValue)
            seconds = args[++i].toInt();
        else if (arg == QLatin1String("--channels") && hasValue)
            channels = args[++i].toInt();
        else if (arg == QLatin1String("--rate") && hasValue)
            rate = args[++i].toInt();
        else if (folder.isEmpty() && !arg.startsWith(u'-'))
            folder = arg;
        else
            folder.clear(), i = args.size();
    }
    if (folder.isEmpty() || seconds <= 0 || channels <= 0 || channels > 256 || rate <= 0) {
        std::fprintf(stderr, "usage: make_start_records FOLDER [--seconds S] [--channels C] [--rate R]\n");
        return 2;
    }
    const QString record = displaytest::SaveGeneratedRecord(
        folder, seconds * rate, channels, rate, [rate](int c, std::int64_t k) { return startSignal(c, k, rate); });
    const QString chunk = folder + QStringLiteral("/r.chunk");
    const QString edf = folder + QStringLiteral("/r.edf");
    if (record.isEmpty()
        || !writeEdf(chunk, edf, channels, rate, seconds, displaytest::PaneFixture::kStart)) {
        std::fprintf(stderr, "make_start_records: %s cannot be written\n", qPrintable(folder));
        return 1;
    }
    // The container holds the samples itself.
    QFile::remove(chunk);
    std::printf("%s\n%s\n", qPrintable(record), qPrintable(edf));
    return 0;
}
