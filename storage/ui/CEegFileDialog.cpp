/*
 * Extends Qt's file dialog with a page of three video choices and a checkable list of intervals.
 * Run drives a save: it reuses or makes the dialog, fills the page through SetOptions, shows the
 * dialog and, once a path is chosen, reads the page back through GetOptions. The choice lives in
 * m_nSaveOption and the rows in m_rows; check marks stay in the list widget until GetOptions
 * merges them by position.
 */
#include "storage/ui/CEegFileDialog.h"

#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "core/ui/CQtPrompts.h"
#include "core/ui/WindowPlacement.h"
#include "storage/StorageStrings.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum Column { kName, kTime, kDuration, kColumns };

} // namespace

CEegFileDialog::CEegFileDialog(bool openFileDialog, const QString& defaultExtension,
                               const QString& fileName, const QString& filter, QWidget* parent,
                               bool optionsWanted)
    : QFileDialog(parent, QString(), fileName, FileDialogFilter(filter)), m_bOptions(optionsWanted)
{
    setObjectName(QStringLiteral("CEegFileDialog"));
    setAcceptMode(openFileDialog ? AcceptOpen : AcceptSave);
    setFileMode(openFileDialog ? ExistingFile : AnyFile);
    setDefaultSuffix(defaultExtension);
    // The options page lives in the dialog's own layout.
    setOption(DontUseNativeDialog, optionsWanted);
    setOption(ReadOnly, false);
    if (m_bOptions)
        BuildOptionsPage();
}

// The list is a child widget, destroyed only in the base class destructor, so its column widths
// can still be read here.
CEegFileDialog::~CEegFileDialog()
{
    if (m_bOptions)
        SaveListColumns(m_list, kListSection);
}

void CEegFileDialog::BuildOptionsPage()
{
    auto* page = new QWidget(this);
    page->setObjectName(QString::number(IDD_OPTIONS));
    auto* group = new QButtonGroup(page);
    // Texts, button ids and option values share one order: index 2 gives id 2750 and option 2.
    const UINT texts[] = {IDS_SAVE_ALL_VIDEO, IDS_SAVE_NO_VIDEO, IDS_SAVE_INTERVAL_VIDEO};
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        m_options[i] = new QRadioButton(LoadStr(texts[i]), page);
        m_options[i]->setObjectName(QString::number(IDC_SAVE_ALL_VIDEO + i));
        group->addButton(m_options[i], i);
        layout->addWidget(m_options[i]);
    }
    // idClicked reports user clicks but not setChecked, so code that checks a button must set
    // m_nSaveOption itself, as SetOptions does.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { m_nSaveOption = id; });
    m_label = new QLabel(LoadStr(IDS_SAVE_INTERVALS_LABEL), page);
    m_label->setObjectName(QString::number(IDC_INTERVALS_LABEL));
    layout->addWidget(m_label);
    m_list = new QTreeWidget(page);
    m_list->setObjectName(QString::number(IDC_INTERVALS));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels({QStringLiteral("name"), QStringLiteral("time"),
                             QStringLiteral("duration")});
    m_list->setColumnWidth(kName, 100);
    m_list->setColumnWidth(kTime, 50);
    m_list->setColumnWidth(kDuration, 50);
    // Until the user sized them, the columns keep these widths.
    if (GetProfileInt(kListSection, QStringLiteral("Width0"), -1) >= 0)
        RestoreListColumns(m_list, kListSection);
    layout->addWidget(m_list);
    m_options[m_nSaveOption]->setChecked(true);

    // A grid layout gets the page as a new last row across its whole width: with 4 rows, numbered
    // 0 to 3, it goes into row 4.
    if (auto* grid = qobject_cast<QGridLayout*>(this->layout()))
        grid->addWidget(page, grid->rowCount(), 0, 1, grid->columnCount());
    else if (this->layout())
        this->layout()->addWidget(page);
}

void CEegFileDialog::SetOptions(const SaveFileOptions& options)
{
    // The option indexes m_options below, so a value outside 0 to 2, such as 3 or -1, becomes 0.
    m_nSaveOption = options.option >= 0 && options.option <= 2 ? options.option : 0;
    // Kept even without the page, so that GetOptions can hand the rows back unchanged.
    m_rows = options.rows;
    if (!m_bOptions)
        return;
    m_options[m_nSaveOption]->setChecked(true);
    m_list->clear();
    for (const SaveFileOptions::Row& row : m_rows) {
        auto* item = new QTreeWidgetItem(m_list, {row.name, row.start, row.duration});
        item->setCheckState(kName, row.checked ? Qt::Checked : Qt::Unchecked);
        // The info tip: a name wider than its column is read whole.
        item->setToolTip(kName, row.name);
    }
}

// Item i answers for row i, so the list must stay in the order SetOptions filled it.
SaveFileOptions CEegFileDialog::GetOptions() const
{
    SaveFileOptions options;
    options.option = m_nSaveOption;
    options.rows = m_rows;
    if (m_bOptions) {
        for (int i = 0; i < m_list->topLevelItemCount() && size_t(i) < options.rows.size(); ++i)
            options.rows[size_t(i)].checked = m_list->topLevelItem(i)->checkState(kName) == Qt::Checked;
    }
    return options;
}

QRadioButton* CEegFileDialog::GetOptionButton(int option) const
{
    return option >= 0 && option <= 2 ? m_options[option] : nullptr;
}

QString CEegFileDialog::Run(QWidget* parent, const FileDialogRequest& request, SaveFileOptions& options,
                            QPointer<QFileDialog>& kept)
{
    // The cast gives null both for an empty pointer and for a dialog of another class; the latter
    // is deleted before its place is taken.
    auto* dialog = qobject_cast<CEegFileDialog*>(kept.data());
    if (!dialog) {
        delete kept.data();
        dialog = new CEegFileDialog(false, request.defaultSuffix, QString(), request.filter, nullptr, true);
        kept = dialog;
    }
    dialog->SetOptions(options);
    // The dialog may be destroyed while it is shown. The guarded pointer then turns null, and the
    // raw one must not be touched.
    const QString chosen = ExecKeptSaveDialog(kept, parent, request);
    if (!kept)
        return {};
    // Column widths are saved after a cancel too, but the caller's options change only when a path
    // was chosen.
    SaveListColumns(dialog->m_list, kListSection);
    if (!chosen.isEmpty())
        options = dialog->GetOptions();
    return chosen;
}
