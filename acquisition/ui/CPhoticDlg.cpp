/*
 * Edits a CPhoticProgram held by reference, so the settings object has to outlive the page. The
 * edit, slider and list handlers follow one path: write the setting, show the result again from
 * the settings, and call Save. The constructor builds and connects the controls, then OnInitDialog
 * fills them with the slider signals blocked, so that filling does not count as a user's change.
 * The on/off button stands apart: it works through the hooks and shows the state they report.
 */
#include "acquisition/ui/CPhoticDlg.h"

#include "acquisition/CPhoticProgram.h"
#include "acquisition/PhoticStrings.h"
#include "acquisition/ui/CPhoticProgramDlg.h"
#include "core/strings/ResFormat.h"
#include "core/text/TextFormat.h"
#include "core/text/TextParse.h"
#include "core/ui/ControlNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

// Resources of a static library are registered by name, from outside any namespace.
static void InitPhoticPageResources()
{
    Q_INIT_RESOURCE(pictures);
}

namespace {

constexpr UINT IDS_FREQUENCY = 40301, IDS_ENERGY = 40302, IDS_PROGRAM = 40303;
constexpr UINT IDS_PARAMETERS = 40309, IDS_PHOTIC_BUTTON = 40310, IDS_EDIT_PROGRAMS = 40311;

} // namespace

