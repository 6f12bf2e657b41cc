#pragma once
// A network camera's pan, tilt and zoom, presets, autofocus, infrared-cut
// filter and output port. Each command only builds a request path and
// queues it; one thread serves the queue over one kept connection. A new
// request replaces a waiting one of the same kind (the same text before
// its last "="), so a burst of moves or zoom steps costs one request. The
// user's commands go ahead of the start's requests still waiting, so that
// a slow camera holds a command no longer than the request being served; a
// command drops a waiting start request of its kind. The camera's reported
// position and preset zooms are kept for the window. A refused request
// posts WM_CAMERA_DENIED (wParam: this control) and the thread goes on
// with the next; a request that fails or outlasts its deadline is dropped
// after a short pause.

#include "capture/PtzControl.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stop_token>
#include <thread>

class HttpConnection;
class QObject;

class AxisCameraControl final : public PtzControl
{
public:
    static constexpr int kTimeoutMs = 6000;
    /// A request ends as failed after this in all, so that a camera that
    /// trickles its replies cannot hold the queue.
    static constexpr int kRequestDeadlineMs = 10000;
    static constexpr int kRetryPauseMs = 500;
    static constexpr int kPresets = 8;
    static constexpr const char* kPositionQuery = "/axis-cgi/com/ptz.cgi?query=position";
    static constexpr const char* kPresetQuery = "/axis-cgi/param.cgi?action=list&group=ptz.preset.p0";

    AxisCameraControl();
    ~AxisCameraControl() override;
    AxisCameraControl(const AxisCameraControl&) = delete;
    AxisCameraControl& operator=(const AxisCameraControl&) = delete;

    /// (Re)starts the request thread for the camera at \a server and
    /// queues the infrared-cut mode, autofocus on, the sound settings, the
    /// position query and the preset list query.
    void Start(QObject* owner, const QString& server, const QString& user, const QString& password,
               bool secondKind);
    /// Stops the thread at once, a blocked request included; the queue is
    /// emptied.
    void Stop();
    /// Tests: each request's deadline, from the next Start.
    void SetRequestDeadline(int ms) { m_deadlineMs = ms; }

    void Center(int x, int y) override;
    void Move(int a, int b) override;
    void MoveRelative(double pan, double tilt) override;
    void SetZoom(int zoom) override;
    void SetPreset(int n) override;
    void GotoPreset(int n) override;
    void SetAutofocus(bool on) override;
    void SetIrCutFilter(int mode) override;
    void SetOutput(bool on) override;
    /// Queues the command \a path, in place of a waiting request of the
    /// same kind.
    void Request(const QString& path);

    int GetZoom() const override { return m_zoom.load(std::memory_order_acquire); }
    double GetPan() const { return m_pan.load(std::memory_order_acquire); }
    double GetTilt() const { return m_tilt.load(std::memory_order_acquire); }
    /// -1 when the camera was moved by other means.
    int GetCurrentPreset() const override { return m_preset.load(std::memory_order_acquire); }
    /// The zoom stored with preset \a n (1..8); 0 when none.
    int GetPresetZoom(int n) const;
    bool GetAutofocus() const override { return m_autofocus.load(std::memory_order_acquire); }
    int GetIrCutFilter() const override { return m_irCut.load(std::memory_order_acquire); }
    bool GetOutput() const { return m_output.load(std::memory_order_acquire); }
    bool IsSecondKind() const { return m_secondKind.load(std::memory_order_acquire); }
    /// "HTTP_STATUS_DENIED" after a refused request.
    QString GetStatus() const;
    /// The waiting requests, first first: the commands, then the start's.
    QStringList GetQueue() const;
    /// True when nothing waits and no request is being served.
    bool IsIdle() const;

    /// Takes up a reply to the position query or to the preset list query
    /// (the request thread's step; tests and fuzzing call them directly).
    void TakePosition(const QByteArray& reply);
    void TakePresets(const QByteArray& reply);

private:
    struct Settings
    {
        QObject* owner = nullptr;
        QString server, user, password;
    };

    // Queues \a path as a command, or as one of the start's requests.
    void Queue(const QString& path, bool start);
    void Dispath(std::stop_token stop, Settings settings);
    void Serve(HttpConnection& http, const QString& path, const Settings& settings, const std::stop_token& stop);
    bool Pause(const std::stop_token& stop);

    mutable std::mutex m_queueMutex; // the queues, the wake flag and the busy flag
    std::condition_variable_any m_wake;
    std::deque<QString> m_queue;      // the user's commands
    std::deque<QString> m_startQueue; // served when no command waits
    bool m_woken = false;
    bool m_serving = false;

    std::atomic<int> m_zoom{1000};
    std::atomic<double> m_pan{0};
    std::atomic<double> m_tilt{0};
    std::atomic<int> m_preset{-1};
    std::atomic<bool> m_secondKind{false};
    std::array<std::atomic<int>, kPresets> m_presetZooms{};
    std::atomic<bool> m_autofocus{true};
    std::atomic<int> m_irCut{0};
    std::atomic<bool> m_output{false};
    int m_deadlineMs = kRequestDeadlineMs;

    mutable std::mutex m_statusMutex;
    QString m_status;
    std::jthread m_thread;
};

/// A one-shot GET of \a path on the camera at \a server with 1000 ms
/// time-outs and \a deadlineMs in all; its status, 0 when none came. A stop
/// asked through \a stop ends it at once.
int HttpRequest(const QString& server, const QString& path, const QString& user, const QString& password,
                std::stop_token stop = {}, int deadlineMs = AxisCameraControl::kRequestDeadlineMs);

/// The number at the start of \a text (its first 255 characters), with
/// "," or "." as its decimal point whatever the locale.
double AtofAnyDecimalPoint(const QString& text);
