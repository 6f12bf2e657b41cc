#pragma once
// The print dialog's own tab: what to print, as four choices (the whole
// encephalogram, the selection, the current page, the spectral analysis),
// the selection and the analysis offered only when there are. A click
// turns the printer to the orientation of the chosen kind's page layout and
// keeps the kind (except the selection) for the next time.

#include <QWidget>

#include <array>
#include <functional>

class QRadioButton;

class CEegPrintDlg : public QWidget
{
public:
    // Control ids of the four choices, by range kind.
    static constexpr std::array<int, 4> kControlIds{1102, 1103, 1105, 1104};

    /// Starts on \a kind (see RestoreRangeKind).
    CEegPrintDlg(int kind, bool selection, bool analysis, QWidget* parent = nullptr);

    int GetRangeKind() const { return m_nRangeKind; }
    QRadioButton* GetButton(int kind) const { return m_buttons[size_t(kind)]; }
    /// Told the kind after each click.
    std::function<void(int kind)> onKindChanged;

private:
    void OnClicked();

    std::array<QRadioButton*, 4> m_buttons{};
    int m_nRangeKind = 0;
};
