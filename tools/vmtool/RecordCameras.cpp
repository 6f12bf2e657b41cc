/*
 * Drives the capture windows of a record's cameras and hands their start and stop messages to one
 * receiver, which prints each and passes it to the document when there is one. The windows exist
 * only once Open has made them, so SetRecord and Finish act on nothing before it, and a split
 * length set later reaches no window. Finish ends recording, waits for the sessions and then pumps
 * events, because messages still queued are delivered only while events run.
 */
#include "tools/vmtool/RecordCameras.h"

#include "capture/ui/CWndCapture2.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "core/settings/Profile.h"
#include "simulators/SimCameraSystem.h"
#include "simulators/SimNetCamera.h"
#include "storage/CVmDoc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <vector>

namespace {

// The view's part: the segments go into the record.
class CameraView final : public CMessageReceiver<QObject>
{
public:
    explicit CameraView(CVmDoc* doc) : m_doc(doc)
    {
        // A message without a segment prints camera -1 and an empty name, and the document is
        // still called with the null pointer.
        m_messages.On(WM_VIDEOREC_START, [this](const AppMessageEvent& e) {
            CVideoSegment* segment = e.payload<CVideoSegment>();
            std::printf("video start %d %s\n", segment ? segment->m_camera_number : -1,
                        segment ? qPrintable(segment->m_avi) : "");
            // Piped stdout is block buffered, so without the flush a reading process would see the
            // line late.
            std::fflush(stdout);
            if (m_doc)
                m_doc->OnVideoRecStart(segment);
            return 0;
        });
        m_messages.On(WM_VIDEOREC_STOP, [this](const AppMessageEvent& e) {
            CVideoSegment* segment = e.payload<CVideoSegment>();
            std::printf("video stop %d %s\n", segment ? segment->m_camera_number : -1,
                        segment ? qPrintable(segment->m_avi) : "");
            std::fflush(stdout);
            if (m_doc)
                m_doc->OnVideoRecStop();
            return 0;
        });
    }

private:
    // Borrowed and possibly null; both handlers use it, so a given document must outlive the view.
    CVmDoc* m_doc;
};

// How long the view is given to take the last messages.
constexpr int kSettleMs = 300;

} // namespace

struct RecordCameras::Private
{
    QStringList names;
    bool progress = false;
    double splitSeconds = 0.0;
    std::unique_ptr<SimCameraSystem> simulated;
    std::unique_ptr<SimNetCamera> netCamera;
    std::unique_ptr<CameraView> view;
    std::vector<std::unique_ptr<CWndCapture2>> windows;
    QTimer report;
};

RecordCameras::RecordCameras(const QStringList& names, CVmDoc* doc, bool progress) : d(std::make_unique<Private>())
{
    d->names = names;
    d->progress = progress;
    d->simulated = SimCameraSystem::FromEnvironment();
    d->netCamera = SimNetCamera::FromEnvironment();
    if (d->simulated)
        SetCameraSystem(d->simulated.get());
    d->view = std::make_unique<CameraView>(doc);
}

RecordCameras::~RecordCameras()
{
    // Windows go first, while the view and the camera sources they were opened with still exist.
    d->windows.clear();
    d->netCamera.reset();
    // Unregisters the simulated system before the destruction of d frees it.
    if (d->simulated)
        SetCameraSystem(nullptr);
}

void RecordCameras::SetSplitSeconds(double seconds)
{
    d->splitSeconds = seconds;
}

bool RecordCameras::Open()
{
    for (int camera = 0; camera < int(d->names.size()); ++camera) {
        const QString section = CaptureSettings::SectionOf(camera);
        // The window gets only a camera number, so its device name has to be in that camera's
        // settings section beforehand; this overwrites the stored name.
        WriteProfileString(section, QStringLiteral("VideoDeviceName"), d->names[camera]);
        auto window = std::make_unique<CWndCapture2>(camera);
        // Seconds become 100 ns units: 2.5 s gives 25,000,000. Zero or less keeps the session's
        // own length.
        if (d->splitSeconds > 0.0)
            window->Session().SetSplitLength(LONGLONG(d->splitSeconds * 1e7));
        window->Create(d->view.get());
        window->show();
        // A network camera says what it is doing while it connects.
        if (!window->IsNetworkCamera() && !window->GetStatusText().isEmpty()) {
            std::fprintf(stderr, "vmtool record: camera %d: %s\n", camera, qPrintable(window->GetStatusText()));
            // The failing window is destroyed here, while those opened earlier stay until the
            // destructor; the progress timer is not started.
            return false;
        }
        d->windows.push_back(std::move(window));
    }
    if (d->progress) {
        QObject::connect(&d->report, &QTimer::timeout, [this] {
            for (const auto& window : d->windows) {
                const CVideoSegment* segment = window->Session().GetCurrentSegment();
                if (!segment)
                    continue;
                std::printf("video %d frames %lld end %s\n", window->GetCamera(),
                            static_cast<long long>(window->Session().GetFramesPushed()),
                            qPrintable(segment->m_end.Format(QStringLiteral("%H:%M:%S"))));
            }
            std::fflush(stdout);
        });
        d->report.start(500);
    }
    return true;
}

void RecordCameras::SetRecord(bool on)
{
    for (const auto& window : d->windows)
        window->SetRecord(on);
}

void RecordCameras::Finish()
{
    d->report.stop();
    SetRecord(false);
    // All windows were told to stop before the first wait, so one camera's slow ending does not
    // prolong another's recording.
    for (const auto& window : d->windows)
        window->Session().WaitFinished();
    // The view takes the last messages.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kSettleMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool TakeCameraOptions(QStringList& args, QStringList& names)
{
    // After a removal i stays put, because the next argument has moved into its place. A last
    // "--camera" without a value is left in args.
    for (int i = 0; i + 1 < args.size();) {
        if (args[i] != QLatin1String("--camera")) {
            ++i;
            continue;
        }
        names.append(args[i + 1]);
        args.remove(i, 2);
    }
    if (names.size() > 2) {
        std::fprintf(stderr, "vmtool record: --camera at most twice (cameras 0 and 1)\n");
        return false;
    }
    return true;
}
