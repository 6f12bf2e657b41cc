// Two capture windows' recording cost: 640x480 MJPEG packets of a 25 fps
// camera per window, fed as fast as the windows take them, each decoded,
// drawn at the window's size and written through the window's recording
// (writer thread, wmv2), as core time of the process per second of video
// (both cameras), beside a plain loop that decodes and encodes the same
// packets to wmv2 files, in the same run. The windows paint as the
// capture window does: neutral, or through a brightness and contrast table
// with both level meters and " MIC " shown.

#include "bench/BenchMediaFiles.h"
#include "bench/BenchProcess.h"
#include "bench/CameraPackets.h"
#include "capture/CaptureSession.h"
#include "capture/ui/CapturePainting.h"
#include "core/drawing/CDibDC.h"
#include "core/log/CLogFile.h"
#include "platform/media/CameraInput.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

namespace {

constexpr int kSeconds = 20;
// Both cameras run in the same stretch of video, so the per cent figures are for the two together.
constexpr int kCameras = 2;

// Hands a session the frames that RunWindows queues. The queue has no lock: RunWindows pushes a
// frame and calls OnFrames on the same thread. An empty queue answers false, which means no frame
// for now.
class FeedSource final : public CaptureSource
{
public:
    Kind GetKind() const override { return Kind::local; }
    int Start() override { return 1; }
    void Stop() override {}
    bool GetFrame(CaptureFrame& frame) override
    {
        if (m_frames.empty())
            return false;
        frame = std::move(m_frames.front());
        m_frames.pop_front();
        return true;
    }
    FrameFormat GetFormat() const override { return {kWidth, kHeight}; }
    QString GetStatusText() const override { return {}; }
    WaveIn* GetSoundSource() override { return nullptr; }
    qint64 GetFramesSinceStart() const override { return 0; }

    std::deque<CaptureFrame> m_frames;
};

// Gives the sessions a simulated clock in place of the machine's, so the recording sees pictures
// at the camera's pace however fast the loop runs.
class Host final : public CaptureSessionHost
{
public:
    explicit Host(QString folder) : m_folder(std::move(folder)) {}
    // The tick counts milliseconds and a day has 86400000 of them: a tick of 43200000 adds 0.5,
    // giving 45000.5, noon of the starting day.
    COleDateTime Now() const override { return COleDateTime(45000.0) + COleDateTimeSpan(double(m_tick) / 86400000.0); }
    qint64 Tick() const override { return m_tick; }
    QString GetRecCachePath() const override { return m_folder; }
    void SegmentStarted(CVideoSegment*) override {}
    void SegmentStopped(CVideoSegment*) override {}
    void WakeUp() override {}

