#pragma once
// A floating tool dialog that shows pages under tabs. The owner learns of
// a tab the user changed (WM_TABPOPUP_SELCHANGE, posted only while the
// popup has the keyboard focus); pages selected from code say nothing.

#include <QDialog>
#include <QPointer>

#include <vector>

class QTabWidget;

class CTabPopupDlg : public QDialog
{
    Q_OBJECT
public:
    /// A page is a widget with its load and store of values.
    class Page
    {
    public:
        virtual ~Page() = default;
        /// Shows the values (save false) or takes them (save true); false
        /// when a value cannot be taken.
        virtual bool UpdateData(bool save) = 0;
    };

    CTabPopupDlg();
    ~CTabPopupDlg() override;

    /// Appends \a page (a widget that is also a Page) with its dialog id;
    /// its window title becomes its tab's text. Before Create.
    void AddPage(QWidget* page, int dialogId);
    /// Makes the dialog a tool window of \a owner with the pages' tabs; it
    /// stays hidden until shown.
    bool Create(QWidget* owner);
    /// Shows \a page's tab and makes it current, without telling the owner.
    void SelectPage(QWidget* page);
    QWidget* GetCurrentPage() const { return m_pCurrent; }
    int GetPageCount() const { return int(m_pages.size()); }
    QWidget* GetPage(int i) const { return m_pages[size_t(i)].page; }
    int GetDialogId(const QWidget* page) const;
    QTabWidget* GetTabWidget() const { return m_tabs; }
    /// UpdateData(save) of every page in order until one fails.
    bool UpdateAll(bool save);

protected:
    void accept() override;
    void showEvent(QShowEvent* event) override;

private:
    void OnTabChanged(int index);
    bool HasFocusInside() const;

    struct Item {
        QWidget* page;
        int dialogId;
    };
    std::vector<Item> m_pages;
    QPointer<QWidget> m_pOwner;
    QWidget* m_pCurrent = nullptr;
    QTabWidget* m_tabs = nullptr;
    bool m_selecting = false;
};
