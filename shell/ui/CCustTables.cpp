/*
 * Edits four lists of scale values as text, with one table that ties each list to its stored
 * value, default, control and label. OnInitDialog reads the lists into the working texts and keeps
 * a second copy as the reference for IsChanged. Leaving an edit sends the texts through reading,
 * tidying and showing again; OnApply does the same for text typed last, then writes the lists and
 * asks the application to reload them.
 */
#include "shell/ui/CCustTables.h"

#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "shell/CAppSettings.h"
#include "shell/SettingsText.h"
#include "shell/ui/SaveTablesFftStrings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The position here is the index into m_strText, m_strOpening and m_edits, the row in the grid and
// the argument of GetText, so a moved entry moves in all of them. kLists has to match the number
// of entries.
const std::array<CCustTables::List, CCustTables::kLists> CCustTables::kListInfo = {{
    {"y_scale_tab", ScaleList::Sensitivity, IDC_SENSITIVITY, IDS_TABLES_SENSITIVITY},
    {"x_scale_tab", ScaleList::PaperSpeed, IDC_SPEED, IDS_TABLES_SPEED},
    {"lp_scale_tab", ScaleList::LowPass, IDC_LOWPASS, IDS_TABLES_LOWPASS},
    {"hp_scale_tab", ScaleList::HighPass, IDC_HIGHPASS, IDS_TABLES_HIGHPASS},
}};

CCustTables::CCustTables(Services services, QWidget* parent)
    : CPropertyPage(IDD, LoadStr(IDS_PAGE_TABLES), parent), m_services(std::move(services))
{
    auto* grid = new QGridLayout;
    for (int i = 0; i < kLists; ++i) {
        m_edits[size_t(i)] = Named(new QLineEdit(this), kListInfo[size_t(i)].id);
        grid->addWidget(new QLabel(LoadStr(kListInfo[size_t(i)].label), this), i, 0);
        grid->addWidget(m_edits[size_t(i)], i, 1);
        connect(m_edits[size_t(i)], &QLineEdit::editingFinished, this, &CCustTables::OnEditFinished);
    }
    grid->setColumnStretch(1, 1);
    m_defaults = Named(new QPushButton(LoadStr(IDS_TABLES_DEFAULTS), this), IDC_DEFAULTS);
    connect(m_defaults, &QPushButton::clicked, this, &CCustTables::OnRestoreDefaults);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_defaults);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    layout->addStretch(1);
}

void CCustTables::Normalize(QString& text)
{
    text = SettingsText::NormalizeScaleTable(text);
}

void CCustTables::OnInitDialog()
{
    for (int i = 0; i < kLists; ++i) {
        const List& list = kListInfo[size_t(i)];
        // Both copies start equal. The opening copy is assigned nowhere else, so IsChanged keeps
        // comparing with the texts read here, even after an Apply.
        m_strText[size_t(i)] = m_strOpening[size_t(i)] =
            GetProfileString(kProductSection, QString::fromLatin1(list.value), ScaleListDefault(list.scale));
    }
    UpdateData(false);
}

bool CCustTables::DoDataExchange(const CDataExchange& dx)
{
    for (int i = 0; i < kLists; ++i) {
        if (dx.m_bSaveAndValidate)
            m_strText[size_t(i)] = m_edits[size_t(i)]->text();
        else
            m_edits[size_t(i)]->setText(m_strText[size_t(i)]);
    }
    return true;
}

bool CCustTables::IsChanged() const
{
    // The values count, not their spelling: a default list tidied is the
    // same list.
    for (int i = 0; i < kLists; ++i)
        if (CAppSettings::ParseScaleTable(m_strText[size_t(i)]) != CAppSettings::ParseScaleTable(m_strOpening[size_t(i)]))
            return true;
    return false;
}

void CCustTables::OnEditFinished()
{
    // The order matters: the edits are read first, since showing the members before that would
    // overwrite what was typed. IsChanged comes last because it looks at the members.
    UpdateData(true);
    for (QString& text : m_strText)
        Normalize(text);
    UpdateData(false);
    SetModified(IsChanged());
}

// Replaces the texts of the four lists on the page, typed ones included; the profile keeps its
// values until Apply. If the defaults hold the same values as the opening lists, the page is
// marked unmodified.
void CCustTables::OnRestoreDefaults()
{
    for (int i = 0; i < kLists; ++i)
        m_strText[size_t(i)] = ScaleListDefault(kListInfo[size_t(i)].scale);
    UpdateData(false);
    SetModified(IsChanged());
}

bool CCustTables::OnApply()
{
    // What was typed last is tidied too, though its edit was never left.
    bool typed = false;
    // The edits show the members after each exchange, so a difference means text that has not been
    // taken yet.
    for (int i = 0; i < kLists; ++i)
        typed = typed || m_edits[size_t(i)]->text() != m_strText[size_t(i)];
    if (typed)
        OnEditFinished();
    if (IsChanged()) {
        // The four lists are written before the callback runs, because it reads them back from the
        // settings.
        for (int i = 0; i < kLists; ++i)
            WriteProfileString(kProductSection, QString::fromLatin1(kListInfo[size_t(i)].value), m_strText[size_t(i)]);
        if (m_services.reloadScaleTables)
            m_services.reloadScaleTables();
    }
    return CPropertyPage::OnApply();
}