    qint64 m_tick = 0;

private:
    QString m_folder;
};

// A window of 322x268: a 320x240 picture over the toolbar strip.
constexpr int kClientWidth = 322;
constexpr int kClientHeight = 268;

// One per camera, kept for the whole run, so that surface and scratch image can be reused from
// frame to frame.
struct Canvas
{
    CDibDC dc;
    QImage scratch;
};

// The pictures as the windows paint them.
void Draw(Canvas& canvas, const CaptureFrame& frame, bool adjusted)
{
    // Built on the first call and kept, so later frames don't pay for the table.
    static const PictureLut lut = MakePictureLut(200, 60);
    CaptureScene scene;
    scene.frame = &frame;
    scene.recording = true;
    scene.writing = true;
    // In the neutral case the table, levels and label keep the scene's defaults.
    if (adjusted) {
        scene.lut = &lut;
        scene.cameraLevel = 13;
        scene.micLabel = true;
        scene.micLevel = 10;
    }
    canvas.dc.EnsureSize(kClientWidth, kClientHeight);
    PaintCaptureScene(canvas.dc, kClientWidth, kClientHeight, scene, canvas.scratch);
}

// Returns false when a decoder doesn't open, a packet doesn't decode or a session took too few
// frames. Host, log, settings and sources are declared before the sessions and therefore outlive
// them; keep that order, as the sessions are given references or pointers to them.
bool RunWindows(const std::vector<QByteArray>& packets, const QString& folder, bool adjusted)
{
    Host host(folder);
    CLogFile log;
    log.SetEcho(false);
    CaptureSettings settings;
    std::array<FeedSource, kCameras> sources;
    std::vector<std::unique_ptr<CaptureSession>> sessions;
    std::array<CameraDecoder, kCameras> decoders;
    std::array<Canvas, kCameras> canvases;
    for (int c = 0; c < kCameras; ++c) {
        sessions.push_back(std::make_unique<CaptureSession>(c, settings, host, log));
        sessions[size_t(c)]->SetSource(&sources[size_t(c)]);
        sessions[size_t(c)]->SetRecord(true);
        if (!decoders[size_t(c)].OpenVideo(QStringLiteral("mjpeg"), kWidth, kHeight))
            return false;
    }
    for (size_t i = 0; i < packets.size(); ++i) {
        // The time of packet i at 25 frames a second: packet 3 is at 120 ms, the last one, 499, at
        // 19960 ms. It is set before the frame is stamped with Now.
        host.m_tick = qint64(i) * 1000 / kFps;
        for (int c = 0; c < kCameras; ++c) {
            CameraPicture picture;
            if (!decoders[size_t(c)].DecodeVideo(packets[i].constData(), int(packets[i].size()), picture))
                return false;
            CaptureFrame frame{picture.bgr, host.Now(), {picture.width, picture.height}};
            // The queue gets a copy, since the same frame is drawn below after the source has
            // given its own away.
            sources[size_t(c)].m_frames.push_back(frame);
            CaptureSession& session = *sessions[size_t(c)];
            // Has to follow the push: before it, GetFrame has nothing to return.
            session.OnFrames();
            Draw(canvases[size_t(c)], frame, adjusted);
            // As fast as the windows take them: the writer keeps up or
            // the frames wait.
            for (WM_Writer* writer : {session.GetCurrentWriter(), session.GetNextWriter()})
                while (writer && writer->GetState() == WM_Writer::preparing)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Holds the loop while more than 8 are waiting, so the backlog stays bounded. Sleeping
            // rather than spinning matters, because a busy wait would count as core time of the
            // windows.
            while (session.GetCurrentWriter() && session.GetCurrentWriter()->GetWaiting() > 8)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    for (auto& session : sessions) {
        // Up to two frames may be missing: of 500 packets, 498 pushed still pass and 497 fail.
        // Without this check a run that dropped pictures would look cheaper than it is.
        if (session->GetFramesPushed() + 2 < qint64(packets.size()))
            return false;
        session->SetRecord(false);
        // Waits for the rest to be written, so that this work falls inside the measured span and
        // is over before the caller's folder goes away.
        session->WaitFinished();
    }
    return true;
}

// The baseline does the decoding and encoding alone, with no session, painting or simulated clock,
// taking the cameras in turn as RunWindows does.
bool RunPlain(const std::vector<QByteArray>& packets, const QString& folder)
{
    WM_Profile profile;
    // The order counts: the profile is made only once the library has loaded.
    if (!LoadWmvCoreLibrary() || FAILED(MakeProfile(kWidth, kHeight, profile, true, 80, 300, 0, false)))
        return false;
    std::array<CameraDecoder, kCameras> decoders;
    std::array<MediaWriter, kCameras> writers;
    for (int c = 0; c < kCameras; ++c) {
        if (!decoders[size_t(c)].OpenVideo(QStringLiteral("mjpeg"), kWidth, kHeight)
            || writers[size_t(c)].Open(folder + QStringLiteral("/plain%1.wmv").arg(c), profile.WriterSettings())
                   != MediaStatus::ok)
            return false;
    }
    for (size_t i = 0; i < packets.size(); ++i) {
        for (int c = 0; c < kCameras; ++c) {
            CameraPicture picture;
            // The time stamp is in units of 100 ns: 400000 is 40 ms, one picture at 25 a second,
            // so packet 25 gets 10000000, one second. A change of the frame rate needs a new
            // factor here.
            if (!decoders[size_t(c)].DecodeVideo(packets[i].constData(), int(packets[i].size()), picture)
                || writers[size_t(c)].WriteVideo(reinterpret_cast<const uint8_t*>(picture.bgr.constData()),
                                                 picture.width * 3, LONGLONG(i) * 400000)
                       != MediaStatus::ok)
                return false;
        }
    }
    // Closed here so that finishing the files is counted, as WaitFinished is for the windows.
    for (MediaWriter& writer : writers)
        writer.Close();
    return true;
}

// Argument 1: painted through the table with the meters.
void BM_CaptureWindows2x640x480(benchmark::State& state)
{
    const bool adjusted = state.range(0) != 0;
    const std::vector<QByteArray> packets = MakeMjpegPackets(kWidth, kHeight, kFps, kSeconds * kFps);
    // MakeMjpegPackets reports failure only by returning fewer packets; 20 seconds at 25 a second
    // must give 500.
    if (packets.size() != size_t(kSeconds * kFps)) {
        state.SkipWithError("no test packets");
        return;
    }
    double oursSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        // A new folder for each pass, so no run meets files of an earlier one; it is removed after
        // the last clock reading.
        QTemporaryDir folder;
        // The clock of the whole process, not of this thread, because the recording encodes on a
        // writer thread.
        const double t0 = ProcessSeconds();
        const bool ours = RunWindows(packets, folder.path(), adjusted);
        const double t1 = ProcessSeconds();
        const bool plain = RunPlain(packets, folder.path());
        const double t2 = ProcessSeconds();
        if (!ours || !plain) {
            state.SkipWithError(ours ? "the plain loop failed" : "the windows failed");
            return;
        }
        // The reported time is the core time of the windows' run alone; the plain loop enters only
        // through the counters.
        state.SetIterationTime(t1 - t0);
        oursSeconds += t1 - t0;
        plainSeconds += t2 - t1;
    }
    // The divisor is 20 seconds for each pass, not for each camera: two passes make 40 seconds, so
    // 10 seconds of core time would show as 25 per cent.
    SetCoreCounters(state, "windows", "plain", oursSeconds, plainSeconds, double(kSeconds) * double(state.iterations()));
}
// UseManualTime makes the library take the value given to SetIterationTime instead of its own
// clock.
BENCHMARK(BM_CaptureWindows2x640x480)->Arg(0)->Arg(1)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunVideoBenchmarks<QGuiApplication>(argc, argv);
}
