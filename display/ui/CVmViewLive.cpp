// The view while live: Monitor, Record and Stop, the wait for a device, the
// step on the recorder's new frames, the growth of the recorded chunk, the
// stop on a full disk, the automatic impedance check and the suspension
// around rewrites of the record.

#include "display/ui/CVmView.h"

#include "acquisition/ui/CNoDeviceDlg.h"
#include "core/drawing/SmoothLines.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessages.h"
#include "core/messages/CommandIds.h"
#include "core/messages/UpdateHints.h"
#include "core/messages/UserPrompts.h"
#include "core/strings/ResFormat.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "display/DisplayStrings.h"
#include "display/LiveStep.h"
#include "display/ViewServices.h"
#include "display/ui/EEGWnd.h"
#include "model/AppServices.h"
#include "storage/CVmDoc.h"
#include "storage/Recorder.h"
#include "storage/StorageStrings.h"

#include <QPointer>

#include <algorithm>

namespace {

// Suspension flag: the recording was stopped for a rewrite of the record.
constexpr DWORD kSuspendedRecording = 1;

bool DeviceReady()
{
    const AppServices* app = GetAppServices();
    return app && app->IsDeviceReady();
}

} // namespace

void CVmView::RegisterLiveCommands()
{
    m_messages.On(WM_DRV_NEWDATA, [this](const AppMessageEvent&) { return OnNewData(); });
    m_messages.On(WM_VIEW_SUSPEND, [this](const AppMessageEvent&) { return OnSuspend(); });
    m_messages.On(WM_VIEW_RESUME, [this](const AppMessageEvent&) { return OnResume(); });
    On(ID_EEG_MONITOR, [this] { OnMonitor(); });
    On(ID_EEG_RECORD, [this] { OnRecord(); });
    On(ID_EEG_STOP, [this] { OnStop(); });
    CCommandMap::OnUpdate(ID_EEG_MONITOR, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(m_Display.IsLive() || m_nPendingStart == 1 ? 1 : 0);
    });
    CCommandMap::OnUpdate(ID_EEG_RECORD, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(m_Display.m_bRecording || m_nPendingStart == 2 ? 1 : 0);
    });
    CCommandMap::OnUpdate(ID_EEG_STOP, [this](CCmdUI& ui) {
        ui.Enable();
        ui.SetCheck(!m_Display.IsLive() && m_nPendingStart == 0 ? 1 : 0);
    });
    // Its Cancel stops the view; a ready device wakes the waiting start
    // through the new-data step.
    m_messages.On(WM_COMMAND, [this](const AppMessageEvent& e) {
        OnCommand(UINT(e.wParam() & 0xFFFF));
        return 0;
    });
    m_pNoDevice = new CNoDeviceDlg(this);
    m_pNoDevice->Create(this);
}

void CVmView::OnMonitor()
{
    m_Display.m_SelectedEvents.clear();
    ClearMeasurement();
    ViewServices* services = GetViewServices();
    if (!m_Display.IsLive()) {
        if (!CanRecordIntoDocument())
            return;
        if (!DeviceReady()) {
            m_pNoDevice->Show(1);
            m_nPendingStart = 1;
            return;
        }
        m_pNoDevice->Show(services && services->QueryDriverFlag() ? 1 : 0);
        m_nPendingStart = 0;
        if (m_pDoc && !m_pDoc->m_bWriteConfirmed) {
            const QString text = FormatString(LoadStr(IDS_CONFIRM_EXISTING_FILE).toUtf8().constData(),
                                              m_pDoc->GetPathName().toUtf8().constData());
            if (AfxMessageBox(text, MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2) != IDOK)
                return;
            m_pDoc->m_bWriteConfirmed = 1;
        }
        const AppServices* app = GetAppServices();
        Recorder* recorder = app ? app->GetRecorder() : nullptr;
        if (!recorder)
            return;
        // A window made before the amplifier told its channels shows no
        // trace: it takes the device's default montage now.
        if (const CMontage* montage = GetCurrentMontage(); !montage || montage->GetTraceCount() == 0) {
            GetMontageLibrary().InitMontages();
            m_bUpdateMontageCombo = true;
        }
        // The recorder waits for its first frames and lets events through
        // meanwhile, the closing of this view among them.
        const QPointer<CVmView> alive(this);
        const int started = recorder->StartRecorder(this);
        if (!alive)
            return;
        if (!started || !recorder->IsRecording()) {
            if (started)
                recorder->StopRecorder(this);
            return;
        }
        m_Display.m_pRecorder = recorder;
        m_nRecorderRing = recorder->GetRingGeneration();
        if (services)
            services->AllowPowerSaving(false);
        m_Display.GetLiveCache().Attach(recorder);
        m_Display.m_nWriteX = 0;
        m_Display.m_nStartFrame = recorder->GetFramePosition();
        m_Display.m_dDrawnFrame = double(m_Display.m_nStartFrame);
        m_Display.m_LiveStart = AppGetTime();
        UpdateScrollBar();
        InvalidateLabels();
        m_wndEeg->update();
        // The record carries the montage in force.
        if (const CMontage* montage = GetCurrentMontage())
            recorder->SetRecordMontage(*montage);
        return;
    }
    if (m_Display.m_bRecording)
        EndRecording();
}

