#pragma once
// The electrode-names dialog without its widgets: where each electrode's
// edit and the two buttons go, in dialog units, and which typed name the
// dialog refuses.

#include "platform/WinTypes.h"

#include <QString>
#include <QStringList>

#include <vector>

constexpr UINT IDS_ELECTRODE_NAME_EMPTY = 187;     // "Electrode name can not be empty!"
constexpr UINT IDS_ELECTRODE_NAME_DUPLICATE = 188; // "Electrode name dublicates!"

struct ElectrodeNamesLayout {
    std::vector<CRect> edits; // one per electrode, in the electrodes' order
    CRect ok;
    CRect cancel;
    CSize client;
};

/// Lays out \a count edits, electrode i at grid cell cells[i] (x column, y
/// row): 55 units per column and 29 per row, the grid's own columns and rows
/// kept (a grid starts at column 0 and row 0). OK and Cancel sit under the
/// last row at the right. Electrodes without a cell follow in rows of seven
/// below the grid; a cell left of column 0 or above row 0 moves the whole
/// grid so that every edit stays inside the dialog.
ElectrodeNamesLayout LayOutElectrodeNames(const std::vector<CPoint>& cells, int count);

/// What OK refuses: the first name that is empty, repeats an earlier one
/// (exactly), or cannot be carried by the montage text.
struct ElectrodeNameRefusal {
    int index = -1; // -1: every name can be taken
    QString message;
};
ElectrodeNameRefusal CheckElectrodeNames(const QStringList& names);
