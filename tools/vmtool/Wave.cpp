// vmtool wave in|out: sound capture and playback through WaveIn and WaveOut.
//   wave in --device NAME [--rate R] [--channels C] [--block BYTES] [--blocks N] OUT.raw
//     takes N blocks as the capture window does (Get on each block message
//     until it answers null), writes their bytes and prints "block LENGTH STAMP";
//   wave out --device NAME [--rate R] [--channels C] [--speed X] [--volume V] IN.raw
//     feeds the file in blocks of a tenth of a second, stamped from 0, whenever
//     fewer than 32 wait, waits for the end and prints the blocks fed and
//     dropped and the last GetTime.

#include "tools/vmtool/Commands.h"

#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/text/TextFormat.h"
#include "platform/sound/WaveIn.h"
#include "platform/sound/WaveOut.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// Captures sound from a named device into a raw sample file, or plays such a file to a device, in
// 16-bit PCM. WaveCommand picks the direction, Parse fills one WaveOptions for both, and
// WaveInCommand or WaveOutCommand does the work. Capture is driven by messages: the Qt event loop
// runs while BlockTaker stores blocks, and ends when enough have come. Playback has no event loop;
// it polls the device and sleeps. Both stop waiting after kTimeoutMs. The exit code is 2 for bad
// arguments or a file that does not open, 1 when the device fails or the work is incomplete, and 0
// otherwise.
constexpr int kTimeoutMs = 30000;

// The defaults describe one second of sound: 8000 samples a second of one 16-bit channel are 16000
// bytes, so a block of 1600 bytes lasts 0.1 s, and ten are taken. The block fields are read for
// capture only, speed and volume for playback only.
struct WaveOptions {
    QString device;
    DWORD rate = 8000;
    WORD channels = 1;
    DWORD block = 1600;
    int blocks = 10;
    double speed = 1.0;
    DWORD volume = WaveOut::kFullVolume;
    QString file;
};

// Returns the exit code 2 so that a caller can report and leave in one statement.
int Fail(const char* message)
{
    std::fprintf(stderr,
                 "vmtool wave: %s\nusage: vmtool wave in --device NAME [--rate R] [--channels C] "
                 "[--block BYTES] [--blocks N] OUT.raw\n"
                 "       vmtool wave out --device NAME [--rate R] [--channels C] [--speed X] "
                 "[--volume V] IN.raw\n",
                 message);
    return 2;
}

// Parses the options after "in" or "out"; an empty text when all is well.
const char* Parse(const QStringList& args, bool capture, WaveOptions& options)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // An argument without leading dashes is the file, wherever it stands between the options.
        if (!arg.startsWith(QLatin1String("--"))) {
            if (!options.file.isEmpty())
                return "one file only";
            options.file = arg;
            continue;
        }
        if (i + 1 >= args.size())
            return "every option takes a value";
        // Moves i past the value, so the loop does not see it as an argument of its own. The value
        // is taken even when it starts with dashes.
        const QString value = args[++i];
        // Text options leave this true; the number conversions overwrite it. An option of the
        // other direction, such as --speed after "in", fails its test on capture and ends as an
        // unknown option. Base 0 lets the volume be written in hexadecimal: 0x8000 is read as
        // 32768.
        bool ok = true;
        if (arg == QLatin1String("--device"))
            options.device = value;
        else if (arg == QLatin1String("--rate"))
            options.rate = value.toUInt(&ok);
        else if (arg == QLatin1String("--channels"))
            options.channels = WORD(value.toUShort(&ok));
        else if (capture && arg == QLatin1String("--block"))
            options.block = value.toUInt(&ok);
        else if (capture && arg == QLatin1String("--blocks"))
            ok = (options.blocks = value.toInt(&ok)) > 0 && ok;
        else if (!capture && arg == QLatin1String("--speed"))
            ok = (options.speed = value.toDouble(&ok)) > 0.0 && ok;
        else if (!capture && arg == QLatin1String("--volume"))
            options.volume = value.toUInt(&ok, 0);
        else
            return "unknown option";
        if (!ok)
            return "bad number";
    }
    if (options.device.isEmpty())
        return "--device NAME is needed";
    if (options.file.isEmpty())
        return "a file is needed";
    // Success is an empty text and not a null pointer, because WaveCommand reads its first
    // character.
    return "";
}

// The capture window's part: takes every ready block on each message.
class BlockTaker : public CMessageReceiver<QObject>
{
public:
    BlockTaker(WaveIn& wave, QFile& out, int wanted) : m_wave(wave), m_out(out), m_wanted(wanted)
    {
        m_messages.On(WM_AUDIO_BLOCK, [this](const AppMessageEvent& message) {
            // The message carries the address of the WaveIn that sent it; blocks of another one
            // are left alone.
            if (message.wParam() == WPARAM(&m_wave))
                Drain();
            return 0;
        });
    }

