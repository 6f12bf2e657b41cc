/*
 * Holds pages under tabs and moves their values in and out. Pages are collected first; Create then
 * builds the tabs and loads the values, each show loads them again, and accept stores them. A
 * widget that is not also a Page still gets a tab but is passed over when values move.
 * OnTabChanged uses m_selecting and the focus to tell the user's change from one made by code.
 */
#include "playback/ui/CTabPopupDlg.h"

#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"

#include <QApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

constexpr int kMargin = 5;

CTabPopupDlg::Page* AsPage(QWidget* w)
{
    return dynamic_cast<CTabPopupDlg::Page*>(w);
}

} // namespace

CTabPopupDlg::CTabPopupDlg() = default;

CTabPopupDlg::~CTabPopupDlg() = default;

void CTabPopupDlg::AddPage(QWidget* page, int dialogId)
{
    if (page)
        m_pages.push_back({page, dialogId});
}

int CTabPopupDlg::GetDialogId(const QWidget* page) const
{
    for (const Item& item : m_pages) {
        if (item.page == page)
            return item.dialogId;
    }
    return 0;
}

bool CTabPopupDlg::Create(QWidget* owner)
{
    m_pOwner = owner;
    // The flags go in with the parent: setParent(owner) alone would embed the dialog in the owner
    // as a child widget.
    setParent(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("88"));
    // A click on a tab takes the focus, as the user's change is told by it.
    m_tabs->tabBar()->setFocusPolicy(Qt::StrongFocus);
    m_tabs->setUsesScrollButtons(false);
    layout->addWidget(m_tabs);
    for (const Item& item : m_pages)
        m_tabs->addTab(item.page, item.page->windowTitle());
    // Connected after the tabs are added: the first addTab changes the current tab and would
    // replace a page selected before Create.
    connect(m_tabs, &QTabWidget::currentChanged, this, &CTabPopupDlg::OnTabChanged);
    SelectPage(m_pCurrent ? m_pCurrent : (m_pages.empty() ? nullptr : m_pages.front().page));
    UpdateAll(false);
    adjustSize();
    return true;
}

void CTabPopupDlg::SelectPage(QWidget* page)
{
    if (!page)
        return;
    m_pCurrent = page;
    if (!m_tabs)
        return;
    const int index = m_tabs->indexOf(page);
    if (index < 0)
        return;
    // currentChanged is emitted inside setCurrentIndex, so the flag is up just while OnTabChanged
    // runs for this call.
    m_selecting = true;
    m_tabs->setCurrentIndex(index);
    m_selecting = false;
}

bool CTabPopupDlg::UpdateAll(bool save)
{
    for (const Item& item : m_pages) {
        if (Page* page = AsPage(item.page); page && !page->UpdateData(save))
            return false;
    }
    return true;
}

void CTabPopupDlg::accept()
{
    // One page that refuses its value keeps the dialog open; pages before it have stored theirs
    // already.
    if (UpdateAll(true))
        QDialog::accept();
}

void CTabPopupDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    UpdateAll(false);
}

bool CTabPopupDlg::HasFocusInside() const
{
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

void CTabPopupDlg::OnTabChanged(int index)
{
    m_pCurrent = m_tabs->widget(index);
    // Posted, so the owner acts after the tab widget has finished its change. The message carries
    // no page; the owner asks GetCurrentPage.
    if (!m_selecting && m_pOwner && HasFocusInside())
        postAppMessage(m_pOwner, WM_TABPOPUP_SELCHANGE, 0, 0);
}
