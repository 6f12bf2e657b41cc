#pragma once
// Asks for one line of text under a caption and a label that the caller
// gives: a pseudo-electrode's electrodes, a channel schema's name.

#include "model/ui/CModelDialog.h"

class QLabel;
class QLineEdit;

class CMontageNameDlg : public CModelDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 331;
    static constexpr int IDC_LABEL = 253;
    static constexpr int IDC_TEXT = 321;

    explicit CMontageNameDlg(QWidget* parent = nullptr);

    QString m_strCaption; // the title; empty gives an empty one
    QString m_strLabel;   // above the edit
    QString m_strText;    // the answer

    void accept() override;

protected:
    void OnInitDialog() override;

private:
    QLabel* m_label;
    QLineEdit* m_text;
};
