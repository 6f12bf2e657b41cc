#pragma once
// The frame of one document window inside the main window. It hosts the
// document's view (any widget), opens maximised or not as the user last
// left a child frame, and shows the document's caption, numbered when the
// document has more than one window.

#include <QMdiSubWindow>
#include <QString>

#include <functional>

class CCmdTarget;

class CChildFrame : public QMdiSubWindow
{
    Q_OBJECT
public:
    /// Hosts \a view (the frame owns it).
    explicit CChildFrame(QWidget* view = nullptr, QWidget* parent = nullptr);
    ~CChildFrame() override;

    /// The hosted view.
    QWidget* GetActiveView() const { return widget(); }

    /// Shows the frame maximised when "ChildMaximized" is set (the default),
    /// else normally. Its own size, also the one it is restored to, is three
    /// quarters of its area, taken when the area is on the screen.
    void ActivateFrame();

    /// Where the caption comes from (the document); without one the frame
    /// shows its own title.
    void SetCaptionSource(std::function<QString()> caption);
    void SetFrameTitle(const QString& title);
    /// 0 while the document has this window only, else its window number.
    void SetWindowNumber(int number);
    void OnUpdateFrameTitle();

    /// The document's command target, asked after the view (null: none).
    void SetDocumentTarget(CCmdTarget* target) { m_pDocument = target; }
    CCmdTarget* GetDocumentTarget() const { return m_pDocument; }
    /// Where the document's file path comes from; without one the frame
    /// holds no file.
    void SetPathSource(std::function<QString()> path) { m_path = std::move(path); }
    QString GetDocumentPathName() const { return m_path ? m_path() : QString(); }

    /// Asked before the frame closes; false keeps it open (the document's
    /// question whether to save).
    void SetCloseGuard(std::function<bool()> guard) { m_closeGuard = std::move(guard); }

    /// The profile value that remembers the last choice.
    static bool IsChildMaximizedSet();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnWindowStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);
    void TakeDefaultSize();

    std::function<QString()> m_caption;
    std::function<QString()> m_path;
    std::function<bool()> m_closeGuard;
    CCmdTarget* m_pDocument = nullptr;
    QString m_strTitle;
    int m_nWindow = 0;
    bool m_bSized = false; // has a size of its own to be restored to
    QMetaObject::Connection m_stateConnection;
};