void CVmView::EndRecording()
{
    m_Display.m_bRecording = 0;
    m_wndEeg->update(); // the monitoring caption
    // The video files end first, so that the record's sync file still takes
    // their last records.
    SetCaptureRecording(false);
    if (m_pDoc) {
        // Takes the frames written since the last step into the chunk.
        m_pDoc->StopRecord();
        m_pDoc->SetModifiedFlag(true);
    }
}

bool CVmView::CanRecordIntoDocument() const
{
    if (!m_pDoc || !m_pDoc->IsContainerReadOnly())
        return true;
    AfxMessageBox(FormatResString(IDS_READ_ONLY_NOT_RECORDED, m_pDoc->GetPathName()), MB_ICONWARNING);
    return false;
}

bool CVmView::QueryStopRecording()
{
    if (!IsRecording())
        return true;
    QString name = m_pDoc ? m_pDoc->GetTitle() : QString();
    if (name.isEmpty())
        name = LoadStr(IDS_NEW_EEG);
    // The box lets events through: the recording may end meanwhile.
    const QPointer<CVmView> alive(this);
    const int answer = AfxMessageBox(FormatResString(IDS_STOP_RECORDING_TO_CLOSE, name),
                                     MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (!alive)
        return false;
    if (answer != IDOK)
        return !IsRecording();
    if (IsRecording())
        EndRecording();
    return true;
}

void CVmView::OnRecord()
{
    if (!m_Display.IsLive())
        OnMonitor();
    if (m_nPendingStart != 0) {
        m_nPendingStart = 2;
    } else if (m_Display.IsLive() && !m_Display.m_bRecording) {
        m_wndEeg->update(); // the monitoring caption
        // The one recorder writes one record: a second one would take the
        // first one's chunk.
        if (m_Display.m_pRecorder->IsRecordOpen() && !(m_pDoc && m_pDoc->IsRecording()))
            AfxMessageBox(IDS_ANOTHER_RECORD_RECORDING, MB_ICONWARNING);
        else if (m_pDoc && m_pDoc->StartRecord())
            m_Display.m_bRecording = 1;
        SetCaptureRecording(m_Display.m_bRecording != 0);
    }
    ArrangeListWindows(true);
}

void CVmView::OnStop()
{
    ViewServices* services = GetViewServices();
    const bool wasRecording = m_Display.m_bRecording != 0;
    if (m_Display.IsLive())
        StopLive(false);
    else if (services)
        services->LeaveFullScreen();
    m_pNoDevice->Show(0);
    m_nPendingStart = 0;
    if (m_bAutoImpedance) {
        m_bAutoImpedance = false;
        if (services)
            services->ToggleImpedance();
    }
    ArrangeListWindows(false);
    if (!m_pDoc)
        return;
    // Only a stopped recording changed the record: a Stop (Escape) in an
    // idle or monitoring view must not make closing ask to save.
    if (wasRecording)
        m_pDoc->SetModifiedAndUpdate();
    else
        m_pDoc->UpdateAllViews(nullptr, HINT_MODIFIED);
}

void CVmView::StopLive(bool destroying)
{
    ViewServices* services = GetViewServices();
    if (destroying && m_nPendingStart)
        m_pNoDevice->Show(0);
    Recorder* recorder = m_Display.m_pRecorder;
    if (!recorder)
        return;
    if (services)
        services->AllowPowerSaving(true);
    if (m_Display.m_bRecording)
        EndRecording();
    recorder->StopRecorder(this);
    m_Display.m_pRecorder = nullptr;
    m_Display.GetLiveCache().Reset();
    if (destroying)
        return;
    UpdateScrollBar();
    MarkAnalysisDirty();
    InvalidateLabels();
    m_wndEeg->update();
}

void CVmView::OnDriverChanged()
{
    if (!m_Display.IsLive())
        return;
    // Without a device the start waits for the next one.
    const bool recording = m_Display.m_bRecording != 0;
    OnStop();
    if (recording)
        OnRecord();
    else
        OnMonitor();
}

LRESULT CVmView::OnNewData()
{
    if (m_Display.IsLive()) {
        ApplyLiveStep();
        if (m_Display.m_bRecording && m_pDoc) {
            // The document takes the chunk's new length, the sync marks and
            // the events.
            m_pDoc->WriteSync();
            const AppServices* app = GetAppServices();
            // A write that failed ended the record's files: the whole record
            // stops as a Stop does, and the recorder says what failed.
            if (m_Display.m_pRecorder && m_Display.m_pRecorder->HasWriteFailed())
                OnStop();
            else if (app && !app->CheckFreeDiskSpace(app->GetRecCachePath()))
                StopForFullDisk();
        }
        if (m_Display.IsLive())
            CheckAutoImpedance();
    }
    if (m_nPendingStart != 0 && DeviceReady()) {
        if (m_nPendingStart == 1)
            OnMonitor();
        else
            OnRecord();
    }
    return 0;
}

void CVmView::ApplyLiveStep()
{
    const ViewServices* services = GetViewServices();
    LiveStep::Geometry geometry;
    geometry.pixelsPerSecond = GetPixelsPerSecond();
    geometry.sampleRate = m_Display.GetLiveCache().GetSampleRate();
    geometry.paneWidth = m_Display.GetPaneRect().Width();
    geometry.scrolling = services && services->IsScrolling();
    geometry.smoothLines = g_nSmoothLines.load(std::memory_order_relaxed);
    const LiveStepResult step = LiveStep::Advance(geometry, m_Display.m_pRecorder->GetFramePosition(),
                                                  m_Display.m_dDrawnFrame, m_Display.m_nWriteX);
    if (step.pixels == 0)
        return;
    const int width = geometry.paneWidth;
    const int height = m_wndEeg->height();
    const auto strip = [&](int left, int right) {
        left = std::max(left, 0);
        right = std::min(right, width);
        return right > left ? QRect(left, 0, right - left, height) : QRect();
    };
    if (step.scrollBy != 0) {
        if (const QRect edge = strip(step.edgeLeft, width); !edge.isEmpty())
            m_wndEeg->update(edge);
        ScrollPanePixels(step.scrollBy);
    }
    if (step.wrapped) {
        // The end of the old sweep now, before the write position jumps
        // to the left edge.
        if (const QRect end = strip(step.wrapLeft, width); !end.isEmpty())
            m_wndEeg->repaint(end);
    }
    if (const QRect newest = strip(step.left, step.right); !newest.isEmpty())
        m_wndEeg->update(newest);
    MarkAnalysisDirty();
}

void CVmView::StopForFullDisk()
{
    const AppServices* app = GetAppServices();
    const QString folder = app ? app->GetRecCachePath() : QString();
    OnStop();
    const QString text =
        FormatString(LoadStr(IDS_NO_DISK_ROOM).toUtf8().constData(), folder.toUtf8().constData());
    MainLog().Printf("%s %s\n", AppGetTime().FormatForUser().toUtf8().constData(),
                     text.toUtf8().constData());
    AfxMessageBox(text);
}

void CVmView::CheckAutoImpedance()
{
    ViewServices* services = GetViewServices();
    if (!services)
        return;
    const ViewServices::AutoImpedance automatic = services->GetAutoImpedance();
    if (!automatic.on)
        return;
    int seconds = 0;
    if (services->GetImpedanceElapsed(seconds)) {
        if (m_bAutoImpedance && seconds > automatic.durationSeconds) {
            m_bAutoImpedance = false;
            services->ToggleImpedance();
        }
    } else if (seconds > automatic.intervalMinutes * 60) {
        m_bAutoImpedance = true;
        services->ToggleImpedance();
    }
}

void CVmView::ArrangeListWindows(bool recording)
{
    ViewServices* services = GetViewServices();
    if (!services)
        return;
    const bool doLayout = services->IsDoLayout();
    if (doLayout && recording) {
        for (ListWindow window : {ListWindow::Events, ListWindow::EventsSummary, ListWindow::Intervals,
                                  ListWindow::IntervalsSummary})
            services->ShowListWindow(window, false);
    } else if (doLayout) {
        services->ShowListWindow(ListWindow::Events, true);
        services->ShowListWindow(ListWindow::Intervals, true);
    }
    if (doLayout || recording)
        services->ShowListWindow(ListWindow::AddEvent, recording);
}

LRESULT CVmView::OnSuspend()
{
    DWORD flags = CloseCaptureWindows();
    if (m_Display.m_bRecording) {
        // The document closes its chunk with every frame written so far;
        // the recording goes on in a new chunk after the rewrite.
        EndRecording();
        flags |= kSuspendedRecording;
    }
    // Monitoring itself goes on.
    m_SuspendStack.push_back(flags);
    return 0;
}

LRESULT CVmView::OnResume()
{
    if (m_SuspendStack.empty())
        return 0;
    const DWORD flags = m_SuspendStack.back();
    m_SuspendStack.pop_back();
    if (flags & kSuspendedRecording)
        OnRecord();
    ReopenCaptureWindows(flags);
    return 0;
}
