#pragma once
// The clip export window: a 1:1 preview of the clip frame at a slider
// position, on which the user selects, moves and resizes the overlays with
// the mouse, a popup of eight settings pages ("Parameters"), and the
// buttons that follow the export's state. The view opens it over the
// selection's video segments with its command 33105 and deletes it with
// the same command, which the window sends when it is closed.
//
// However it ends, a running export is cancelled and joined (never
// abandoned) and the settings are saved, once, before anything is freed.

#include "core/messages/AppMessage.h"
#include "core/messages/CCmdTarget.h"
#include "core/settings/LogFont.h"
#include "playback/ClipExportModel.h"
#include "playback/PlayClock.h"

#include <QBasicTimer>
#include <QCursor>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class CClipExportPage;
class CPictureButton;
class CTabPopupDlg;
class QProgressBar;
class QSlider;

class CWndVideoClipExport : public CMessageReceiver<QWidget>, public CCommandMap, public ClipExportModel
{
public:
    // Commands of the buttons.
    static constexpr UINT ID_WRITE = 6;
    static constexpr UINT ID_CANCEL = 7;
    static constexpr UINT ID_OPEN = 9;
    static constexpr UINT ID_SHOW_FOLDER = 10;
    static constexpr UINT ID_CLOSE = 11;
    static constexpr UINT ID_PARAMETERS = 12;
    static constexpr int kSliderRange = 32000;
    static constexpr int kPreviewIntervalMs = 50;
    static constexpr COLORREF kOutlineColour = RGB(255, 0, 255);

    /// The dialogs the pages open; tests answer them without a modal loop.
    struct Dialogs {
        std::function<bool(COLORREF& colour, QWidget* parent)> chooseColour;
        std::function<bool(LogFont& font, QWidget* parent)> chooseFont;
        std::function<bool(QString& fileName, QWidget* parent)> chooseFile;
    };

    /// \a clock times the preview's decodes (null: the machine's).
    explicit CWndVideoClipExport(PlayClock* clock = nullptr);
    ~CWndVideoClipExport() override;

    /// Makes the window over \a segments (references taken) for \a view,
    /// which receives command 33105 when the window is closed; \a parent,
    /// when given, is the widget it floats over. The view's display
    /// parameters are copied; \a documentTitle starts the caption.
    bool Create(QObject* view, const CVideoSegmentArray& segments, const CEegViewParams& params,
                const QString& documentTitle, QWidget* parent = nullptr);

    /// Shows \a position at once when the last decode is more than 50 ms
    /// old, else when the timer comes; the last position asked for is
    /// always shown.
    void RequestPosition(LONGLONG position);
    /// How many positions were shown (decoded) so far.
    int GetDecodeCount() const { return m_nDecodes; }
    /// "Write": asks for the clip's file (named after the record, in the
    /// last export's folder), then starts the export. Nothing for a record
    /// not saved yet, beyond saying so.
    void OnWrite();
    /// Starts the export into m_strFileName over a snapshot of the
    /// segments, settings, overlays and the record's events; the thread's
    /// notices move the bar and end the state. Nothing while not ready.
    bool StartClipExport();
    /// The running or ended export; null before "Write".
    ClipExportThread* GetExport() const { return m_pExport.get(); }
    /// The record's file; empty while it is not saved.
    QString m_strRecordPath;
    /// Given to the export before it starts: called on its thread after
    /// each output frame written (a tool prints it; a test may cancel).
    std::function<void(qint64 index, LONGLONG time)> m_exportFrameHook;

    /// Runs \a work on the export thread: the state goes to 1 and, when it
    /// returns, to 3 when cancelled, else 2. Nothing while not ready.
    bool StartExport(std::function<void()> work);
    /// The export's cancel flag ("Cancel" and closing set it).
    const std::atomic<int>& CancelFlag() const { return m_bCancel; }
    void SetState(int state);
    /// The settings popup and its pages, in page order.
    CTabPopupDlg* GetTabPopup() const { return m_pTabPopup; }
    CClipExportPage* GetPage(int page) const { return m_pages[size_t(page)]; }
    Dialogs& GetDialogs() { return m_dialogs; }
    /// The cursor shown for drag mode \a mode.
    QCursor CursorOfMode(int mode) const;
    /// Selects \a overlay (null: none) and shows its page in the popup.
    void SelectOverlay(CClipOverlay* overlay);
    /// Repaints the selected overlay's outline.
    void InvalidateSelection();
    /// Runs the closing steps now (they run once).
    void Destroy();
    bool IsDestroyed() const { return m_bDestroyed; }

    QSlider* GetSlider() const { return m_Slider; }
    QProgressBar* GetProgress() const { return m_Progress; }
    CPictureButton* GetButton(UINT id) const;

    bool OnCommand(UINT id) override;

    // ClipExportModel
    void InvalidateItem(int n) override;
    void InvalidateAll() override;

    /// Opens a file with the desktop's player; tests replace it.
    std::function<bool(const QString& fileName)> m_openFile;
    /// Shows a file in the file manager; tests replace it.
    std::function<void(const QString& fileName)> m_showInFolder;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void RegisterCommands();
    void CreateControls();
    void RecalcLayout();
    void OnSliderMoved(int value);
    void OnTabChanged();
    void OnOpenWithPlayer();
    void ToggleTabPopup();
    void PaintOutline(QPainter& painter);
    void ShowPosition(LONGLONG position);

    PlayClock* m_pClock;
    SteadyPlayClock m_steadyClock;
    qint64 m_lastDecodeMs = 0;
    int m_nDecodes = 0;
    QBasicTimer m_previewTimer;
    QPointer<QObject> m_pView;
    bool m_created = false;
    bool m_bDestroyed = false;
    bool m_bCaptured = false;

    QSlider* m_Slider = nullptr;
    QProgressBar* m_Progress = nullptr;
    CPictureButton* m_btnWrite = nullptr;
    CPictureButton* m_btnCancel = nullptr;
    CPictureButton* m_btnClose = nullptr;
    CPictureButton* m_btnShowFolder = nullptr;
    CPictureButton* m_btnOpen = nullptr;
    CPictureButton* m_btnParameters = nullptr;
    CTabPopupDlg* m_pTabPopup = nullptr;
    std::vector<CClipExportPage*> m_pages;
    Dialogs m_dialogs;
    QCursor m_moveCursor;

    std::atomic<int> m_bCancel{0};
    std::thread m_hRecord;
    std::unique_ptr<ClipExportThread> m_pExport;
};