CPhoticDlg::CPhoticDlg(CPhoticProgram& settings, Hooks hooks, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_hooks(std::move(hooks))
{
    // Has to run before the button's icon is loaded from the :/pictures path below.
    InitPhoticPageResources();
    setObjectName(QString::number(IDD));
    setWindowTitle(LoadStr(IDS_PHOTIC_PAGE_TITLE));
    auto* grid = new QGridLayout(this);

    m_on = Named(new QToolButton(this), IDC_PHOTIC_ON);
    m_on->setCheckable(true);
    m_on->setFixedSize(24, 22);
    // A click takes the focus, so that the edit left hands its value over.
    m_on->setFocusPolicy(Qt::StrongFocus);
    m_on->setIcon(QIcon(QStringLiteral(":/pictures/icons/%1.svg").arg(IDI_PHOTIC)));
    m_on->setToolTip(LoadStr(IDS_PHOTIC_BUTTON));
    grid->addWidget(m_on, 0, 0, Qt::AlignLeft | Qt::AlignTop);

    grid->addWidget(Named(new QLabel(LoadStr(IDS_FREQUENCY), this), IDC_FREQ_LABEL), 1, 0);
    m_freq = Named(new QLineEdit(this), IDC_FREQ);
    grid->addWidget(m_freq, 1, 1);
    m_freqSlider = Named(new QSlider(Qt::Horizontal, this), IDC_FREQ_SLIDER);
    m_freqSlider->setSingleStep(1);
    // The slider counts tenths of a hertz, so a single step is 0.1 Hz and a page step 1 Hz.
    m_freqSlider->setPageStep(10);
    grid->addWidget(m_freqSlider, 2, 0, 1, 2);

    grid->addWidget(Named(new QLabel(LoadStr(IDS_ENERGY), this), IDC_ENERGY_LABEL), 0, 2);
    m_energy = Named(new QLineEdit(this), IDC_ENERGY);
    grid->addWidget(m_energy, 1, 2);
    m_energySlider = Named(new QSlider(Qt::Vertical, this), IDC_ENERGY_SLIDER);
    // The highest energy on top, the lowest at the bottom.
    m_energySlider->setInvertedAppearance(true);
    m_energySlider->setInvertedControls(true);
    m_energySlider->setSingleStep(1);
    m_energySlider->setPageStep(1);
    grid->addWidget(m_energySlider, 2, 2, 5, 1, Qt::AlignHCenter);

    m_program = Named(new QCheckBox(LoadStr(IDS_PROGRAM), this), IDC_PROGRAM);
    grid->addWidget(m_program, 3, 0);
    auto* chooser = new QHBoxLayout;
    m_programs = Named(new QComboBox(this), IDC_PROGRAM_LIST);
    m_programs->setMinimumContentsLength(12);
    auto* edit = Named(new QPushButton(QStringLiteral("..."), this), IDC_EDIT_PROGRAMS);
    edit->setToolTip(LoadStr(IDS_EDIT_PROGRAMS));
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("...")) * 3);
    chooser->addWidget(m_programs, 1);
    chooser->addWidget(edit);
    grid->addLayout(chooser, 3, 1);

    auto* parameters = Named(new QGroupBox(LoadStr(IDS_PARAMETERS), this), IDC_PARAMETERS);
    auto* values = new QGridLayout(parameters);
    // The index i ties together the label id, the label string, the edit id in kProgramEdits and
    // the program value, so all four must keep the same order.
    for (int i = 0; i < CPhoticProgram::kProgramValues; ++i) {
        values->addWidget(Named(new QLabel(LoadStr(IDS_PHOTIC_VALUE_FIRST + UINT(i)), parameters), IDC_START_LABEL + i), i, 0);
        auto* value = Named(new QLineEdit(parameters), kProgramEdits[i]);
        values->addWidget(value, i, 1);
        m_values.append(value);
        connect(value, &QLineEdit::editingFinished, this, [this, value, i] {
            // The text is parsed into the setting and then replaced by the formatted setting, so
            // the edit shows the value that was actually kept.
            m_settings.ProgramValue(i) = CPhoticProgram::ReadProgramValue(i, value->text());
            value->setText(FormatTenths(m_settings.ProgramValue(i), CPhoticProgram::IsFrequencyValue(i)));
            Save();
        });
    }
    grid->addWidget(parameters, 4, 0, 3, 2);
    grid->setRowStretch(7, 1);

    connect(m_on, &QToolButton::clicked, this, &CPhoticDlg::OnPhoticButton);
    // Both values are shown again from the settings after a change to either one, so the texts and
    // sliders agree with what the settings hold after the call.
    connect(m_freq, &QLineEdit::editingFinished, this, [this] {
        m_settings.SetFrequency(CPhoticProgram::ReadTenths(m_freq->text()));
        ShowFrequencyAndEnergy();
        Save();
    });
    // Runs for each position the slider reports, so dragging it saves repeatedly along the way.
    connect(m_freqSlider, &QSlider::valueChanged, this, [this](int position) {
        m_settings.SetFrequency(position);
        ShowFrequencyAndEnergy();
        Save();
    });
    connect(m_energy, &QLineEdit::editingFinished, this, [this] {
        // Text without a readable leading number passes 0 to SetEnergy.
        m_settings.SetEnergy(int(ParseLeadingInteger(m_energy->text()).value_or(0)));
        ShowFrequencyAndEnergy();
        Save();
    });
    connect(m_energySlider, &QSlider::valueChanged, this, [this](int position) {
        // Positions count from 1 and run against the rows: with 5 rows, position 5 is row 0 and
        // position 1 is row 4. The clamp keeps the index from going below 0 or past the last row.
        // ShowFrequencyAndEnergy does the reverse mapping, so the two must change together.
        const int row = std::clamp(m_settings.m_nRows - position, 0, std::max(m_settings.m_nRows - 1, 0));
        m_settings.SetEnergy(m_settings.m_Energies[size_t(row)]);
        ShowFrequencyAndEnergy();
        Save();
    });
    // The clicked signal is not emitted by setChecked, so OnInitDialog can set the box without
    // running this handler. The list's activated signal below likewise leaves out changes made by
    // FillProgramList.
    connect(m_program, &QCheckBox::clicked, this, [this](bool checked) {
        m_settings.Program = checked ? 1 : 0;
        ShowControls();
        Save();
    });
    connect(m_programs, &QComboBox::activated, this, &CPhoticDlg::OnProgramChosen);
    connect(edit, &QPushButton::clicked, this, &CPhoticDlg::OnEditPrograms);
    // Comes last because it looks controls up by id and uses the members set above.
    OnInitDialog();
}

QString CPhoticDlg::FormatTenths(int value, bool frequency)
{
    const QString format = LoadStr(frequency ? IDS_FORMAT_TENTHS_HZ : IDS_FORMAT_TENTHS_S);
    // The value is split into whole units and tenths, so 125 as a frequency becomes 12 and 5,
    // shown as "12.5 Hz". The temporary UTF-8 buffer lives until the call has returned.
    return FormatString(format.toUtf8().constData(), value / 10, value % 10);
}

void CPhoticDlg::OnInitDialog()
{
    const int rows = std::max(m_settings.m_nRows, 1);
    // Needed before the ranges are set: a new slider stands at 0, and a range starting at 1 moves
    // it. Unblocked, that move would store a frequency of 1 and save it over the user's own.
    const QSignalBlocker freqBlocker(m_freqSlider);
    const QSignalBlocker energyBlocker(m_energySlider);
    // The upper end comes from the first row of the table. With no rows both sliders get the range
    // 1 to 1 and cannot be moved.
    m_freqSlider->setRange(1, std::max(m_settings.m_nRows > 0 ? m_settings.m_MaxFrequencies[0] : 1, 1));
    m_energySlider->setRange(1, rows);
    // What is shown is held to the bounds, and kept so.
    for (int i = 0; i < CPhoticProgram::kProgramValues; ++i) {
        // A reference, so the bounded value goes straight into the settings. The Save at the end
        // then stores it, which means that merely building the page can change what is stored.
        int& value = m_settings.ProgramValue(i);
        value = CPhoticProgram::HoldProgramValue(i, value);
    }
    ShowProgramValues();
    m_program->setChecked(m_settings.Program != 0);
    FillProgramList();
    ShowControls();
    ShowFrequencyAndEnergy();
    OnSetActive();
    Save();
}

