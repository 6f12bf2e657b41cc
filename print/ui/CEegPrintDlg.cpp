/*
 * Offers the range kinds as radio buttons and reports the one chosen. The loop index is at once
 * the kind, the label's place and the index into kControlIds, so their orders must agree: kind 2
 * becomes control1105, kind 3 control1104.
 */
#include "print/ui/CEegPrintDlg.h"

#include "core/strings/StringTable.h"
#include "print/PrintRangeChoice.h"
#include "print/PrintStrings.h"

#include <QRadioButton>
#include <QVBoxLayout>

CEegPrintDlg::CEegPrintDlg(int kind, bool selection, bool analysis, QWidget* parent)
    : QWidget(parent), m_nRangeKind(kind)
{
    setWindowTitle(LoadStr(IDS_PRINT_RANGE_TAB));
    auto* layout = new QVBoxLayout(this);
    const UINT texts[4] = {IDS_PRINT_WHOLE, IDS_PRINT_SELECTION, IDS_PRINT_CURRENT_PAGE, IDS_PRINT_ANALYSIS};
    for (int k = 0; k < 4; ++k) {
        auto* button = new QRadioButton(LoadStr(texts[k]), this);
        button->setObjectName(QStringLiteral("control%1").arg(kControlIds[size_t(k)]));
        button->setEnabled(IsRangeKindAvailable(k, selection, analysis));
        button->setChecked(k == kind);
        connect(button, &QRadioButton::clicked, this, [this] { OnClicked(); });
        layout->addWidget(button);
        m_buttons[size_t(k)] = button;
    }
    layout->addStretch(1);
}

void CEegPrintDlg::OnClicked()
{
    // The handler is not told which button was clicked, so it looks for the checked one; the kind
    // is stored before the callback runs.
    for (int k = 0; k < 4; ++k)
        if (m_buttons[size_t(k)]->isChecked())
            m_nRangeKind = k;
    StoreRangeKind(m_nRangeKind);
    if (onKindChanged)
        onKindChanged(m_nRangeKind);
}
