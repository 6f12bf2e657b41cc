// Where the electrode-names dialog puts its edits and buttons, in dialog
// units, and which names its OK refuses.

#include "core/strings/StringTable.h"
#include "model/ElectrodeNamesLayout.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace {

// Cells come row by row, so index i is column i % columns in row i / columns. For 7 by 6, cell 41
// is (6, 5).
std::vector<CPoint> Grid(int columns, int rows)
{
    std::vector<CPoint> cells;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            cells.push_back(CPoint(c, r));
    return cells;
}

// The right and bottom edges of a CRect lie just outside it, so they may equal the client size.
bool Inside(const CRect& r, const CSize& client)
{
    return r.left >= 0 && r.top >= 0 && r.right <= client.cx && r.bottom <= client.cy;
}

} // namespace

TEST(ElectrodeNamesLayout, SevenColumnsBySixRows)
{
    // Columns are 55 units apart and rows 29: the client is 7 x 55 + 15 = 400 wide and 6 x 29 + 30
    // = 204 high. An edit is 40 by 14 and starts at (15 + 55 * column, 14 + 29 * row), which gives
    // (345, 159) for cell (6, 5).
    const ElectrodeNamesLayout layout = LayOutElectrodeNames(Grid(7, 6), 42);
    EXPECT_EQ(layout.client, CSize(400, 204));
    EXPECT_EQ(layout.ok, CRect(278, 183, 328, 197));
    EXPECT_EQ(layout.cancel, CRect(343, 183, 393, 197));
    ASSERT_EQ(layout.edits.size(), 42u);
    EXPECT_EQ(layout.edits[0], CRect(15, 14, 55, 28));
    EXPECT_EQ(layout.edits[41], CRect(345, 159, 385, 173)) << "cell (6, 5)";
}

TEST(ElectrodeNamesLayout, EveryEditStaysInsideTheDialog)
{
    struct Case {
        const char* what;
        std::vector<CPoint> cells;
        int count;
        CSize client;
    };
    // Nine electrodes with one cell leave eight over: seven fill row 1 and one goes to row 2, so
    // the dialog has 7 columns and 3 rows. Without electrodes it keeps the size of one cell.
    const Case cases[] = {
        // A grid that starts further in keeps its columns: the dialog reaches
        // from column 0 to the last one.
        {"grid from column 2", {{2, 0}, {4, 1}}, 2, CSize(5 * 55 + 15, 2 * 29 + 30)},
        {"a cell left of column 0", {{-1, 0}, {1, 0}}, 2, CSize(3 * 55 + 15, 29 + 30)},
        // Electrodes without a cell follow in rows of seven below.
        {"cells missing", {{0, 0}}, 9, CSize(7 * 55 + 15, 3 * 29 + 30)},
        {"no electrode", {}, 0, CSize(55 + 15, 29 + 30)},
    };
    for (const Case& c : cases) {
        const ElectrodeNamesLayout layout = LayOutElectrodeNames(c.cells, c.count);
        EXPECT_EQ(layout.client, c.client) << c.what;
        ASSERT_EQ(layout.edits.size(), size_t(c.count)) << c.what;
        std::set<std::pair<int, int>> corners;
        for (const CRect& edit : layout.edits) {
            EXPECT_TRUE(Inside(edit, layout.client)) << c.what;
            // The insert fails when another edit already has that corner, that is, when two
            // electrodes share a place.
            EXPECT_TRUE(corners.insert({edit.left, edit.top}).second) << c.what << ": overlap";
        }
        EXPECT_TRUE(Inside(layout.cancel, layout.client)) << c.what;
    }
    const ElectrodeNamesLayout spare = LayOutElectrodeNames({{0, 0}}, 9);
    EXPECT_EQ(spare.edits[1], CRect(15, 43, 55, 57)) << "the first without a cell: row 1, column 0";
    EXPECT_EQ(spare.edits[8], CRect(15, 72, 55, 86)) << "the eighth: next row";
}

TEST(ElectrodeNamesLayout, TwoHundredElectrodes)
{
    const ElectrodeNamesLayout layout = LayOutElectrodeNames(Grid(20, 10), 200);
    ASSERT_EQ(layout.edits.size(), 200u);
    EXPECT_EQ(layout.client, CSize(20 * 55 + 15, 10 * 29 + 30));
    // Electrode 199 is in cell (19, 9). Its right edge is at 1100, inside the client width of
    // 1115.
    EXPECT_EQ(layout.edits[199], CRect(19 * 55 + 15, 9 * 29 + 14, 19 * 55 + 55, 9 * 29 + 28));
}

TEST(ElectrodeNamesLayout, RefusedNames)
{
    struct Case {
        QStringList names;
        int index;
        UINT id; // 0: the montage text's refusal
    };
    // The first bad name in the list decides: in the second case the empty name at 1 is reported
    // before the duplicate at 2. A duplicate is reported at its later place.
    const Case cases[] = {
        {{"Fp1", "Fp2", "Cz"}, -1, 0},
        {{"Fp1", "", "Fp1"}, 1, IDS_ELECTRODE_NAME_EMPTY},
        {{"Fp1", "Cz", "Fp1"}, 2, IDS_ELECTRODE_NAME_DUPLICATE},
        {{"Fp1", "fp1"}, -1, 0}, // names compare exactly
        {{"Fp1", "O1,O2"}, 1, 0},
        {{"A\"1"}, 0, 0},
    };
    for (const Case& c : cases) {
        const ElectrodeNameRefusal refusal = CheckElectrodeNames(c.names);
        EXPECT_EQ(refusal.index, c.index) << c.names.join(u'|').toStdString();
        // An index of -1 means that all names are accepted, and then the message must be empty.
        // For id 0 the exact text is left open, but it has to contain the refused name.
        if (c.index < 0)
            EXPECT_TRUE(refusal.message.isEmpty());
        else if (c.id)
            EXPECT_EQ(refusal.message, LoadStr(c.id));
        else
            EXPECT_TRUE(refusal.message.contains(c.names[c.index])) << refusal.message.toStdString();
    }
    EXPECT_EQ(LoadStr(IDS_ELECTRODE_NAME_DUPLICATE), QStringLiteral("Electrode name dublicates!"));
}
