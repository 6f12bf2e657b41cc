// The recording side of a capture window on a scripted source and a fake
// clock: when files begin and end, and what times their frames and sound
// get.

#include "capture/CaptureSession.h"
#include "capture/DsSoundRing.h"
#include "core/log/CLogFile.h"
#include "platform/sound/WaveFormat.h"
#include "platform/sound/WaveIn.h"
#include "tests/capture/CaptureTestSupport.h"
#include "tests/support/ProgramRun.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <deque>

namespace {

using namespace capturetest;

constexpr int kWidth = 160;
constexpr int kHeight = 120;

class ScriptedSource final : public CaptureSource
{
public:
    explicit ScriptedSource(Kind kind) : m_kind(kind) {}
    Kind GetKind() const override { return m_kind; }
    int Start() override
    {
        m_delivered = 0;
        return 1;
    }
    void Stop() override {}
    bool GetFrame(CaptureFrame& frame) override
    {
        if (m_queue.empty())
            return false;
        frame = m_queue.front();
        m_queue.pop_front();
        ++m_delivered;
        return true;
    }
    FrameFormat GetFormat() const override { return m_format; }
    QString GetStatusText() const override { return {}; }
    WaveIn* GetSoundSource() override { return nullptr; }
    qint64 GetFramesSinceStart() const override { return m_delivered; }

    void Add(const COleDateTime& date, int width = kWidth, int height = kHeight)
    {
        m_format = {width, height};
        m_queue.push_back({QByteArray(qsizetype(width) * height * 3, char(0x30)), date, m_format});
    }

private:
    Kind m_kind;
    FrameFormat m_format;
    std::deque<CaptureFrame> m_queue;
    qint64 m_delivered = 0;
};

// 8000 Hz mono sound whose blocks the test hands over itself.
class ScriptedSound final : public WaveIn
{
public:
    QByteArray Get(COleDateTime&) override { return {}; }
    WAVEFORMATEX GetFormat() const override { return MakePcmFormat(8000, 1, 16); }
};

class Host final : public CaptureSessionHost
{
public:
    explicit Host(QString folder) : m_folder(std::move(folder)) {}
    COleDateTime Now() const override { return kStart + COleDateTimeSpan(double(m_tick) / 86400000.0); }
    qint64 Tick() const override { return m_tick; }
    QString GetRecCachePath() const override { return m_folder; }
    void SegmentStarted(CVideoSegment* segment) override { Note("START", segment); }
    void SegmentStopped(CVideoSegment* segment) override { Note("STOP", segment); }
    void WakeUp() override {}
    CRefPtr<WM_Writer> MakeWriter(const QString& file, const WM_Profile& profile, bool deinterlace) override
    {
        ++m_writersMade;
        if (m_failWriters)
            return CRefPtr<WM_Writer>(new WM_Writer(m_folder + QStringLiteral("/missing/x.wmv"), profile, false));
        return CaptureSessionHost::MakeWriter(file, profile, deinterlace);
    }

    // "START n" and "STOP n", n counting the segments in their order.
    void Note(const char* what, CVideoSegment* segment)
    {
        if (m_segments.empty() || m_segments.back().get() != segment)
            m_segments.emplace_back(segment);
        m_events.push_back(QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(m_segments.size() - 1));
    }

    qint64 m_tick = 0;
    int m_writersMade = 0;
    bool m_failWriters = false;
    QStringList m_events;
    std::vector<CRefPtr<CVideoSegment>> m_segments;

private:
    QString m_folder;
};

class CaptureSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        m_log.SetEcho(false);
        m_log.SetEnabled(true);
        m_log.Open(m_folder.filePath(QStringLiteral("WndCapture2.log")));
    }

    void Make(CaptureSource::Kind kind, WaveIn* sound = nullptr)
    {
        m_source = std::make_unique<ScriptedSource>(kind);
        m_source->Start();
        m_session = std::make_unique<CaptureSession>(0, CaptureSettings::Load(0), m_host, m_log);
        m_session->SetSource(m_source.get());
        m_session->SetSoundSource(sound);
    }

    // One frame at the clock's time; the clock then moves on 40 ms. A
    // writer being prepared is waited for, so the run does not depend on
    // how fast the machine makes it.
    void Frame(int width = kWidth, int height = kHeight)
    {
        m_source->Add(m_host.Now(), width, height);
        m_session->OnFrames();
        if (WM_Writer* next = m_session->GetNextWriter()) {
            ASSERT_TRUE(WaitForSetUp(*next));
        }
        m_host.m_tick += 40;
    }

    QString LogText()
    {
        m_log.Close();
        return QString::fromUtf8(ReadAll(m_folder.filePath(QStringLiteral("WndCapture2.log"))));
    }

    QTemporaryDir m_folder;
    Host m_host{m_folder.path()};
    CLogFile m_log;
    std::unique_ptr<ScriptedSource> m_source;
    std::unique_ptr<CaptureSession> m_session;
};

