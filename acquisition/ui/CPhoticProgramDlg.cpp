/*
 * Edits the programs held by the settings object in place. A list row is the index into
 * Programs(), and both the edits' handlers and ShowProgram reach the program through Selected().
 * Choosing a row refills the edits. Leaving an edit writes that one value back, shows it as stored
 * and saves at once, so the OK button only closes the window.
 */
#include "acquisition/ui/CPhoticProgramDlg.h"

#include "acquisition/CPhoticProgram.h"
#include "acquisition/PhoticStrings.h"
#include "acquisition/ui/CPhoticDlg.h"
#include "core/strings/StringTable.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

CPhoticProgramDlg::CPhoticProgramDlg(CPhoticProgram& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_list(new QListWidget(this))
{
    setObjectName(QString::number(IDD));
    setWindowTitle(LoadStr(IDS_PHOTIC_PAGE_TITLE));
    auto* grid = new QGridLayout(this);
    m_list->setObjectName(QString::number(IDC_PROGRAM_LIST));
    // Rows follow the order of Programs(), which Selected() relies on; sorting the list would make
    // it pick the wrong program.
    for (const CPhoticProgram& program : m_settings.Programs())
        m_list->addItem(program.Title);
    grid->addWidget(m_list, 0, 0, CPhoticProgram::kProgramValues, 1);
    for (int i = 0; i < CPhoticProgram::kProgramValues; ++i) {
        grid->addWidget(new QLabel(LoadStr(IDS_PHOTIC_VALUE_FIRST + UINT(i)), this), i, 1);
        auto* value = new QLineEdit(this);
        value->setObjectName(QString::number(CPhoticDlg::kProgramEdits[i]));
        grid->addWidget(value, i, 2);
        m_values.append(value);
        // The program is looked up when the handler runs, because the row may have changed since
        // the edit was built.
        connect(value, &QLineEdit::editingFinished, this, [this, value, i] {
            CPhoticProgram* program = Selected();
            if (!program)
                return;
            program->ProgramValue(i) = CPhoticProgram::ReadProgramValue(i, value->text());
            value->setText(CPhoticDlg::FormatTenths(program->ProgramValue(i), CPhoticProgram::IsFrequencyValue(i)));
            m_settings.SaveSettings(true);
        });
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    grid->addWidget(buttons, CPhoticProgram::kProgramValues, 0, 1, 3);
    connect(m_list, &QListWidget::currentRowChanged, this, &CPhoticProgramDlg::ShowProgram);
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    // With no programs there is no row change to react to, so this call is what clears and
    // disables the edits.
    ShowProgram();
}

CPhoticProgram* CPhoticProgramDlg::Selected() const
{
    const int row = m_list->currentRow();
    std::vector<CPhoticProgram>& programs = m_settings.Programs();
    // The pointer goes into the vector, so it must not be kept across a change of the vector's
    // size.
    return row >= 0 && row < int(programs.size()) ? &programs[size_t(row)] : nullptr;
}

void CPhoticProgramDlg::ShowProgram()
{
    const CPhoticProgram* program = Selected();
    for (int i = 0; i < int(m_values.size()); ++i) {
        m_values[i]->setEnabled(program != nullptr);
        m_values[i]->setText(program ? CPhoticDlg::FormatTenths(program->ProgramValue(i),
                                                                CPhoticProgram::IsFrequencyValue(i))
                                     : QString());
    }
}
