/*
 * Turns an ImpedanceSettings into editable controls and back again. The constructor copies each
 * setting into a spin box or check box, lays them out in a grid and wires OK and Cancel to accept
 * and reject; GetSettings builds a new struct from whatever the controls hold at that moment.
 * Nothing is stored here, and GetSettings returns edited values after Cancel too, so the caller
 * has to look at the dialog's result before using them.
 */
#include "acquisition/ui/CImpedanceSetupDlg.h"

#include "acquisition/ui/ImpedanceStrings.h"
#include "core/strings/StringTable.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

namespace {

QSpinBox* MakeNumber(QWidget* parent, int id, int value)
{
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::number(id));
    // The range comes first because a spin box starts with 0 to 99 and clamps: a value of 150 set
    // before this line would end up as 99. A negative setting is shown as 0.
    box->setRange(0, INT_MAX);
    box->setValue(value);
    return box;
}

QCheckBox* MakeCheck(QWidget* parent, int id, UINT text, int value)
{
    auto* box = new QCheckBox(LoadStr(text), parent);
    box->setObjectName(QString::number(id));
    // Any non-zero setting ticks the box, but GetSettings returns 1 for a ticked one, so a 5 comes
    // back as 1.
    box->setChecked(value != 0);
    return box;
}

} // namespace

CImpedanceSetupDlg::CImpedanceSetupDlg(const ImpedanceSettings& settings, QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(LoadStr(IDS_IMPEDANCE_SETUP_TITLE));
    m_yellow = MakeNumber(this, IDC_YELLOW, settings.yellow);
    m_red = MakeNumber(this, IDC_RED, settings.red);
    m_sound = MakeCheck(this, IDC_SOUND, IDS_IMPEDANCE_SOUND, settings.sound);
    m_auto = MakeCheck(this, IDC_AUTO, IDS_IMPEDANCE_AUTO, settings.autoCheck);
    m_interval = MakeNumber(this, IDC_INTERVAL, settings.autoInterval);
    m_duration = MakeNumber(this, IDC_DURATION, settings.autoDuration);

    auto* grid = new QGridLayout;
    const auto row = [&](int r, QWidget* first, QSpinBox* number, UINT unit) {
        grid->addWidget(first, r, 0);
        grid->addWidget(number, r, 1);
        grid->addWidget(new QLabel(LoadStr(unit), this), r, 2);
    };
    row(0, new QLabel(LoadStr(IDS_IMPEDANCE_YELLOW), this), m_yellow, IDS_IMPEDANCE_KOHM);
    row(1, new QLabel(LoadStr(IDS_IMPEDANCE_RED), this), m_red, IDS_IMPEDANCE_KOHM);
    grid->addWidget(m_sound, 2, 0, 1, 3);
    // The check box stands in the label column here, so it shares its row with the interval.
    row(3, m_auto, m_interval, IDS_IMPEDANCE_MINUTES);
    row(4, new QLabel(LoadStr(IDS_IMPEDANCE_DURATION), this), m_duration, IDS_IMPEDANCE_SECONDS);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
}

ImpedanceSettings CImpedanceSetupDlg::GetSettings() const
{
    ImpedanceSettings s;
    s.yellow = m_yellow->value();
    s.red = m_red->value();
    s.sound = m_sound->isChecked() ? 1 : 0;
    s.autoCheck = m_auto->isChecked() ? 1 : 0;
    s.autoInterval = m_interval->value();
    s.autoDuration = m_duration->value();
    return s;
}
