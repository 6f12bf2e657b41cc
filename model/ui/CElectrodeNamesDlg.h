#pragma once
// Renames the electrodes of a device: one edit per electrode, placed on the
// device's electrode grid.

#include "model/ui/CModelDialog.h"

#include <QStringList>

#include <vector>

class QLineEdit;

class CElectrodeNamesDlg : public CModelDialog
{
    Q_OBJECT
public:
    static constexpr UINT IDD = 30745;
    static constexpr int IDC_FIRST_NAME = 4001; // electrode i has 4001 + i

    CElectrodeNamesDlg(int count, QWidget* parent = nullptr);

    /// The edit of electrode \a i, once the dialog has shown; else null.
    QLineEdit* GetEdit(int i) const;

    int m_nCount;
    /// When 1, the names "LA" and "RA" cannot be changed.
    int m_bProtectLaRa = 0;
    /// Filled by the caller; after OK the names entered.
    QStringList m_names;
    /// Per electrode its grid cell (x column, y row).
    std::vector<CPoint> m_cells;

    /// Takes the names, or refuses with a message and the focus on the
    /// first edit that cannot be taken; nothing is stored then.
    void accept() override;

protected:
    void OnInitDialog() override;

private:
    std::vector<QLineEdit*> m_edits;
};
