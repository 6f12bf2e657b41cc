/*
 * Lets the user type or pick the logo's picture file. The edit's textChanged is the one way into
 * SetLogo: OnChoose merely sets the text, and LoadValues blocks the signal so that showing the
 * name does not set the logo again.
 */
#include "playback/ui/CClipLogoPage.h"

#include "core/strings/StringTable.h"
#include "playback/ClipExportStrings.h"
#include "playback/ui/CWndVideoClipExport.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QSignalBlocker>

using namespace ClipExportStrings;

CClipLogoPage::CClipLogoPage(CWndVideoClipExport* wnd) : CClipExportPage(wnd, ClipExportModel::kPageLogo, IDD)
{
    // Nothing is left to do when editing ends, as textChanged has passed on each change already.
    m_file = AddEdit(328, IDS_LOGO_FILE, [] {});
    connect(m_file, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_pWnd->SetLogo(text);
        Invalidate();
    });
    AddButton(3283, IDS_CHOOSE, [this] { OnChoose(); });
}

void CClipLogoPage::LoadValues()
{
    const QSignalBlocker blocker(m_file);
    m_file->setText(m_pWnd->m_strLogoFileName);
}

void CClipLogoPage::OnChoose()
{
    QString name = m_file->text();
    const auto& choose = m_pWnd->GetDialogs().chooseFile;
    bool ok = false;
    if (choose) {
        ok = choose(name, this);
    } else {
        // "Text|patterns||": Qt takes "Text (patterns)".
        const QStringList parts = LoadStr(IDS_IMAGE_FILTER).split(u'|');
        // Qt wants the patterns in brackets and parted by spaces: "Images|*.bmp;*.png||" becomes
        // "Images (*.bmp *.png)".
        const QString filter = parts.size() >= 2 ? parts[0] + QStringLiteral(" (") + QString(parts[1]).replace(u';', u' ') + u')'
                                                 : QString();
        const QString chosen = QFileDialog::getOpenFileName(this, QString(), name, filter);
        ok = !chosen.isEmpty();
        if (ok)
            name = chosen;
    }
    if (ok)
        m_file->setText(name);
}