TEST_F(CaptureSessionTest, NetworkSourceGetsItsWriterAfterThe38thFrame)
{
    Make(CaptureSource::Kind::network);
    for (int i = 0; i < 10; ++i)
        Frame();
    m_session->SetRecord(true);
    EXPECT_TRUE(m_session->IsRecording());
    for (int i = 10; i < 37; ++i)
        Frame();
    EXPECT_EQ(m_host.m_writersMade, 0);
    Frame(); // the 38th
    EXPECT_EQ(m_host.m_writersMade, 1);
    EXPECT_TRUE(m_host.m_events.isEmpty());
    Frame();
    EXPECT_EQ(m_host.m_events, QStringList{QStringLiteral("START 0")});
}

TEST_F(CaptureSessionTest, SplitGivesTwoFilesThatMeetWithoutAGap)
{
    Make(CaptureSource::Kind::local);
    m_session->SetSplitLength(10'000'000); // 1 s
    m_session->SetRecord(true);
    for (int i = 0; i < 100; ++i) {
        Frame();
        if (i % 25 == 24) {
            // The timer looks at what the writer has processed.
            if (WM_Writer* writer = m_session->GetCurrentWriter()) {
                for (int k = 0; k < 2000 && writer->GetWaiting() > 0; ++k)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            m_session->OnSplitTimer();
        }
        if (m_host.m_segments.size() == 2 && m_host.m_events.size() == 3)
            break;
    }
    m_session->SetRecord(false);
    m_session->WaitFinished();
    ASSERT_GE(m_host.m_segments.size(), 2u);
    EXPECT_EQ(m_host.m_events.mid(0, 3),
              (QStringList{QStringLiteral("START 0"), QStringLiteral("STOP 0"), QStringLiteral("START 1")}));
    CVideoSegment& first = *m_host.m_segments[0];
    CVideoSegment& second = *m_host.m_segments[1];
    EXPECT_NE(first.m_avi, second.m_avi);
    // The old file's last frame is the frame just before the new one's first.
    EXPECT_NEAR(DifferenceMs(first.m_end, second.m_begin), 40.0, 0.5);
    const std::vector<LONGLONG> times = VideoTimes(first.m_avi);
    ASSERT_FALSE(times.empty());
    EXPECT_NEAR(DifferenceMs(first.m_begin + COleDateTimeSpan(double(times.back()) / CVideoSegment::kUnitsPerDay),
                             first.m_end),
                0.0, 1.0);
    EXPECT_EQ(first.m_frame_times.size(), times.size());
    EXPECT_GT(first.m_recorded_length, 10'000'000);
}

TEST_F(CaptureSessionTest, SoundIsPlacedByItsFirstDateThenBySampleCount)
{
    ScriptedSound sound;
    Make(CaptureSource::Kind::local, &sound);
    ASSERT_TRUE(m_session->GetProfile() == std::nullopt);
    m_session->SetRecord(true);
    Frame();
    Frame(); // installs the writer and starts the file
    ASSERT_EQ(m_host.m_events, QStringList{QStringLiteral("START 0")});
    const COleDateTime begin = m_host.m_segments[0]->m_begin;
    const int jitter[] = {0, 5, -5, 3, -4, 5, -5, 0, 2, -3};
    for (int k = 0; k < 10; ++k) {
        // 400 samples: 50 ms a block, stamped up to 5 ms off.
        const double ms = 13.0 + 50.0 * k + jitter[k];
        m_session->OnSoundBlock(QByteArray(800, '\0'), begin + COleDateTimeSpan(ms / 86400000.0));
        if (k % 2 == 1)
            Frame();
    }
    WM_Writer* writer = m_session->GetCurrentWriter();
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(m_session->GetProfile()->GetStream(MediaKind::audio), nullptr);
    const QString file = m_host.m_segments[0]->m_avi;
    m_session->SetRecord(false);
    m_session->WaitFinished();

    MediaReader reader;
    ASSERT_EQ(reader.Open(file), MediaStatus::ok);
    std::vector<LONGLONG> soundTimes;
    MediaStatus status = reader.SetRange(0, 0);
    MediaSample sample;
    while (status == MediaStatus::ok && (status = reader.GetNextSample(sample)) == MediaStatus::ok)
        if (sample.kind == MediaKind::audio)
            soundTimes.push_back(sample.time);
    ASSERT_EQ(soundTimes.size(), 10u);
    // The first block at its own date, the others 50 ms on each, whatever
    // their dates said.
    EXPECT_NEAR(double(soundTimes[0]), 13.0 * kMs, 1.0 * kMs);
    for (size_t k = 1; k < soundTimes.size(); ++k)
        EXPECT_EQ(soundTimes[k] - soundTimes[0], LONGLONG(50 * k) * kMs) << k;
}

// The local camera's own sound, through the capture sink's ring, as the
// window takes it after every packet: over two minutes and more (the ring
// wraps every 16 s or so), every sample reaches the file, none refused for
// a time rounded into the millisecond of the block before.
TEST_F(CaptureSessionTest, TheCamerasOwnSoundReachesTheFileWholeAcrossTheRingsEnd)
{
    const struct {
        DWORD rate;
        WORD channels;
        int packet; // frames the camera delivers at a time
    } cases[] = {{48000, 2, 441}, {48000, 2, 480}, {44100, 2, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packet);
        DsSoundRing ring;
        ring.SetFormat(MakePcmFormat(c.rate, c.channels, 16), 8000, false);
        Make(CaptureSource::Kind::local, &ring);
        m_session->SetRecord(true);
        Frame();
        Frame(); // the writer starts
        ASSERT_EQ(m_host.m_segments.size(), 1u);
        WM_Writer* writer = m_session->GetCurrentWriter();
        ASSERT_NE(writer, nullptr);
        std::vector<short> packet(size_t(c.packet) * c.channels);
        QByteArray taken;
        const qint64 packets = qint64(130) * c.rate / c.packet;
        for (qint64 p = 0; p < packets; ++p) {
            for (size_t i = 0; i < packet.size(); ++i)
                packet[i] = short((p * 131 + qint64(i) * 17) % 2000 - 1000);
            ring.Push(packet.data(), packet.size());
            COleDateTime stamp; // the machine's clock here; the session's is the test's
            for (QByteArray block = ring.Get(stamp); !block.isEmpty(); block = ring.Get(stamp)) {
                taken.append(block);
                m_session->OnSoundBlock(block, m_host.Now());
            }
            // The writer keeps up, as the real one does in real time.
            while (writer->GetWaiting() > WM_Writer::kKeepNewest / 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const QString file = m_host.m_segments[0]->m_avi;
        // Asked while the writer is still there: it goes when it finishes.
        ASSERT_TRUE(vmtest::WaitUntil([&] { return writer->GetWaiting() == 0; }, 60000));
        EXPECT_EQ(writer->GetDropped(), 0);
        m_session->SetRecord(false);
        m_session->WaitFinished();

        MediaReader reader;
        ASSERT_EQ(reader.Open(file), MediaStatus::ok);
        reader.SetStreamDecoded(reader.GetAudioStream(), false);
        QByteArray stored;
        LONGLONG last = -1;
        MediaStatus status = reader.SetRange(0, 0);
        MediaSample sample;
        while (status == MediaStatus::ok && (status = reader.GetNextSample(sample)) == MediaStatus::ok) {
            if (sample.kind != MediaKind::audio)
                continue;
            EXPECT_GT(sample.time, last);
            last = sample.time;
            stored.append(sample.data);
        }
        // What a run held back for the next block may still wait at the end.
        EXPECT_LE(taken.size() - stored.size(), 2 * 8) << "samples lost";
        EXPECT_TRUE(taken.startsWith(stored)) << "the file holds the sound as taken";
        m_host.m_segments.clear();
        m_host.m_events.clear();
    }
}

// The camera's own sound tells its form with its first block, which may
// come after the first picture: the writer prepared for pictures alone is
// dropped before it took one, and leaves no file of a header alone beside
// the one that takes the pictures.
TEST_F(CaptureSessionTest, AWriterDroppedBeforeItsFirstPictureLeavesNoFile)
{
    DsSoundRing ring; // its form not known yet
    Make(CaptureSource::Kind::local, &ring);
    m_session->SetRecord(true);
    Frame();
    ASSERT_NE(m_session->GetNextWriter(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(m_session->GetNextWriter()->GetFileName()));
    ring.SetFormat(MakePcmFormat(48000, 2, 16), 8000, false);
    m_session->SoundFormatChanged(); // what the window does on the first block
    for (int i = 0; i < 5; ++i)
        Frame();
    ASSERT_EQ(m_host.m_segments.size(), 1u);
    ASSERT_NE(m_session->GetProfile()->GetStream(MediaKind::audio), nullptr);
    m_session->SetRecord(false);
    m_session->WaitFinished();
    const QStringList files = QDir(m_folder.path()).entryList({QStringLiteral("*.wmv")}, QDir::Files);
    EXPECT_EQ(files.join(u' ').toStdString(), QFileInfo(m_host.m_segments[0]->m_avi).fileName().toStdString());
    EXPECT_FALSE(VideoTimes(m_host.m_segments[0]->m_avi).empty());
}

TEST_F(CaptureSessionTest, WithoutSoundSourceTheFileHasNoSoundStream)
{
    Make(CaptureSource::Kind::local);
    m_session->SetRecord(true);
    for (int i = 0; i < 5; ++i)
        Frame();
    ASSERT_TRUE(m_session->GetProfile().has_value());
    EXPECT_EQ(m_session->GetProfile()->GetStream(MediaKind::audio), nullptr);
    ASSERT_EQ(m_host.m_segments.size(), 1u);
    const QString file = m_host.m_segments[0]->m_avi;
    m_session->SetRecord(false);
    m_session->WaitFinished();
    MediaReader reader;
    ASSERT_EQ(reader.Open(file), MediaStatus::ok);
    for (const MediaStreamInfo& info : reader.GetStreams())
        EXPECT_EQ(info.kind, MediaKind::video);
}

TEST_F(CaptureSessionTest, FailingWriterEndsTheFileAndANewOneFollowsAfterASecond)
{
    Make(CaptureSource::Kind::local);
    m_session->SetRecord(true);
    for (int i = 0; i < 4; ++i)
        Frame();
    ASSERT_EQ(m_host.m_events, QStringList{QStringLiteral("START 0")});
    m_session->GetCurrentWriter()->Stop(); // as a full disk ends it
    Frame();
    EXPECT_EQ(m_host.m_events.last(), QStringLiteral("STOP 0"));
    EXPECT_TRUE(m_session->IsRecording());
    const int made = m_host.m_writersMade;
    for (int i = 0; i < 20; ++i) // 800 ms
        Frame();
    EXPECT_EQ(m_host.m_writersMade, made);
    for (int i = 0; i < 8; ++i)
        Frame();
    EXPECT_EQ(m_host.m_writersMade, made + 1);
    EXPECT_EQ(m_host.m_events.last(), QStringLiteral("START 1"));
    EXPECT_TRUE(LogText().contains(QStringLiteral("WM_Write fail")));
}

TEST_F(CaptureSessionTest, WriterThatCannotBePreparedIsTriedOnceASecond)
{
    Make(CaptureSource::Kind::local);
    m_host.m_failWriters = true;
    m_session->SetRecord(true);
    for (int i = 0; i < 24; ++i) // 960 ms
        Frame();
    EXPECT_EQ(m_host.m_writersMade, 1);
    for (int i = 0; i < 26; ++i)
        Frame();
    EXPECT_EQ(m_host.m_writersMade, 2);
    m_host.m_failWriters = false;
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_EQ(m_host.m_events, QStringList{QStringLiteral("START 0")});
    EXPECT_TRUE(LogText().contains(QStringLiteral("fail to create next WM_Writer")));
}

TEST_F(CaptureSessionTest, StatusTextEndsTheFileAndReturningFramesStartTheNext)
{
    Make(CaptureSource::Kind::local);
    m_session->SetRecord(true);
    for (int i = 0; i < 4; ++i)
        Frame();
    m_session->OnStatusTimer(QString());
    EXPECT_EQ(m_host.m_events.size(), 1);
    m_session->OnStatusTimer(QStringLiteral("No connection"));
    EXPECT_EQ(m_host.m_events.last(), QStringLiteral("STOP 0"));
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(m_host.m_events.last(), QStringLiteral("START 1"));
}

TEST_F(CaptureSessionTest, NewPictureSizeGetsANewProfileAndFile)
{
    Make(CaptureSource::Kind::local);
    m_session->SetRecord(true);
    for (int i = 0; i < 4; ++i)
        Frame();
    for (int i = 0; i < 6; ++i)
        Frame(320, 240);
    EXPECT_EQ(m_session->GetProfilesMade(), 2);
    ASSERT_EQ(m_host.m_segments.size(), 2u);
    m_session->SetRecord(false);
    m_session->WaitFinished();
    for (size_t k = 0; k < 2; ++k) {
        MediaReader reader;
        ASSERT_EQ(reader.Open(m_host.m_segments[k]->m_avi), MediaStatus::ok);
        const MediaStreamInfo& info = reader.GetStreams().front();
        EXPECT_EQ(info.width, k == 0 ? kWidth : 320);
        EXPECT_FALSE(m_host.m_segments[k]->m_frame_times.empty());
    }
}

// The libraries the session opens ahead are open before it is gone: a
// process that ends right after a camera's window opened does not end
// while their constructors run, which aborted it.
TEST(CaptureSessionEnd, NoThreadIsLeftOpeningLibrariesWhenTheProcessEnds)
{
    const vmtest::ProgramRun run = vmtest::RunProgram(QStringLiteral(EXIT_CHILD_PATH), {}, 60000);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}

} // namespace
