/*
 * Receives a camera's sound over HTTP and keeps it as 16-bit mono samples in a ring. The thread
 * begun by Start() runs Dispath(), which fills a block with ReadBlock(), has Receive() convert it
 * into the ring and posts a message to the owner; Get() takes the samples out. m_written and
 * m_read count samples without wrapping, their remainder by the ring's size gives the place, and
 * m_ringMutex guards them together with the samples. Start() stops the old thread before it
 * changes the format and the counts.
 */
#include "capture/AxisWaveIn.h"

#include "capture/AxisLog.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "model/AppServices.h"
#include "platform/net/HttpConnection.h"
#include "platform/sound/G711.h"
#include "platform/sound/WaveFormat.h"

#include <pthread.h>

#include <algorithm>

namespace {

constexpr DWORD kFirstKindRate = 8000;
constexpr DWORD kSecondKindRate = 11025;

} // namespace

AxisWaveIn::AxisWaveIn() : m_format(MakePcmFormat(kFirstKindRate, 1, 16)) {}

AxisWaveIn::~AxisWaveIn()
{
    AxisLog().Printf("~AxisWaveIn\n");
    Stop();
}

void AxisWaveIn::Stop()
{
    // A receiver that ended by itself after a refused login is still joinable, so it is joined
    // here as well.
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_pause.notify_all();
        m_thread.join();
    }
}

void AxisWaveIn::Start(QObject* owner, const QString& server, const QString& user, const QString& password,
                       bool secondKind)
{
    Stop();
    m_format = MakePcmFormat(secondKind ? kSecondKindRate : kFirstKindRate, 1, 16);
    SetCounts(0, 0);
    SetStatus(QString());
    // Set before the thread exists; set after it, this could overwrite the false of a thread that
    // has already ended.
    m_running.store(true, std::memory_order_release);
    Settings settings{owner, server, user, password, secondKind};
    m_thread = std::jthread([this, settings](std::stop_token stop) { Dispath(stop, settings); });
}

// Keeps read between 0 and written, which Get() relies on: SetCounts(100, 150) stores 100 and 100,
// SetCounts(-5, 3) stores 0 and 0.
void AxisWaveIn::SetCounts(qint64 written, qint64 read)
{
    std::lock_guard lock(m_ringMutex);
    const qint64 kept = std::max<qint64>(written, 0);
    m_written.store(kept, std::memory_order_release);
    m_read.store(std::clamp<qint64>(read, 0, kept), std::memory_order_release);
}

// Returns one unbroken run, at most up to the ring's end, so a reader calls until it gets an empty
// array. With 100 unread samples before the end and 300 after it, the first call gives 200 bytes
// and the second 600. The time is that of the call, and stays untouched when nothing is unread.
QByteArray AxisWaveIn::Get(COleDateTime& time)
{
    QByteArray run;
    {
        std::lock_guard lock(m_ringMutex);
        const qint64 written = m_written.load(std::memory_order_relaxed);
        qint64 read = m_read.load(std::memory_order_relaxed);
        if (read >= written)
            return {};
        // The writer does not wait for the reader. If it is 500 samples more than a ring ahead,
        // those 500 are overwritten: they are counted as lost and reading goes on with the oldest
        // sample held.
        if (written - read > kRingSamples) {
            const qint64 lost = written - kRingSamples - read;
            m_lost.fetch_add(lost, std::memory_order_acq_rel);
            AxisLog().Printf("AxisWaveIn UnderRun: %lld samples lost\n", (long long)lost);
            read = written - kRingSamples;
        }
        const qint64 at = read % kRingSamples;
        const qint64 count = std::min(written - read, kRingSamples - at);
        run = QByteArray(reinterpret_cast<const char*>(m_ring.data() + at), qsizetype(count * 2));
        m_read.store(read + count, std::memory_order_release);
    }
    GetAppTime(time);
    return run;
}

