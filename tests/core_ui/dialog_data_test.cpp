/*
 * Moves values between a combo box and a variable through the data attached to each item. Loading
 * selects the first item whose data equals the value, and saving writes the selected item's data
 * back.
 */
#include "core/ui/DialogData.h"

#include <gtest/gtest.h>

#include <QComboBox>

TEST(DialogDataTest, ComboItemDataLoadAndSave)
{
    QComboBox combo;
    combo.addItem(QStringLiteral("A"), 10);
    combo.addItem(QStringLiteral("B"), -1);
    combo.addItem(QStringLiteral("C"), 10); // a second match is never chosen
    combo.addItem(QStringLiteral("D"), 0xFFFFFFFEu);
    const CDataExchange load{false}, save{true};

    struct Case {
        int start;      // selection before loading
        int value;      // value loaded
        int selected;   // selection after loading
    };
    const Case cases[] = {
        {-1, 10, 0},
        {3, -1, 1},
        {1, 10, 0},
        {2, 99, 2}, // no match: the selection stays
        {-1, 99, -1},
    };
    for (const Case& c : cases) {
        combo.setCurrentIndex(c.start);
        // The exchange takes a variable that it can write to, so the const case value is copied
        // first.
        int value = c.value;
        DDX_CBItemData(load, &combo, value);
        EXPECT_EQ(combo.currentIndex(), c.selected) << c.value;
    }

    int saved = 5;
    combo.setCurrentIndex(-1);
    DDX_CBItemData(save, &combo, saved);
    // With nothing selected, saving writes 0 and does not keep the old 5.
    EXPECT_EQ(saved, 0);
    combo.setCurrentIndex(1);
    DDX_CBItemData(save, &combo, saved);
    EXPECT_EQ(saved, -1);

    // The unsigned form sees the same 32 bits.
    UINT bits = 0xFFFFFFFFu;
    combo.setCurrentIndex(0);
    DDX_CBItemData(load, &combo, bits);
    // As 32 bits, 0xFFFFFFFF equals the -1 stored with item B, hence index 1.
    EXPECT_EQ(combo.currentIndex(), 1);
    bits = 0xFFFFFFFEu;
    DDX_CBItemData(load, &combo, bits);
    EXPECT_EQ(combo.currentIndex(), 3);
    DDX_CBItemData(save, &combo, bits);
    EXPECT_EQ(bits, 0xFFFFFFFEu);
}
