/*
 * Computes the rectangles of the electrode-names dialog and checks the names typed into it,
 * without touching a widget. The layout first gives each electrode a cell, then measures the grid
 * and turns cells into rectangles, so edits[i] belongs to electrode i.
 */
#include "model/ElectrodeNamesLayout.h"

#include "core/strings/StringTable.h"
#include "model/MontageText.h"

#include <algorithm>

namespace {

constexpr int kColumnStep = 55;
constexpr int kRowStep = 29;
constexpr int kEditWidth = 40;
constexpr int kEditHeight = 14;
constexpr int kCellsPerSpareRow = 7;

} // namespace

ElectrodeNamesLayout LayOutElectrodeNames(const std::vector<CPoint>& given, int count)
{
    const size_t total = size_t(std::max(count, 0));
    // A negative count gives no edits, and cells beyond the count are ignored.
    const size_t placed = std::min(given.size(), total);
    std::vector<CPoint> cells(given.begin(), given.begin() + qsizetype(placed));
    // Electrodes the caller gave no cell fill rows of their own below.
    int firstSpareRow = 0;
    for (const CPoint& c : cells)
        firstSpareRow = std::max(firstSpareRow, c.y + 1);
    // With given cells in rows 0 to 2 the spare rows start at 3: the first seven spare electrodes
    // fill row 3 and the eighth goes to column 0 of row 4.
    for (size_t spare = 0; cells.size() < total; ++spare)
        cells.push_back(CPoint(int(spare % kCellsPerSpareRow),
                               firstSpareRow + int(spare / kCellsPerSpareRow)));

    // Cells stand at their own column and row; only a grid reaching left of
    // or above the origin is shifted, or its edits would lie outside.
    int minCol = 0, minRow = 0, maxCol = 0, maxRow = 0;
    for (const CPoint& c : cells) {
        minCol = std::min(minCol, c.x);
        maxCol = std::max(maxCol, c.x);
        minRow = std::min(minRow, c.y);
        maxRow = std::max(maxRow, c.y);
    }
    const int columns = maxCol - minCol + 1;
    const int rows = maxRow - minRow + 1;

    ElectrodeNamesLayout layout;
    layout.edits.reserve(cells.size());
    for (const CPoint& c : cells) {
        const int x = (c.x - minCol) * kColumnStep + 15;
        const int y = (c.y - minRow) * kRowStep + 14;
        layout.edits.push_back(CRect(x, y, x + kEditWidth, y + kEditHeight));
    }
    // For 3 columns and 2 rows d is 180 and b is 67, so OK spans 58 to 108, Cancel 123 to 173, and
    // the client area is 180 by 88.
    const int d = columns * kColumnStep + 15;
    const int b = rows * kRowStep + 9;
    layout.ok = CRect(d - 122, b, d - 72, b + 14);
    layout.cancel = CRect(d - 57, b, d - 7, b + 14);
    layout.client = CSize(d, rows * kRowStep + 30);
    return layout;
}

ElectrodeNameRefusal CheckElectrodeNames(const QStringList& names)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        if (name.isEmpty())
            return {int(i), LoadStr(IDS_ELECTRODE_NAME_EMPTY)};
        // indexOf finds the first equal name, so the later one of a pair is refused: for Fp1, Cz,
        // Fp1 the index is 2.
        if (names.indexOf(name) < i)
            return {int(i), LoadStr(IDS_ELECTRODE_NAME_DUPLICATE)};
        if (const QString refusal = CheckMontageTextName(name); !refusal.isEmpty())
            return {int(i), refusal};
    }
    return {};
}
