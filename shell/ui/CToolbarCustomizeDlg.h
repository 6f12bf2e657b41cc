#pragma once
// Customisation of the view toolbar: the palette's buttons that are not
// shown, and the toolbar's buttons in order. Every change shows at once
// on the toolbar and is kept; Reset brings back the default layout.

#include "platform/WinTypes.h"

#include <QDialog>

#include <vector>

class CMainFrame;
class QListWidget;
class QPushButton;

class CToolbarCustomizeDlg : public QDialog
{
    Q_OBJECT
public:
    CToolbarCustomizeDlg(CMainFrame& frame, QWidget* parent = nullptr);

    QListWidget* GetAvailableList() const { return m_available; }
    QListWidget* GetToolbarList() const { return m_current; }

    /// Inserts the chosen available button before the chosen toolbar
    /// button (at the end when none is chosen).
    void AddSelected();
    void RemoveSelected();
    void MoveSelected(int step);
    void Reset();

private:
    void Fill(int currentRow);
    void Apply(const std::vector<UINT>& ids, int currentRow);
    void UpdateButtons();

    CMainFrame& m_frame;
    QListWidget* m_available;
    QListWidget* m_current;
    QPushButton* m_add;
    QPushButton* m_remove;
    QPushButton* m_up;
    QPushButton* m_down;
};
