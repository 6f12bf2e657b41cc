#pragma once
// The editor of the photic programs: the list of their titles and the five
// values of the one selected. A value is held to its bounds, stored into
// the program and saved as soon as its edit is left. Titles cannot be
// changed, and programs neither added nor removed.

#include "platform/WinTypes.h"

#include <QDialog>

class CPhoticProgram;
class QLineEdit;
class QListWidget;

class CPhoticProgramDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 399;
    static constexpr int IDC_PROGRAM_LIST = 3306;

    /// Edits the program list of the application's \a settings.
    explicit CPhoticProgramDlg(CPhoticProgram& settings, QWidget* parent = nullptr);

    QListWidget* List() const { return m_list; }
    /// The edit of program value \a which (0 Start .. 4 Delay).
    QLineEdit* ValueEdit(int which) const { return m_values.value(which); }

private:
    void ShowProgram();
    CPhoticProgram* Selected() const;

    CPhoticProgram& m_settings;
    QListWidget* m_list;
    QList<QLineEdit*> m_values;
};