bool AxisWaveIn::Receive(const char* block, qsizetype size, bool secondKind)
{
    if (size != kBlockBytes)
        return false;
    std::lock_guard lock(m_ringMutex);
    const qint64 written = m_written.load(std::memory_order_relaxed);
    // A block of one kind never wraps the ring; after counts of the other
    // kind (or placed ones) it may, so every sample finds its own place.
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    const qint64 samples = secondKind ? kBlockBytes / 2 : kBlockBytes;
    for (qint64 i = 0; i < samples; ++i) {
        // The second kind sends two bytes a sample, low byte first: 0x34, 0x12 gives 0x1234. The
        // first kind sends one mu-law byte a sample, so its block yields twice as many.
        const std::int16_t value =
            secondKind ? std::int16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)) : MuLawToLinear(bytes[i]);
        m_ring[size_t((written + i) % kRingSamples)] = value;
    }
    m_written.store(written + samples, std::memory_order_release);
    return true;
}

QString AxisWaveIn::GetStatus() const
{
    std::lock_guard lock(m_statusMutex);
    return m_status;
}

void AxisWaveIn::SetStatus(const QString& text)
{
    std::lock_guard lock(m_statusMutex);
    m_status = text;
}

bool AxisWaveIn::Pause(const std::stop_token& stop)
{
    return PauseUnlessStopped(m_pauseMutex, m_pause, stop, kRetryPauseMs);
}

// Network reads may return less than asked for, so they are added up to a whole block. On Short or
// Failed the part already read is not used.
AxisWaveIn::ReadEnd AxisWaveIn::ReadBlock(HttpConnection& http, char* block)
{
    qsizetype have = 0;
    while (have < kBlockBytes) {
        const qsizetype count = http.Read(block + have, kBlockBytes - have);
        if (count < 0)
            return ReadEnd::Failed;
        if (count == 0)
            return ReadEnd::Short;
        have += count;
    }
    return ReadEnd::Block;
}

void AxisWaveIn::Dispath(std::stop_token stop, Settings settings)
{
    pthread_setname_np(pthread_self(), "AxisWaveIn");
    const QString path =
        settings.secondKind ? QStringLiteral("/audio.cgi") : QStringLiteral("/axis-cgi/audio/receive.cgi?httptype=singlepart");
    const QStringList headers = {QStringLiteral("Accept: text/*")};
    bool denied = false;
    while (!stop.stop_requested() && !denied) {
        AxisLog().Printf("AxisWaweIn::Dispath start\n");
        HttpAddress address;
        if (!HttpAddress::Parse(settings.server, address)) {
            SetStatus(QStringLiteral("No connection"));
            Pause(stop);
            continue;
        }
        HttpConnection http(address, settings.user, settings.password);
        const std::stop_callback wake(stop, [&http] { http.Stop(); });
        // Asks again over the same connection as long as it has no error; leaving this loop makes
        // the outer one build a new connection.
        while (!stop.stop_requested()) {
            const int status = http.Get(path, headers);
            if (status == 0) {
                if (!http.IsStopped()) {
                    SetStatus(LogHttpError(http));
                    Pause(stop);
                }
                break;
            }
            if (status == 401) {
                AxisLog().Printf("WaveIn DENIED\n");
                denied = true;
                break;
            }
            // Only a stream is sound: a page of another status would be noise.
            if (status == 200) {
                SetStatus(QString());
                char block[kBlockBytes];
                ReadEnd end = ReadEnd::Block;
                while (!stop.stop_requested() && (end = ReadBlock(http, block)) == ReadEnd::Block) {
                    Receive(block, kBlockBytes, settings.secondKind);
                    // The message carries a bare number, so the pointer is made a WaveIn pointer
                    // first; a receiver must cast it back to that same type.
                    postAppMessage(settings.owner, WM_AUDIO_BLOCK, WPARAM(static_cast<WaveIn*>(this)), 0);
                }
                if (end == ReadEnd::Failed && !http.IsStopped())
                    SetStatus(LogHttpError(http));
            } else {
                AxisLog().Printf("AxisWaveIn Status Code is %d\n", status);
            }
            http.EndRequest();
            // A stream of sound does not end: a camera whose answers end
            // (short, refused, a page) is asked again after a pause, never
            // in a spin.
            if (!Pause(stop))
                break;
            if (http.ErrorCode() != 0)
                break; // a new connection
        }
        http.EndRequest();
    }
    AxisLog().Printf("\nAxisWaveIn::Dispath end\n");
    m_running.store(false, std::memory_order_release);
}