void CPhoticDlg::FillProgramList()
{
    m_programs->clear();
    // The empty first entry stands for no program and shifts the rest by one: program 2 is entry
    // 3, and a chosen program of -1 selects entry 0. OnProgramChosen subtracts the 1 again.
    m_programs->addItem(QString());
    for (const CPhoticProgram& program : m_settings.Programs())
        m_programs->addItem(program.Title);
    m_programs->setCurrentIndex(m_settings.ChosenProgram() + 1);
}

void CPhoticDlg::ShowControls()
{
    // Reads the check box and not the setting, so the box has to be up to date before the call.
    // The energy controls are in neither group and stay visible both ways. Control's result is
    // used without a null check, so each id listed here needs a control on the page.
    const bool program = m_program->isChecked();
    for (int i = 0; i < CPhoticProgram::kProgramValues; ++i) {
        Control<QWidget>(IDC_START_LABEL + i)->setVisible(program);
        Control<QWidget>(kProgramEdits[i])->setVisible(program);
    }
    for (const int id : {IDC_EDIT_PROGRAMS, IDC_PROGRAM_LIST, IDC_PARAMETERS})
        Control<QWidget>(id)->setVisible(program);
    for (const int id : {IDC_FREQ_LABEL, IDC_FREQ, IDC_FREQ_SLIDER})
        Control<QWidget>(id)->setVisible(!program);
}

void CPhoticDlg::ShowFrequencyAndEnergy()
{
    m_freq->setText(FormatValueUnitRes(m_settings.Freq / 10.0, IDS_UNIT_HZ));
    m_energy->setText(FormatValueUnitRes(m_settings.Energy, IDS_UNIT_MJ));
    // Without the blockers, setValue would run the slider handlers, which write the settings and
    // call this method again.
    const QSignalBlocker freqBlocker(m_freqSlider);
    const QSignalBlocker energyBlocker(m_energySlider);
    m_freqSlider->setValue(m_settings.Freq);
    // If no row has exactly the current energy, the slider keeps its position while the edit still
    // shows the real value.
    for (int row = 0; row < m_settings.m_nRows; ++row)
        if (m_settings.m_Energies[size_t(row)] == m_settings.Energy)
            m_energySlider->setValue(m_settings.m_nRows - row);
}

void CPhoticDlg::ShowProgramValues()
{
    for (int i = 0; i < int(m_values.size()); ++i)
        m_values[i]->setText(FormatTenths(m_settings.ProgramValue(i), CPhoticProgram::IsFrequencyValue(i)));
}

void CPhoticDlg::OnProgramChosen(int entry)
{
    m_settings.ChooseProgram(entry - 1);
    ShowProgramValues();
    Save();
}

void CPhoticDlg::OnEditPrograms()
{
    if (m_hooks.editPrograms) {
        m_hooks.editPrograms(m_settings);
    } else {
        CPhoticProgramDlg editor(m_settings, window());
        editor.exec();
    }
    // The titles stay; the list shows them again all the same.
    FillProgramList();
}

void CPhoticDlg::OnSetActive()
{
    // Without an isOn hook the button shows off.
    m_on->setChecked(m_hooks.isOn && m_hooks.isOn());
}

// The state may have changed elsewhere while the page was hidden, so it is asked for again at each
// showing.
void CPhoticDlg::showEvent(QShowEvent* event)
{
    OnSetActive();
    QWidget::showEvent(event);
}

void CPhoticDlg::OnPhoticButton()
{
    // The focus leaves and comes back, so that every edit has handed its
    // value over before the flashes start.
    if (m_on->hasFocus()) {
        focusNextChild();
        m_on->setFocus();
    }
    if (m_hooks.toggle)
        m_hooks.toggle();
    // A checkable button flips itself on a click, whether or not the toggle took effect; asking
    // for the state again puts it right.
    OnSetActive();
}

void CPhoticDlg::Save()
{
    // The values too: what the page sets is there at the next start.
    m_settings.SaveSettings(true);
}
