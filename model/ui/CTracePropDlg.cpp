/*
 * Lets the user edit the properties of a trace as a copy, so cancelling leaves the original alone.
 * EditTrace turns the trace into a TraceProperties and hands it to EditFields, which puts it in
 * m_props and runs the dialog. OnInitDialog fills the controls from m_props, and accept reads them
 * back, has them checked and stores them there only when nothing is refused. EditFields then
 * copies m_props to its caller, and EditTrace applies it to the trace.
 */
#include "model/ui/CTracePropDlg.h"

#include "core/messages/UserPrompts.h"
#include "core/strings/StringTable.h"
#include "model/CVmTrace.h"
#include "model/ui/ModelDialogStrings.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The electrode lists are sorted as the user reads them: letters before
// case, then exactly.
QStringList SortedChoices(QStringList choices)
{
    // Only exact duplicates go, so names that differ in case both stay: b, a, A come out as A, a,
    // b, the tie between a and A being settled by character code.
    choices.removeDuplicates();
    std::stable_sort(choices.begin(), choices.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return choices;
}

// A name from the list is shown as its entry, any other as typed text.
void ShowName(QComboBox* combo, const QString& name)
{
    // An unlisted name gives index -1, which empties the box, so the typed text has to be set
    // after the index.
    const int index = combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(index);
    if (index < 0)
        combo->setEditText(name);
}

QComboBox* ElectrodeCombo(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    // A typed name stays the box's text; it is not added to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

} // namespace

CTracePropDlg::CTracePropDlg(QWidget* parent)
    : CModelDialog(IDD, IDS_TRACE_PROPERTIES, parent),
      m_first(Named(ElectrodeCombo(this), IDC_FIRST)),
      m_second(Named(ElectrodeCombo(this), IDC_SECOND)),
      m_sensitivity(Named(new QLineEdit(this), IDC_SENSITIVITY)),
      m_highPass(Named(new QLineEdit(this), IDC_HIGH_PASS)),
      m_lowPass(Named(new QLineEdit(this), IDC_LOW_PASS)),
      m_color(Named(new TraceColorCombo(this), IDC_COLOR)),
      m_name(Named(new QLineEdit(this), IDC_NAME))
{
    m_color->SetColors(TraceColors::FromView());

    auto* grid = new QGridLayout;
    const std::pair<UINT, QWidget*> rows[] = {
        {IDS_TRACE_FIRST, m_first},         {IDS_TRACE_SECOND, m_second},
        {IDS_TRACE_NAME, m_name},           {IDS_TRACE_SENSITIVITY, m_sensitivity},
        {IDS_TRACE_HIGH_PASS, m_highPass}, {IDS_TRACE_LOW_PASS, m_lowPass},
        {IDS_TRACE_COLOR, m_color},
    };
    int row = 0;
    for (const auto& [text, control] : rows) {
        auto* label = new QLabel(LoadStr(text), this);
        label->setBuddy(control);
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1);
        ++row;
    }
    grid->setColumnMinimumWidth(1, 160);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(MakeButtonRow());
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool CTracePropDlg::EditTrace(QWidget* parent, const QStringList& choices, CVmTrace& trace)
{
    TraceProperties fields = TracePropertiesOf(trace, choices);
    if (!EditFields(parent, fields))
        return false;
    ApplyTraceProperties(fields, trace);
    return true;
}

bool CTracePropDlg::EditFields(QWidget* parent, TraceProperties& fields)
{
    CTracePropDlg dialog(parent);
    // Set before the dialog runs, because OnInitDialog reads it.
    dialog.m_props = fields;
    if (dialog.DoModal() != IDOK)
        return false;
    fields = dialog.m_props;
    return true;
}

void CTracePropDlg::SetColors(const TraceColors& colors)
{
    m_color->SetColors(colors);
}

void CTracePropDlg::OnInitDialog()
{
    for (QComboBox* combo : {m_first, m_second}) {
        combo->clear();
        combo->addItems(SortedChoices(m_props.choices));
    }
    ShowName(m_first, m_props.first);
    ShowName(m_second, m_props.second);
    m_sensitivity->setText(m_props.sensitivity);
    m_highPass->setText(m_props.highPass);
    m_lowPass->setText(m_props.lowPass);
    m_name->setText(m_props.name);
    // A colour out of range, such as 8, selects nothing, and accept then takes it back as -1
    // unless the user picks one.
    m_color->setCurrentIndex(m_props.color >= 0 && m_props.color < kTraceColorCount ? m_props.color
                                                                                     : -1);
}

void CTracePropDlg::accept()
{
    // Starts from m_props to carry over what no control holds, such as the list of choices.
    TraceProperties entered = m_props;
    entered.first = m_first->currentText();
    entered.second = m_second->currentText();
    entered.sensitivity = m_sensitivity->text();
    entered.highPass = m_highPass->text();
    entered.lowPass = m_lowPass->text();
    entered.name = m_name->text();
    entered.color = m_color->currentIndex();

    int field = -1;
    if (const QString refusal = CheckTraceProperties(entered, &field); !refusal.isEmpty()) {
        AfxMessageBox(refusal, MB_OK | MB_ICONEXCLAMATION);
        // Indexed by the field number that comes with a refusal, which must be 0 to 3, so the
        // order here has to follow CheckTraceProperties. The dialog stays open with the focus on
        // that control.
        QWidget* const fields[] = {m_first, m_second, m_name, m_sensitivity};
        fields[field]->setFocus();
        return;
    }
    m_props = entered;
    CModelDialog::accept();
}
