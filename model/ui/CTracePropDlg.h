#pragma once
// The properties of one trace, or the fields common to several: the two
// electrodes (chosen from a list or typed), the name, sensitivity and
// filters as texts, and the colour.

#include "model/TraceProperties.h"
#include "model/ui/CModelDialog.h"
#include "model/ui/TraceColorPreview.h"

class CVmTrace;
class QComboBox;
class QLineEdit;

class CTracePropDlg : public CModelDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 30747;
    static constexpr int IDC_FIRST = 188;
    static constexpr int IDC_SECOND = 189;
    static constexpr int IDC_SENSITIVITY = 1047;
    static constexpr int IDC_HIGH_PASS = 1054;
    static constexpr int IDC_LOW_PASS = 1012;
    static constexpr int IDC_COLOR = 1011;
    static constexpr int IDC_NAME = 166;

    /// The previews take the view's colours.
    explicit CTracePropDlg(QWidget* parent = nullptr);

    /// Edits \a trace with \a choices offered for its electrodes: the
    /// numbers shown as three significant digits (empty for the view's
    /// setting), and on OK taken back with -1 for an empty or unreadable
    /// text. True when the trace was changed.
    static bool EditTrace(QWidget* parent, const QStringList& choices, CVmTrace& trace);
    /// Edits \a fields as they are; true, with what was entered, on OK.
    static bool EditFields(QWidget* parent, TraceProperties& fields);

    void SetColors(const TraceColors& colors);

    // What the dialog shows and, after OK, what was entered. The colour is
    // 0..7, or -1 for none chosen.
    TraceProperties m_props;

    void accept() override;

protected:
    void OnInitDialog() override;

private:
    QComboBox* m_first;
    QComboBox* m_second;
    QLineEdit* m_sensitivity;
    QLineEdit* m_highPass;
    QLineEdit* m_lowPass;
    TraceColorCombo* m_color;
    QLineEdit* m_name;
};
