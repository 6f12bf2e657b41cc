#pragma once
// The "Hot keys" page of the settings: the main window's and the EEG view's
// shortcut tables, each command with its key. "Change" (or a double click)
// asks for a new key, "Remove" clears it; two commands may get one key (the
// first of them takes it). Apply rebuilds both accelerator tables and keeps
// the keys in the settings; Cancel puts back the keys the page found.
//
// A page of the settings sheet, which calls OnApply and OnCancel; it also
// stands on its own.

#include "core/keys/CAccelTable.h"
#include "core/keys/CShortcutTable.h"

#include <QWidget>

#include <functional>
#include <vector>

class QListWidget;
class QPushButton;
class QTreeWidget;

class CDlgCustomKeys : public QWidget
{
    Q_OBJECT
public:
    static constexpr int IDD = 135;
    static constexpr int IDC_TABLES = 1194;
    static constexpr int IDC_KEYS = 1193;
    static constexpr int IDC_CHANGE = 1003;
    static constexpr int IDC_REMOVE = 1004;

    struct Table {
        CShortcutTable* table;
        CAccelTable* accelerators;
    };
    // Asks the user for a key, starting from \a text; false: cancelled.
    using KeyPrompt = std::function<bool(QString& text)>;

    // The program's two tables: the main window's (with the main window's
    // accelerators, when it exists) and the EEG view's.
    static std::vector<Table> ProgramTables();

    explicit CDlgCustomKeys(std::vector<Table> tables = ProgramTables(), QWidget* parent = nullptr);
    ~CDlgCustomKeys() override;

    QListWidget* GetTableList() const { return m_tables; }
    QTreeWidget* GetKeyList() const { return m_keys; }
    // Shows table \a index of the list.
    void ShowTable(int index);
    void OnChange();
    void OnRemove();
    bool OnApply();
    void OnCancel();
    // Replaces the key capture dialog (tests).
    void SetKeyPrompt(KeyPrompt prompt) { m_prompt = std::move(prompt); }

Q_SIGNALS:
    // A key changed: the sheet enables Apply.
    void changed();

private:
    // The table shown and its entry of the selected row; null / -1: none.
    CShortcutTable* CurrentTable() const;
    int CurrentEntry() const;
    void SetCurrentKey(const QString& text);

    std::vector<Table> m_tableList;
    std::vector<std::vector<QString>> m_backup;
    QListWidget* m_tables;
    QTreeWidget* m_keys;
    KeyPrompt m_prompt;
};
