/*
 * Edits the shortcut tables in place while keeping a copy of their key texts to go back to. The
 * constructor fills m_backup, then selects the first table, which makes ShowTable list its
 * commands. Each row carries its entry's index in the table, and OnChange and OnRemove find their
 * entry through it before SetCurrentKey writes the new text. An edit reaches the table at once,
 * but the accelerators and the stored settings only in OnApply, which also renews the copy;
 * OnCancel writes the copy back.
 */
#include "shell/ui/CDlgCustomKeys.h"

#include "core/keys/ShortcutTables.h"
#include "core/strings/StringTable.h"
#include "core/ui/CListColumns.h"
#include "core/ui/WindowPlacement.h"
#include "shell/ShellStrings.h"
#include "shell/ui/CMainFrame.h"
#include "shell/ui/CShortcutKeyDlg.h"
#include "shell/ui/CVmApp.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace {

const QString kKeysList = QStringLiteral("KeysList");

} // namespace

std::vector<CDlgCustomKeys::Table> CDlgCustomKeys::ProgramTables()
{
    const CVmApp* app = CVmApp::Instance();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    // Without a main frame the first table has a null accelerator pointer: OnApply then builds
    // nothing for it but still saves its keys.
    return {{&g_MainShortcuts, frame ? &frame->GetAccelTable() : nullptr}, {&g_ViewShortcuts, &g_hViewAccel}};
}

CDlgCustomKeys::CDlgCustomKeys(std::vector<Table> tables, QWidget* parent)
    : QWidget(parent), m_tableList(std::move(tables)), m_tables(new QListWidget(this)), m_keys(new QTreeWidget(this))
{
    setObjectName(QString::number(IDD));
    setWindowTitle(LoadStr(IDS_HOT_KEYS));
    m_tables->setObjectName(QString::number(IDC_TABLES));
    m_keys->setObjectName(QString::number(IDC_KEYS));
    m_keys->setRootIsDecorated(false);
    m_keys->setAllColumnsShowFocus(true);
    m_keys->setHeaderLabels({LoadStr(IDS_KEYS_COMMAND), LoadStr(IDS_KEYS_KEY)});
    auto* change = new QPushButton(LoadStr(IDS_KEYS_CHANGE), this);
    change->setObjectName(QString::number(IDC_CHANGE));
    auto* remove = new QPushButton(LoadStr(IDS_KEYS_REMOVE), this);
    remove->setObjectName(QString::number(IDC_REMOVE));

    auto* grid = new QGridLayout(this);
    grid->addWidget(m_tables, 0, 0, 3, 1);
    grid->addWidget(m_keys, 0, 1, 3, 1);
    grid->addWidget(change, 0, 2);
    grid->addWidget(remove, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);

    // The text is written only after the dialog is accepted, so a cancelled prompt leaves the
    // caller's key as it was.
    m_prompt = [this](QString& text) {
        CShortcutKeyDlg dialog(this);
        dialog.SetText(text);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        text = dialog.GetText();
        return true;
    };

    QStringList commands;
    for (const Table& t : m_tableList) {
        // The backup also takes entries whose command is 0, so that its index i stays the table's
        // index i; only the names measured for the column width leave them out.
        std::vector<QString>& texts = m_backup.emplace_back();
        for (int i = 0; i < t.table->GetCount(); ++i) {
            texts.push_back(t.table->GetText(i));
            if (t.table->GetCommand(i) != 0)
                commands << t.table->GetName(i);
        }
        m_tables->addItem(t.table->GetWindowName());
    }
    // Every table's commands open whole, whichever table shows first.
    RestoreListColumns(m_keys, kKeysList, {ReadableColumnWidth(m_keys, 0, commands, false)});

    connect(m_tables, &QListWidget::currentRowChanged, this, &CDlgCustomKeys::ShowTable);
    connect(m_keys, &QTreeWidget::itemDoubleClicked, this, &CDlgCustomKeys::OnChange);
    connect(change, &QPushButton::clicked, this, &CDlgCustomKeys::OnChange);
    connect(remove, &QPushButton::clicked, this, &CDlgCustomKeys::OnRemove);
    // Comes after the connections, because the row change from none to 0 is what fills the key
    // list for the first time.
    m_tables->setCurrentRow(0);
}

CDlgCustomKeys::~CDlgCustomKeys()
{
    SaveListColumns(m_keys, kKeysList);
}

void CDlgCustomKeys::ShowTable(int index)
{
    m_keys->clear();
    if (index < 0 || index >= int(m_tableList.size()))
        return;
    const CShortcutTable& table = *m_tableList[size_t(index)].table;
    std::vector<int> entries;
    for (int i = 0; i < table.GetCount(); ++i)
        if (table.GetCommand(i) != 0)
            entries.push_back(i);
    // Sorts indices and leaves the table itself in its own order; commands with equal names keep
    // their table order.
    std::stable_sort(entries.begin(), entries.end(), [&table](int a, int b) {
        return table.GetName(a).compare(table.GetName(b), Qt::CaseSensitive) < 0;
    });
    for (int i : entries) {
        auto* item = new QTreeWidgetItem(m_keys, {table.GetName(i), table.GetText(i)});
        // The row number no longer tells the entry after sorting: with "Zoom" at 0 and "Open" at
        // 1, the top row is "Open" and must hold 1.
        item->setData(0, Qt::UserRole, i);
    }
}

CShortcutTable* CDlgCustomKeys::CurrentTable() const
{
    const int row = m_tables->currentRow();
    return row >= 0 && row < int(m_tableList.size()) ? m_tableList[size_t(row)].table : nullptr;
}

int CDlgCustomKeys::CurrentEntry() const
{
    const QTreeWidgetItem* item = m_keys->currentItem();
    return item && CurrentTable() ? item->data(0, Qt::UserRole).toInt() : -1;
}

void CDlgCustomKeys::SetCurrentKey(const QString& text)
{
    // Callers first check that CurrentEntry() is not negative, which guarantees both a table and a
    // current row here.
    CurrentTable()->SetText(CurrentEntry(), text);
    m_keys->currentItem()->setText(1, text);
    Q_EMIT changed();
}

void CDlgCustomKeys::OnChange()
{
    const int entry = CurrentEntry();
    if (entry < 0)
        return;
    QString text = CurrentTable()->GetText(entry);
    if (m_prompt && m_prompt(text))
        SetCurrentKey(text);
}

void CDlgCustomKeys::OnRemove()
{
    if (CurrentEntry() >= 0)
        SetCurrentKey(QString());
}

bool CDlgCustomKeys::OnApply()
{
    for (const Table& t : m_tableList)
        if (t.accelerators)
            t.table->BuildAccelTable(*t.accelerators);
    for (const Table& t : m_tableList)
        t.table->SaveToRegistry();
    // What is applied is what Cancel goes back to.
    for (size_t k = 0; k < m_tableList.size(); ++k)
        for (int i = 0; i < m_tableList[k].table->GetCount(); ++i)
            m_backup[k][size_t(i)] = m_tableList[k].table->GetText(i);
    return true;
}

void CDlgCustomKeys::OnCancel()
{
    // The accelerators need no rebuilding, since edits reach them only through OnApply.
    for (size_t k = 0; k < m_tableList.size(); ++k)
        for (int i = 0; i < m_tableList[k].table->GetCount(); ++i)
            m_tableList[k].table->SetText(i, m_backup[k][size_t(i)]);
    // The rows hold their own copies of the key texts, so the list is filled again to show the
    // restored ones.
    ShowTable(m_tables->currentRow());
}
