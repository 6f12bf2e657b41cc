#pragma once
// The montage editor's list (control 1045): rows chosen as in a report list,
// dragged to a new place with a drop marker and scrolling at the edges, a
// 50-pixel wheel step, the keys Enter, Delete, Insert and F2 while rows are
// chosen, and a popup menu. What the user asks for leaves as commands.

#include "platform/WinTypes.h"

#include <QTableView>
#include <QTimer>

#include <vector>

class CMontageList : public QTableView
{
    Q_OBJECT
public:
    static constexpr int IDC_LIST = 1045;
    // Commands of the keys and the popup menu.
    static constexpr int ID_PROPERTIES = 31003;
    static constexpr int ID_ADD_NEW = 31004;
    static constexpr int ID_DELETE = 31006;
    static constexpr int ID_RENAME = 1004;

    static constexpr int kWheelStep = 50;      // pixels
    static constexpr int kScrollPeriodMs = 25; // while a drag is held above or below

    explicit CMontageList(QWidget* parent);

    /// The chosen rows, in ascending order.
    std::vector<int> SelectedRows() const;
    /// Chooses \a row alone and makes it current.
    void SelectOnly(int row);
    /// Chooses rows first .. last, the last current.
    void SelectRange(int first, int last);

    /// Where dragged rows would go for a point of the viewport: the row
    /// under it, the row count below the last row, -1 outside.
    int DropIndexAt(QPoint viewportPoint) const;
    bool IsDragging() const { return m_dragging; }
    /// The drop marker's row while one shows, else -1.
    int GetDropIndex() const { return m_dropIndex; }
    bool IsScrollTimerActive() const { return m_scrollTimer.isActive(); }

Q_SIGNALS:
    void command(int id);
    /// The chosen rows were dropped before \a dropIndex.
    void rowsDropped(int dropIndex);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdateDrop(QPoint viewportPoint);
    void EndDrag();
    void OnScrollTimer();

    QTimer m_scrollTimer;
    bool m_dragging = false;
    bool m_dragCandidate = false;
    // A press on a chosen row waits for its release: a drag keeps the
    // choice, a plain click chooses that row alone.
    bool m_clickDeferred = false;
    QPoint m_pressPos;
    QPoint m_lastPos; // viewport
    int m_dropIndex = -1;
};
