/*
 * Builds one edit per electrode when the dialog first opens, from the count, names and cells set
 * by then, and on OK checks the names together before storing them. An electrode's index is also
 * its position in the edits and the names.
 */
#include "model/ui/CElectrodeNamesDlg.h"

#include "core/messages/UserPrompts.h"
#include "model/ElectrodeNamesLayout.h"
#include "model/ui/DialogUnits.h"
#include "model/ui/ModelDialogStrings.h"

#include <QLineEdit>
#include <QPushButton>

CElectrodeNamesDlg::CElectrodeNamesDlg(int count, QWidget* parent)
    : CModelDialog(IDD, IDS_ELECTRODE_NAMES, parent), m_nCount(std::max(count, 0))
{
}

QLineEdit* CElectrodeNamesDlg::GetEdit(int i) const
{
    return i >= 0 && size_t(i) < m_edits.size() ? m_edits[size_t(i)] : nullptr;
}

void CElectrodeNamesDlg::OnInitDialog()
{
    const ElectrodeNamesLayout layout = LayOutElectrodeNames(m_cells, m_nCount);
    const DialogUnits units(font());
    for (int i = 0; i < m_nCount; ++i) {
        const QString name = i < m_names.size() ? m_names[i] : QString();
        auto* edit = Named(new QLineEdit(name, this), IDC_FIRST_NAME + i);
        edit->setGeometry(units.MapDialogRect(layout.edits[size_t(i)]));
        // The name at opening decides, not what is typed later. A disabled edit still hands its
        // text on in accept.
        edit->setEnabled(!(m_bProtectLaRa && (name == QLatin1String("LA") || name == QLatin1String("RA"))));
        m_edits.push_back(edit);
    }
    OkButton()->setGeometry(units.MapDialogRect(layout.ok));
    CancelButton()->setGeometry(units.MapDialogRect(layout.cancel));
    setFixedSize(units.MapDialogSize(layout.client));
}

void CElectrodeNamesDlg::accept()
{
    QStringList names;
    for (const QLineEdit* edit : m_edits)
        names << edit->text();
    const ElectrodeNameRefusal refusal = CheckElectrodeNames(names);
    // A negative index means that nothing was refused. Returning without the base call keeps the
    // dialog open with the typed names.
    if (refusal.index >= 0) {
        AfxMessageBox(refusal.message, MB_OK | MB_ICONEXCLAMATION);
        m_edits[size_t(refusal.index)]->setFocus();
        return;
    }
    m_names = names;
    CModelDialog::accept();
}
