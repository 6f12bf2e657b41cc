#pragma once
// A sheet of property pages: the pages as tabs, OK, Cancel and Apply.
// Ctrl+Tab and Ctrl+PageDown turn to the next page, Ctrl+Shift+Tab and
// Ctrl+PageUp to the one before, wherever the focus is in the sheet: no
// field sees them. A page is initialised when it is first shown; Apply is
// enabled while a page is modified; Apply and OK store the initialised
// pages, and a page that refuses keeps the sheet open on it.

#include <QDialog>

#include <vector>

class CPropertyPage;
class QDialogButtonBox;
class QPushButton;
class QTabWidget;

class CPropertySheet : public QDialog
{
    Q_OBJECT
public:
    explicit CPropertySheet(const QString& caption, QWidget* parent = nullptr);

    /// Adds \a page as the next tab; the sheet owns it.
    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return int(m_pages.size()); }
    CPropertyPage* GetPage(int index) const { return m_pages.at(size_t(index)); }
    CPropertyPage* GetActivePage() const;
    void SetActivePage(int index);
    QTabWidget* GetTabControl() const { return m_tabs; }
    QPushButton* GetApplyButton() const { return m_apply; }

    /// Applies the initialised pages; false when one refused.
    bool OnApply();
    /// The buttons, as a click runs them.
    void OnOK();
    void OnCancel();

protected:
    /// Before the sheet closes with OK (\a ok) or Cancel.
    virtual void OnClosing(bool ok) { (void)ok; }
    void reject() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateApply();
    /// Turns \a step pages on, round from the last to the first; the focus
    /// goes to the new page's first field unless the tabs had it.
    void TurnPage(int step);

    QTabWidget* m_tabs;
    QDialogButtonBox* m_buttons;
    QPushButton* m_apply;
    std::vector<CPropertyPage*> m_pages;
};
