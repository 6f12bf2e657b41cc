#pragma once
// The patient's data of a record: names, birthday (typed, or picked in the
// calendar), sex, handedness, ID and a free summary, with Copy and Paste
// as text through the clipboard. Each edit is taken back when it loses the
// focus, the birthday's parts checked there. The record's start time is
// shown, and can be changed only in the service mode.

#include "model/CFileSummary.h"
#include "model/ui/CModelDialog.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

class CPatientSummaryDlg : public CModelDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 130;
    static constexpr int IDC_FAMILY = 187;
    static constexpr int IDC_FIRST = 188;
    static constexpr int IDC_SECOND = 189;
    static constexpr int IDC_DAY = 1118;
    static constexpr int IDC_YEAR = 1119;
    static constexpr int IDC_MONTH = 1120;
    static constexpr int IDC_MALE = 193;
    static constexpr int IDC_FEMALE = 194;
    static constexpr int IDC_LEFTHANDED = 196;
    static constexpr int IDC_ID = 321;
    static constexpr int IDC_SUMMARY = 1022;
    static constexpr int IDC_RECORD_TIME = 1142;
    static constexpr int IDC_COPY = 1176;
    static constexpr int IDC_PASTE = 1178;
    static constexpr int IDC_CALENDAR = 3226;
    static constexpr int IDC_GENERATE = 3317;

    explicit CPatientSummaryDlg(QWidget* parent = nullptr);

    /// Edits \a summary and, when given, the record's start time as text.
    /// True on OK; the values are changed only then.
    static bool Edit(QWidget* parent, CFileSummary& summary, QString* recordTime);

    /// The copy under edit.
    CFileSummary m_summary;
    /// The record's start, as text; read back at OK.
    QString m_strRecordTime;
    /// False when the record has no start time to show.
    bool m_bHasRecordTime = true;

    void OnCopy();
    void OnPaste();
    void OnCalendar();

    void accept() override;

protected:
    void OnInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// Shows every field of the summary.
    void ShowSummary();
    /// The edits taken back when they lose the focus.
    std::array<QObject*, 8> Edits() const;
    /// Takes one edit back into the summary.
    void TakeBack(QObject* edit);
    void TakeBackAll();
    void ShowBirthday();

    QLineEdit* m_family;
    QLineEdit* m_first;
    QLineEdit* m_second;
    QLineEdit* m_day;
    QLineEdit* m_month;
    QLineEdit* m_year;
    QRadioButton* m_male;
    QRadioButton* m_female;
    QButtonGroup* m_sex;
    QCheckBox* m_leftHanded;
    QLineEdit* m_id;
    QPlainTextEdit* m_text;
    QLineEdit* m_recordTime;
    // The summary as its edit showed it, line ends made LF.
    QString m_shownSummary;
};
