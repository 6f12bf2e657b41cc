#pragma once
// The program's dialog for saving a record: the file dialog, and below it,
// when asked for, the options page with what to do with the record's video
// (all of it, none, or only inside the checked named intervals) and the
// list of the record's intervals with check boxes.

#include "core/messages/UserPrompts.h"

#include <QFileDialog>
#include <QPointer>

class QLabel;
class QRadioButton;
class QTreeWidget;

class CEegFileDialog : public QFileDialog
{
    Q_OBJECT
public:
    enum {
        IDD_OPTIONS = 363,
        IDC_SAVE_ALL_VIDEO = 2748,
        IDC_SAVE_NO_VIDEO = 2749,
        IDC_SAVE_INTERVAL_VIDEO = 2750,
        IDC_INTERVALS = 1193,
        IDC_INTERVALS_LABEL = 1119,
    };
    /// Where the interval list keeps its columns.
    static inline const QString kListSection = QStringLiteral("EegFileSaveList");

    /// An open or save dialog on \a fileName (a path or a name) with
    /// \a filter (the string table's form); \a optionsWanted adds the
    /// options page.
    CEegFileDialog(bool openFileDialog, const QString& defaultExtension, const QString& fileName,
                   const QString& filter, QWidget* parent, bool optionsWanted);
    ~CEegFileDialog() override;

    /// The options page shows \a options: its choice and its rows.
    void SetOptions(const SaveFileOptions& options);
    /// What the page holds now: the choice and the rows' check boxes.
    SaveFileOptions GetOptions() const;
    int GetSaveOption() const { return m_nSaveOption; }
    bool HasOptions() const { return m_bOptions; }

    QRadioButton* GetOptionButton(int option) const;
    QTreeWidget* GetIntervalList() const { return m_list; }

    /// The save dialog with the options page, as the prompt provider shows
    /// it (CQtPrompts::SetSaveOptionsDialog): the chosen path, empty when
    /// cancelled; \a options receives the choice. The dialog is \a kept
    /// for the next save (ExecKeptSaveDialog).
    static QString Run(QWidget* parent, const FileDialogRequest& request, SaveFileOptions& options,
                       QPointer<QFileDialog>& kept);

private:
    void BuildOptionsPage();

    bool m_bOptions = false;
    int m_nSaveOption = 0;
    QRadioButton* m_options[3] = {};
    QTreeWidget* m_list = nullptr;
    QLabel* m_label = nullptr;
    std::vector<SaveFileOptions::Row> m_rows;
};
