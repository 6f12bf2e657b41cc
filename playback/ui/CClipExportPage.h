#pragma once
// A page of the clip export's settings popup. Every change is written into
// the export window at once and its part of the preview repainted; there
// is no Apply step. Controls are named by their dialog control ids.

#include "platform/WinTypes.h"
#include "playback/ui/CTabPopupDlg.h"

#include <QWidget>

#include <functional>

class CClipOverlay;
class CWndVideoClipExport;
class QCheckBox;
class QFormLayout;
class QLineEdit;
class QPushButton;

class CClipExportPage : public QWidget, public CTabPopupDlg::Page
{
public:
    /// The page of that index (ClipExportModel::Page), titled by its tab
    /// text.
    static CClipExportPage* Make(CWndVideoClipExport* wnd, int page);

    CClipExportPage(CWndVideoClipExport* wnd, int page, int dialogId);
    int GetDialogId() const { return m_nDialogId; }
    int GetPageIndex() const { return m_nPage; }

    /// Shows the values (save false); takes every edit's value (save true).
    bool UpdateData(bool save) override;

protected:
    /// Puts the values into the controls.
    virtual void LoadValues();
    /// Takes the edits' values, as their losing the focus does.
    virtual void StoreValues() {}

    CClipOverlay* Overlay() const;
    /// Repaints the preview.
    void Invalidate();
    QCheckBox* AddShowBox(int id, UINT textId);
    QPushButton* AddColourButton(int id, UINT textId, bool background);
    /// \a after runs once a font was chosen (it is applied already).
    QPushButton* AddFontButton(int id, std::function<void()> after = {});
    QLineEdit* AddEdit(int id, UINT labelId, std::function<void()> onDone);
    /// The show box, the colour and background buttons and the font button
    /// of the page's overlay; the box is set from the overlay on opening.
    void AddOverlayControls(int showId, UINT showText, int colourId, int backId, int fontId,
                            std::function<void()> afterFont = {});
    QPushButton* AddButton(int id, UINT textId, std::function<void()> onClick);
    static QString IdName(int id) { return QString::number(id); }

    CWndVideoClipExport* m_pWnd;
    QFormLayout* m_form;

private:
    QCheckBox* m_show = nullptr;
    const int m_nPage;
    const int m_nDialogId;
};

/// The integer typed, 0 for none; the number typed ("," taken as "."),
/// NaN for none.
int TypedInt(const QLineEdit* edit);
double TypedNumber(const QString& text);