    int Taken() const { return m_taken; }

private:
    void Drain()
    {
        // One message may find several blocks ready, or none if an earlier call took them, so the
        // loop goes by what Get returns and not by the number of messages. It also stops at the
        // wanted count, which keeps the file at exactly that many blocks.
        COleDateTime stamp;
        while (m_taken < m_wanted) {
            const QByteArray block = m_wave.Get(stamp);
            if (block.isNull())
                break;
            m_out.write(block);
            ++m_taken;
            std::printf("block %d %s\n", int(block.size()), qPrintable(FormatTimeHMS(stamp, 3)));
        }
        // Ends the exec call in WaveInCommand before its time limit.
        if (m_taken == m_wanted)
            QCoreApplication::quit();
    }

    // Both references belong to WaveInCommand, which declares the objects before the taker so that
    // they outlive it.
    WaveIn& m_wave;
    QFile& m_out;
    int m_wanted;
    int m_taken = 0;
};

int WaveInCommand(const WaveOptions& options)
{
    QFile out(options.file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Fail("cannot write the file");
    WaveIn wave;
    BlockTaker taker(wave, out, options.blocks);
    const WAVEFORMATEX format = MakePcmFormat(options.rate, options.channels, 16);
    if (!wave.Open(&format, &taker, options.block, options.device)) {
        std::fprintf(stderr, "vmtool wave: the capture device does not open\n");
        return 1;
    }
    // A device that delivers too few blocks would otherwise keep the event loop running forever.
    QTimer::singleShot(kTimeoutMs, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    // Passes no receiver while the taker still exists: the taker is destroyed before wave, which
    // was given its address.
    wave.Open(nullptr, nullptr, 0);
    std::printf("blocks taken: %d\nblocks dropped: %lld\n", taker.Taken(),
                static_cast<long long>(wave.GetDroppedBlocks()));
    return taker.Taken() == options.blocks ? 0 : 1;
}

int WaveOutCommand(const WaveOptions& options)
{
    QFile in(options.file);
    if (!in.open(QIODevice::ReadOnly))
        return Fail("cannot read the file");
    const QByteArray samples = in.readAll();
    WaveOut wave;
    const WAVEFORMATEX format = MakePcmFormat(options.rate, options.channels, 16);
    if (!wave.Open(&format, options.speed, options.device)) {
        std::fprintf(stderr, "vmtool wave: the playback device does not open\n");
        return 1;
    }
    wave.SetVolume(options.volume);
    // A tenth of a second in bytes: 16000 bytes a second give blocks of 1600. The last block may
    // be shorter, so a file of 3000 bytes is fed as 1600 and 1400.
    const qsizetype block = qsizetype(format.nAvgBytesPerSec / 10);
    // One clock covers both the feeding and the wait for the end, so the two share a single time
    // limit.
    QElapsedTimer clock;
    clock.start();
    for (qsizetype at = 0; at < samples.size(); at += block) {
        while (wave.GetPendingBlocks() >= WaveOut::kBlocks && clock.elapsed() < kTimeoutMs)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // The stamp is the block's place in the file, in days, whatever the playback speed. At
        // 16000 bytes a second, byte 1600 becomes 0.1 s, divided by 86400.
        const COleDateTime stamp(double(at) / format.nAvgBytesPerSec / 86400.0);
        wave.Feed(samples.constData() + at, DWORD(std::min(block, samples.size() - at)), &stamp);
    }
    while (wave.IsPlaying() && clock.elapsed() < kTimeoutMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Tells an end of play from a wait cut off by the time limit, which gives exit code 1.
    const bool ended = !wave.IsPlaying();
    const COleDateTime last = wave.GetTime();
    std::printf("blocks fed: %lld\nblocks dropped: %lld\nlast time: %.3f s\n",
                static_cast<long long>(wave.GetFedBlocks()),
                static_cast<long long>(wave.GetDroppedBlocks()), last.m_dt * 86400.0);
    return ended ? 0 : 1;
}

} // namespace

int WaveCommand(const QStringList& args)
{
    // The empty test comes first because args[0] needs at least one element.
    if (args.isEmpty() || (args[0] != QLatin1String("in") && args[0] != QLatin1String("out")))
        return Fail("wave in or wave out");
    const bool capture = args[0] == QLatin1String("in");
    WaveOptions options;
    if (const char* error = Parse(args.mid(1), capture, options); *error)
        return Fail(error);
    return capture ? WaveInCommand(options) : WaveOutCommand(options);
}
