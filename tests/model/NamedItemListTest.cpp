// The fixed table of 32 names and the named electrode list of the oldest
// hookups.

#include "model/CFixedStringArray.h"
#include "model/CNamedItemList.h"
#include "tests/model/ModelTestUtil.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// Stores 32 strings followed by a marker string and word, loads the table, then reads the marker
// from the same archive. A loader that took one string too few or too many would not leave the
// archive standing at "after".
TEST(FixedStringArray, LoadsExactly32Strings)
{
    const QByteArray bytes = Store([](CArchive& ar) {
        // Slot 5 breaks the n0 to n31 pattern, which gives Find a name that occurs once.
        for (int i = 0; i < 32; ++i)
            ar << (i == 5 ? QStringLiteral("Fp1") : QStringLiteral("n%1").arg(i));
        ar << QStringLiteral("after") << WORD(7);
    });
    CFixedStringArray table;
    Load(bytes, [&](CArchive& ar) {
        EXPECT_EQ(table.LoadStringTable(ar), 32);
        QString next;
        WORD word = 0;
        ar >> next >> word;
        EXPECT_EQ(next, QStringLiteral("after"));
        EXPECT_EQ(word, 7);
    });
    EXPECT_EQ(table.GetSize(), 32);
    EXPECT_EQ(table.GetAt(0), QStringLiteral("n0"));
    EXPECT_EQ(table.GetAt(31), QStringLiteral("n31"));
    EXPECT_EQ(table.Find(QStringLiteral("Fp1")), 5);
    // A missing name gives -1, so it cannot be mistaken for slot 0.
    EXPECT_EQ(table.Find(QStringLiteral("Fp2")), -1);

    // 31 strings are a damaged table.
    const auto [cause, text] = LoadError(bytes.left(31 * 3), [](CArchive& ar) {
        CFixedStringArray t;
        t.LoadStringTable(ar);
    });
    EXPECT_EQ(cause, CArchiveException::endOfFile) << text.toStdString();
}

// Counts its own destructions in a counter the test owns. The counter is held by reference and
// must outlive the list that deletes the electrodes.
struct CountedElectrode : CElectrode {
    explicit CountedElectrode(int& deleted) : m_deleted(deleted) {}
    ~CountedElectrode() override { ++m_deleted; }
    int& m_deleted;
};

TEST(NamedItemList, ClearDeletesElectrodesAndSkipsEmptySlots)
{
    // Declared outside the inner block so it can still be read after the list is gone.
    int deleted = 0;
    {
        CNamedItemList list;
        list.m_strName = QStringLiteral("old hookup");
        list.Add(new CountedElectrode(deleted));
        list.Add(nullptr);
        list.Add(new CountedElectrode(deleted));
        EXPECT_EQ(list.GetSize(), 3);
        EXPECT_EQ(list.GetAt(1), nullptr);
        list.Clear();
        EXPECT_EQ(deleted, 2);
        EXPECT_EQ(list.GetSize(), 0);
        EXPECT_TRUE(list.m_strName.isEmpty());
        // The count stands at 2 here; this electrode is left for the destructor, which brings it
        // to 3.
        list.Add(new CountedElectrode(deleted));
        list.Add(nullptr);
    }
    EXPECT_EQ(deleted, 3); // the destructor clears
}

} // namespace
