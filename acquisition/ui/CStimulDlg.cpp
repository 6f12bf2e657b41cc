/*
 * Joins the photic page and the sound page in one tabbed window and connects them to the services
 * its creator passes in. The constructor builds the pages, picks the tab and shows the window
 * itself. Afterwards a change of tab, or a call to UpdateEnableCheck from outside, reads the
 * stimulators' state again.
 */
#include "acquisition/ui/CStimulDlg.h"

#include "acquisition/PhoticStrings.h"
#include "acquisition/sound/CSoundStim.h"
#include "acquisition/ui/CPhoticDlg.h"
#include "acquisition/ui/CSoundDlg.h"
#include "core/strings/StringTable.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

CStimulDlg::CStimulDlg(int page, Services services, QWidget* owner)
    : QDialog(owner), m_services(std::move(services)), m_tabs(new QTabWidget(this))
{
    // Because closing deletes the window, it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(LoadStr(IDS_STIMULATOR_SETTINGS));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);

    CPhoticDlg::Hooks photic;
    photic.toggle = m_services.togglePhotic;
    photic.isOn = m_services.isPhoticOn;
    photic.editPrograms = m_services.editPrograms;
    // Both stimulator pointers are dereferenced here, so the caller has to set them although they
    // default to null.
    m_photic = new CPhoticDlg(*m_services.photic, std::move(photic), m_tabs);
    m_sound = new CSoundDlg(*m_services.sound, m_services.toggleSound, m_tabs);
    // The order of the tabs must agree with kPhoticPage and kSoundPage, which serve as tab
    // indices.
    m_tabs->addTab(m_photic, m_photic->windowTitle());
    m_tabs->addTab(m_sound, m_sound->windowTitle());
    // Without a default button Enter presses none ("..." would open the
    // program editor).
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] { UpdateEnableCheck(); });

    // Needed here because opening on the photic page, already the current tab, sends no
    // currentChanged. A missing hasPhotic counts as no stimulator.
    m_photic->OnOffButton()->setEnabled(m_services.hasPhotic && m_services.hasPhotic());
    for (const CAccelTable* table : m_services.keys)
        if (table)
            new CAccelActions(this, Qt::WindowShortcut, *table, m_services.route);

    SetActivePage(page);
    show();
}

void CStimulDlg::SetActivePage(int page)
{
    m_tabs->setCurrentIndex(page == kSoundPage ? kSoundPage : kPhoticPage);
}

int CStimulDlg::GetActiveIndex() const
{
    return m_tabs->currentIndex();
}

void CStimulDlg::UpdateEnableCheck()
{
    m_photic->OnOffButton()->setEnabled(m_services.hasPhotic && m_services.hasPhotic());
    if (GetActiveIndex() == kPhoticPage)
        m_photic->OnSetActive();
    else
        m_sound->OnSetActive();
}

void CStimulDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window as its close box does (a dialog would only
    // hide). Enter is the pages' to ignore: the window has no default button.
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QDialog::keyPressEvent(event);
}
