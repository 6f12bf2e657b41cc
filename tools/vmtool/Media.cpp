// vmtool media make|list|probe|copy: makes, reads, measures and copies
// video files through the workstation's media layer.
//
//   make OUT [--seconds S] [--size WxH] [--fps F] [--jitter MS] [--sound RATE]
//        [--realtime]
//       writes test media and prints "frame N T" (T in ms) as each frame
//       is written;
//   list FILE [--offset B --size B] [--decode]
//       prints "S T K" per sample (stream, ms, 1 for a key frame), with the
//       frame number read from the picture after it when decoding;
//   probe FILE
//       prints "result R duration D rate F";
//   copy IN OUT
//       copies every stream without re-encoding; a copy that lacks samples
//       its writer refused fails, after a line for each and their count.
//
// vmtool video cut IN OUT --start MS [--length MS] [--offset B --size B]:
// cuts a segment over the file, or over a range of it, as saving a trimmed
// record does, and prints "clean C start S length L" (ms), or "failed start
// S length L" with the segment as the failed cut left it.
//
// Both write beside OUT and put the file there only when they succeeded: a
// failure leaves OUT as it was.

#include "tools/vmtool/Commands.h"

#include "platform/media/MediaCopy.h"
#include "platform/media/MediaFileProbe.h"
#include "platform/media/MediaReader.h"
#include "platform/media/synth/FrameNumberCode.h"
#include "platform/media/synth/TestMediaMaker.h"
#include "model/CVideoSegment.h"
#include "playback/MediaClipCutter.h"
#include "storage/CFileRangeStream.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

// Writes through \a write under a name beside \a out and puts the file at
// \a out only when \a write succeeded (returned 0): a failure leaves what
// was at \a out as it was.
int WriteInPlace(const QString& out, const std::function<int(const QString& part)>& write)
{
    const QString part = QStringLiteral("%1.%2.part").arg(out).arg(QCoreApplication::applicationPid());
    const int result = write(part);
    if (result != 0) {
        QFile::remove(part);
        return result;
    }
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(out).constData()) != 0) {
        std::fprintf(stderr, "vmtool: cannot put %s in place: %s\n", qPrintable(out), std::strerror(errno));
        QFile::remove(part);
        return 1;
    }
    return 0;
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: vmtool media make OUT [--seconds S] [--size WxH] [--fps F] [--jitter MS] "
                 "[--sound RATE] [--realtime]\n"
                 "       vmtool media list FILE [--offset B --size B] [--decode]\n"
                 "       vmtool media probe FILE\n"
                 "       vmtool media copy IN OUT\n");
    return 2;
}

int BadValue(const QString& option, const QString& value)
{
    std::fprintf(stderr, "vmtool media: bad value \"%s\" for %s\n", qPrintable(value),
                 qPrintable(option));
    return 2;
}

int Make(const QStringList& args)
{
    QStringList plain;
    QList<QPair<QString, QString>> options;
    if (!SplitOptions(args, {QStringLiteral("--realtime")}, plain, options) || plain.size() != 1)
        return Usage();
    TestMediaPlan plan;
    for (const auto& [option, value] : options) {
        bool ok = true;
        if (option == QLatin1String("--seconds")) {
            plan.seconds = value.toDouble(&ok);
            ok = ok && plan.seconds > 0 && plan.seconds <= 24 * 3600;
        } else if (option == QLatin1String("--size")) {
            const QStringList parts = value.split(u'x');
            plan.width = parts.size() == 2 ? parts[0].toInt(&ok) : 0;
            plan.height = parts.size() == 2 && ok ? parts[1].toInt(&ok) : 0;
            ok = ok && plan.width >= 16 && plan.height >= 16 && plan.width <= 4096
                 && plan.height <= 4096;
        } else if (option == QLatin1String("--fps")) {
            plan.fps = value.toInt(&ok);
            ok = ok && plan.fps >= 1 && plan.fps <= 30;
        } else if (option == QLatin1String("--jitter")) {
            plan.jitterMs = value.toInt(&ok);
            ok = ok && plan.jitterMs >= 0 && plan.jitterMs <= 1000;
        } else if (option == QLatin1String("--sound")) {
            plan.soundRate = value.toInt(&ok);
            ok = ok && plan.soundRate >= 1000 && plan.soundRate <= 192000;
        } else if (option == QLatin1String("--realtime")) {
            plan.realtime = true;
        } else {
            return Usage();
        }
        if (!ok)
            return BadValue(option, value);
    }
    TestMediaMaker maker;
    maker.SetFrameFunction([](qint64 number, LONGLONG time) {
        std::printf("frame %lld %lld\n", qlonglong(number), qlonglong(MediaUnitsToMs(time)));
        std::fflush(stdout);
    });
    if (maker.Make(plain[0], plan) != MediaStatus::ok) {
        std::fprintf(stderr, "vmtool media make: %s\n", qPrintable(maker.GetErrorText()));
        return 1;
    }
    return 0;
}

