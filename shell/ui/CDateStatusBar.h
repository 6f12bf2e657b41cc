#pragma once
// The main window's status bar: one label pane per indicator id, and an
// in-place time editor that a double click opens over the date pane. The
// editor hides when it loses the focus and follows its pane while open;
// the active view gives it its time when it takes the focus and listens to
// its changes. An idle message comes back to the message pane whenever a
// menu prompt leaves it.

#include "platform/WinTypes.h"

#include <QStatusBar>

#include <functional>
#include <vector>

class QLabel;
class QTimeEdit;

class CDateStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    /// The date pane and the editor's control id.
    static constexpr UINT ID_INDICATOR_DATE = 2460;

    explicit CDateStatusBar(QWidget* parent = nullptr);

    /// Replaces the panes by one label per id, left to right; \a make may
    /// give a pane of its own kind for an id (null: a plain label).
    void SetIndicators(const std::vector<UINT>& ids, const std::function<QLabel*(UINT id)>& make = {});
    QLabel* GetPane(UINT id) const;
    void SetPaneText(UINT id, const QString& text);
    /// The width of a CStatusPane pane, which the bar lays out anew.
    void SetPaneWidth(UINT id, int width);
    /// The pane's rectangle in the bar; empty for an unknown id.
    QRect GetItemRect(UINT id) const;

    /// Shown in the message pane whenever no other message is (empty:
    /// none), so that a state the user must know about stays in view.
    void SetIdleMessage(const QString& text);

    QTimeEdit* GetTimeEditor() const { return m_wndTime; }
    /// Opens the editor over the date pane and gives it the focus.
    void BeginTimeEdit();

Q_SIGNALS:
    /// The editor took the focus: it is to show the active view's time.
    void timeEditFocused();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceEditor();

    std::vector<std::pair<UINT, QLabel*>> m_panes;
    QTimeEdit* m_wndTime;
    QString m_strIdle;
};
