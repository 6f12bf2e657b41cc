#include "shell/ui/CPropertySheet.h"

#include "shell/ui/CPropertyPage.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

CPropertySheet::CPropertySheet(const QString& caption, QWidget* parent)
    : QDialog(parent), m_tabs(new QTabWidget(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this)),
      m_apply(m_buttons->button(QDialogButtonBox::Apply))
{
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_buttons);
    m_apply->setEnabled(false);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        // Adding the first tab makes it current; only a page the user sees
        // is initialised.
        if (isVisible() && index >= 0 && index < GetPageCount())
            GetPage(index)->EnsureInitialized();
    });
    connect(m_buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &CPropertySheet::OnOK);
    connect(m_buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &CPropertySheet::OnCancel);
    connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    m_pages.push_back(page);
    connect(page, &CPropertyPage::modifiedChanged, this, &CPropertySheet::UpdateApply);
    m_tabs->addTab(page, page->GetCaption());
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    const int index = m_tabs->currentIndex();
    return index < 0 ? nullptr : GetPage(index);
}

void CPropertySheet::SetActivePage(int index)
{
    m_tabs->setCurrentIndex(index);
    if (CPropertyPage* page = GetActivePage())
        page->EnsureInitialized();
}

bool CPropertySheet::OnApply()
{
    for (size_t i = 0; i < m_pages.size(); ++i) {
        CPropertyPage* page = m_pages[i];
        if (page->IsInitialized() && !page->OnApply()) {
            m_tabs->setCurrentIndex(int(i));
            return false;
        }
    }
    UpdateApply();
    return true;
}

void CPropertySheet::OnOK()
{
    if (!OnApply())
        return;
    OnClosing(true);
    accept();
}

void CPropertySheet::OnCancel()
{
    OnClosing(false);
    for (CPropertyPage* page : m_pages)
        if (page->IsInitialized())
            page->OnCancel();
    QDialog::reject();
}

void CPropertySheet::reject()
{
    // Escape and the close box cancel as the button does.
    OnCancel();
}

namespace {

// The first field of \a page that Tab reaches.
QWidget* FirstPageField(QWidget* page)
{
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
        if (page->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(page))
            return w;
    return nullptr;
}

// The pages a key turns: 1 on, -1 back, 0 for any other key.
int PageStep(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier) {
        switch (key.key()) {
        case Qt::Key_Tab:
        case Qt::Key_PageDown: return 1;
        case Qt::Key_PageUp: return -1;
        default: return 0;
        }
    }
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)
        && (key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Tab))
        return -1;
    return 0;
}

} // namespace

void CPropertySheet::showEvent(QShowEvent* event)
{
    CPropertyPage* page = GetActivePage();
    if (page)
        page->EnsureInitialized();
    QDialog::showEvent(event);
    // The page keys are the sheet's before any field's: a combo box would
    // take Ctrl+PageDown as a choice, and a key shortcut of the program's
    // would take Ctrl+Tab.
    qApp->installEventFilter(this);
    // What the user types first goes to the page the sheet opens on.
    if (QWidget* field = page ? FirstPageField(page) : nullptr)
        field->setFocus(Qt::TabFocusReason);
}

void CPropertySheet::hideEvent(QHideEvent* event)
{
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

bool CPropertySheet::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const int step = PageStep(*static_cast<QKeyEvent*>(event));
        // Only keys of this sheet's window: a dialog a page opens keeps its own.
        if (step != 0 && (widget == this || isAncestorOf(widget))) {
            // Claimed before any shortcut; turned when it arrives as a key.
            event->accept();
            if (type == QEvent::KeyPress)
                TurnPage(step);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CPropertySheet::TurnPage(int step)
{
    const int count = GetPageCount();
    if (count == 0)
        return;
    const QWidget* focus = QApplication::focusWidget();
    const bool onTabs = focus && (focus == m_tabs->tabBar() || focus == m_tabs);
    SetActivePage(((m_tabs->currentIndex() + step) % count + count) % count);
    if (onTabs)
        return;
    if (QWidget* field = FirstPageField(GetActivePage()))
        field->setFocus(Qt::TabFocusReason);
    else
        m_tabs->tabBar()->setFocus(Qt::TabFocusReason);
}

void CPropertySheet::UpdateApply()
{
    bool modified = false;
    for (CPropertyPage* page : m_pages)
        modified = modified || page->IsModified();
    m_apply->setEnabled(modified);
}