int List(const QStringList& args)
{
    QStringList plain;
    QList<QPair<QString, QString>> options;
    if (!SplitOptions(args, {QStringLiteral("--decode")}, plain, options) || plain.size() != 1)
        return Usage();
    qlonglong offset = 0;
    qlonglong size = 0;
    bool decode = false;
    for (const auto& [option, value] : options) {
        bool ok = true;
        if (option == QLatin1String("--offset"))
            offset = value.toLongLong(&ok);
        else if (option == QLatin1String("--size"))
            size = value.toLongLong(&ok);
        else if (option == QLatin1String("--decode"))
            decode = true;
        else
            return Usage();
        if (!ok || offset < 0 || size < 0)
            return BadValue(option, value);
    }
    MediaReader reader;
    MediaStatus status = reader.Open(plain[0], ULONGLONG(offset), ULONGLONG(size));
    if (status == MediaStatus::ok) {
        for (const MediaStreamInfo& info : reader.GetStreams())
            reader.SetStreamDecoded(info.number, decode);
        status = reader.SetRange(0, 0);
    }
    MediaSample sample;
    while (status == MediaStatus::ok && (status = reader.GetNextSample(sample)) == MediaStatus::ok) {
        std::printf("%d %lld %d", sample.stream, qlonglong(MediaUnitsToMs(sample.time)), sample.cleanPoint ? 1 : 0);
        if (sample.decoded && sample.kind == MediaKind::video) {
            const auto* picture = reinterpret_cast<const uint8_t*>(sample.data.constData());
            std::printf(" %lld", qlonglong(FrameNumberCode::Read(picture, sample.width, sample.height,
                                                                 sample.width * 3)));
        }
        std::printf("\n");
    }
    if (status != MediaStatus::end) {
        std::fprintf(stderr, "vmtool media list: %s\n", qPrintable(reader.GetErrorText()));
        return 1;
    }
    return 0;
}

int Probe(const QStringList& args)
{
    if (args.size() != 1)
        return Usage();
    LONGLONG duration = 0;
    double rate = 0;
    const MediaProbeResult result = ProbeMediaFile(args[0], duration, rate);
    std::printf("result %d duration %lld rate %s\n", int(result), qlonglong(duration),
                qPrintable(QString::number(rate, 'g', 10)));
    return 0;
}

int Copy(const QStringList& args)
{
    if (args.size() != 2)
        return Usage();
    return WriteInPlace(args[1], [&](const QString& part) {
        QString error;
        // The writer names the file it writes; the user knows OUT.
        const auto print = [&](QString line) {
            if (line.startsWith(part))
                line.replace(0, part.size(), args[1]);
            std::fprintf(stderr, "%s\n", qPrintable(line));
        };
        if (CopyMediaFile(args[0], part, &error, print) != MediaStatus::ok) {
            std::fprintf(stderr, "vmtool media copy: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    });
}

int VideoUsage()
{
    std::fprintf(stderr, "usage: vmtool video cut IN OUT --start MS [--length MS] [--offset B --size B]\n");
    return 2;
}

int Cut(const QStringList& args)
{
    QStringList plain;
    QList<QPair<QString, QString>> options;
    if (!SplitOptions(args, {}, plain, options) || plain.size() != 2)
        return VideoUsage();
    qint64 start = -1, length = 0;
    qulonglong offset = 0, size = 0;
    for (const auto& [option, value] : options) {
        bool ok = true;
        if (option == QLatin1String("--start"))
            ok = (start = value.toLongLong(&ok)) >= 0 && ok;
        else if (option == QLatin1String("--length"))
            ok = (length = value.toLongLong(&ok)) >= 0 && ok;
        else if (option == QLatin1String("--offset"))
            offset = value.toULongLong(&ok);
        else if (option == QLatin1String("--size"))
            size = value.toULongLong(&ok);
        else
            return VideoUsage();
        if (!ok)
            return BadValue(option, value);
    }
    if (start < 0)
        return VideoUsage();
    CFileRangeStream stream;
    if (const int error = stream.Open(plain[0], offset, size)) {
        std::fprintf(stderr, "vmtool video cut: %s does not open: %s\n", qPrintable(plain[0]),
                     std::strerror(error));
        return 1;
    }
    const CRefPtr<CVideoSegment> segment(new CVideoSegment);
    segment->m_avi = plain[0];
    segment->m_stream_offset = offset;
    segment->m_stream_size = size;
    segment->m_ref_start = start * kMediaUnitsPerMs;
    segment->m_ref_length = length * kMediaUnitsPerMs;
    segment->RestoreAbsTiming();
    return WriteInPlace(plain[1], [&](const QString& part) {
        MediaClipCutter cutter;
        const bool ok = cutter.ClipCut(stream, part, *segment);
        const long long startMs = segment->m_ref_start / kMediaUnitsPerMs;
        const long long lengthMs = segment->m_ref_length / kMediaUnitsPerMs;
        if (!ok) {
            std::fprintf(stderr, "vmtool video cut: %s\n", qPrintable(cutter.GetErrorText()));
            std::printf("failed start %lld length %lld\n", startMs, lengthMs);
            return 1;
        }
        std::printf("clean %lld start %lld length %lld\n", start - startMs, startMs, lengthMs);
        return 0;
    });
}

} // namespace

bool SplitOptions(const QStringList& args, const QStringList& flags, QStringList& plain,
                  QList<QPair<QString, QString>>& options)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!arg.startsWith(QLatin1String("--")))
            plain.append(arg);
        else if (flags.contains(arg))
            options.append({arg, QString()});
        else if (i + 1 < args.size())
            options.append({arg, args[++i]});
        else
            return false;
    }
    return true;
}


int VideoCutCommand(const QStringList& args)
{
    return Cut(args);
}

int MediaCommand(const QStringList& args)
{
    if (args.isEmpty())
        return Usage();
    const QString verb = args[0];
    const QStringList rest = args.mid(1);
    if (verb == QLatin1String("make"))
        return Make(rest);
    if (verb == QLatin1String("list"))
        return List(rest);
    if (verb == QLatin1String("probe"))
        return Probe(rest);
    if (verb == QLatin1String("copy"))
        return Copy(rest);
    return Usage();
}
