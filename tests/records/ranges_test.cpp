/*
 * Checks two kinds of range list and how time ranges are stored. ARange joins ranges as AddRange
 * takes them in, so a list built that way is sorted and disjoint, while loading accepts the stored
 * ranges as they are. CSampleRangeList works the other way round: Add keeps its pairs raw, even
 * reversed or overlapping, until a merge or a copy puts them in order. CIntervalArray stores
 * ARange objects through the archive's object numbering, which keeps shared ones shared. The
 * Describe overloads turn a list into text, so that one comparison covers order and bounds.
 */
#include "core/xml/CXmlNode.h"
#include "model/ARange.h"
#include "model/CIntervalArray.h"
#include "model/CSampleRangeList.h"
#include "tests/records/RecordsTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <limits>

using namespace recordstest;

namespace {

// All these times fall on one day and on full minutes, so Describe can print hours and minutes
// alone without two different ranges reading alike.
COleDateTime At(int hour, int minute)
{
    return COleDateTime(2024, 3, 5, hour, minute, 0);
}

// "HH:MM-HH:MM" per range, blank separated.
QString Describe(const ARange& r)
{
    QStringList parts;
    for (qsizetype i = 0; i < r.GetSize(); ++i)
        parts << r.GetAt(i)->m_begin.Format(QStringLiteral("%H:%M")) + u'-'
                     + r.GetAt(i)->m_end.Format(QStringLiteral("%H:%M"));
    return parts.join(u' ');
}

// Prints the pairs exactly as held, so a reversed or empty one shows up as [50,40) or [30,30).
QString Describe(const CSampleRangeList& list)
{
    QStringList parts;
    for (qsizetype i = 0; i < list.GetSize(); ++i)
        parts << QStringLiteral("[%1,%2)").arg(list.GetAt(i).m_nBegin).arg(list.GetAt(i).m_nEnd);
    return parts.join(u' ');
}

// One AddRange call to try on a prepared list. The start ranges go in through AddRange too, so
// they have to be disjoint already, or the list would not begin as written here.
struct AddCase {
    const char* name;
    std::vector<std::array<int, 4>> start; // h1, m1, h2, m2
    std::array<int, 4> added;
    const char* expected;
};

} // namespace

TEST(TimeRanges, AddRangeKeepsTheListSortedAndDisjoint)
{
    // Sharing an end point is enough to join: 10:00-10:05 and 10:05-10:07 become one range. A
    // range that grows can then reach the next one. Adding 10:04-10:11 widens the first to 10:11,
    // which meets 10:10-10:15, and 10:00-10:15 remains. Joining just one neighbour would fail the
    // row that spans three.
    const AddCase cases[] = {
        {"empty range ignored", {{10, 0, 10, 5}}, {11, 0, 11, 0}, "10:00-10:05"},
        {"touching at the end joins", {{10, 0, 10, 5}}, {10, 5, 10, 7}, "10:00-10:07"},
        {"touching at the start joins", {{10, 5, 10, 7}}, {10, 0, 10, 5}, "10:00-10:07"},
        {"earlier range goes first", {{10, 0, 10, 7}}, {9, 0, 9, 30}, "09:00-09:30 10:00-10:07"},
        {"later range is appended", {{10, 0, 10, 7}}, {11, 0, 11, 30}, "10:00-10:07 11:00-11:30"},
        {"between two ranges", {{10, 0, 10, 5}, {10, 10, 10, 15}}, {10, 6, 10, 8},
         "10:00-10:05 10:06-10:08 10:10-10:15"},
        {"widened range absorbs the one it now overlaps", {{10, 0, 10, 5}, {10, 10, 10, 15}},
         {10, 4, 10, 11}, "10:00-10:15"},
        {"widened range absorbs the one it now touches", {{10, 0, 10, 5}, {10, 10, 10, 15}},
         {10, 4, 10, 10}, "10:00-10:15"},
        {"one range spanning three", {{10, 0, 10, 1}, {10, 2, 10, 3}, {10, 4, 10, 5}, {11, 0, 11, 1}},
         {9, 0, 10, 30}, "09:00-10:30 11:00-11:01"},
        {"inside an existing range", {{10, 0, 10, 30}}, {10, 5, 10, 6}, "10:00-10:30"},
    };
    for (const AddCase& c : cases) {
        ARange range;
        for (const auto& r : c.start)
            range.AddRange(At(r[0], r[1]), At(r[2], r[3]));
        range.AddRange(At(c.added[0], c.added[1]), At(c.added[2], c.added[3]));
        EXPECT_EQ(Describe(range), QString::fromLatin1(c.expected)) << c.name;
    }
}

TEST(TimeRanges, BeginEndAndDuration)
{
    ARange range;
    EXPECT_FALSE(range.GetBegin().IsValid()) << "an empty list has no begin";
    EXPECT_FALSE(range.GetEnd().IsValid());
    EXPECT_EQ(range.GetDuration().GetTotalMilliseconds(), 0);

    range.AddRange(At(10, 0), At(10, 5));
    range.AddRange(At(11, 0), At(11, 5));
    EXPECT_EQ(range.GetBegin(), At(10, 0));
    EXPECT_EQ(range.GetEnd(), At(11, 5));
    // The two ranges last five minutes each, together 600,000 ms. The gap between them is not
    // counted, so the duration is not simply end minus begin.
    EXPECT_EQ(range.GetDuration().GetTotalMilliseconds(), 10 * 60 * 1000);

    ARange copy;
    // Gives the target a range of its own, which shows that Copy replaces the content instead of
    // adding to it.
    copy.AddRange(At(1, 0), At(2, 0));
    range.m_strName = QStringLiteral("Sleep");
    copy.Copy(range);
    EXPECT_EQ(Describe(copy), Describe(range));
    EXPECT_EQ(copy.m_strName, QStringLiteral("Sleep"));
    copy.Copy(copy);
    EXPECT_EQ(copy.GetSize(), 2) << "copying onto itself keeps the ranges";
    // Source and target are the same object here. Each range added is already covered, so the list
    // must come out unchanged.
    copy.AddRanges(copy);
    EXPECT_EQ(Describe(copy), Describe(range));
}

TEST(TimeRanges, IntervalsShareTheArchiveNumberingAndMatchTheLayout)
{
    auto* first = new ARange(QStringLiteral("a"));
    first->AddRange(COleDateTime(1.0), COleDateTime(1.5));
    auto* second = new ARange(QStringLiteral("b"));
    CIntervalArray intervals;
    intervals.Add(first);
    intervals.Add(second);
    intervals.Add(first); // shared: stored once, then by reference

    const QByteArray bytes = Store([&](CArchive& ar) { intervals.Serialize(ar); });
    // The leading 3 counts slots, not objects. The first element brings its class record, then the
    // name, the number of ranges and, for each range, a version of 1 and two times. Classes and
    // objects draw on one numbering: the class takes 1, the first object 2 and the second 3. That
    // is why the third slot is nothing but the number 2.
    const QByteArray expected = Bytes()
                                    .w(3)
                                    .raw(vmtest::FromHex("ff ff 01 00 06 00 41 52 61 6e 67 65"))
                                    .str(QStringLiteral("a"))
                                    .w(1)
                                    .dw(1)
                                    .time(COleDateTime(1.0))
                                    .time(COleDateTime(1.5))
                                    .w(0x8001) // known class 1; this object is number 3
                                    .str(QStringLiteral("b"))
                                    .w(0)
                                    .w(2); // the first object again
    EXPECT_EQ(vmtest::ToHex(bytes), vmtest::ToHex(expected));

    CIntervalArray loaded;
    Load(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
    ASSERT_EQ(loaded.GetSize(), 3);
    // The first and last slot hold the same object again, with one reference for each slot. Two
    // separate copies would have equal content, but a change to one would miss the other.
    EXPECT_EQ(loaded[0], loaded[2]);
    EXPECT_EQ(loaded[0]->GetRefCount(), 2);
    EXPECT_EQ(loaded[0]->m_strName, QStringLiteral("a"));
    EXPECT_EQ(loaded[0]->GetRange(0), CTimeRange(COleDateTime(1.0), COleDateTime(1.5)));
    EXPECT_EQ(loaded[1]->m_strName, QStringLiteral("b"));
    EXPECT_EQ(loaded[1]->GetSize(), 0);
}

TEST(TimeRanges, DamagedIntervalsAreRefused)
{
    ARange range;
    range.AddRange(COleDateTime(1.0), COleDateTime(2.0));
    QByteArray bytes = Store([&](CArchive& ar) { range.Serialize(ar); });
    // The empty name takes one byte and the count two, so the four-byte version starts at offset
    // 3. Index 4 is its second byte, which turns the version 1 into 0x0201.
    bytes[2 + 2] = 2; // the range's version word
    CArchiveException e = LoadFailure(bytes, [](CArchive& ar) { ARange().Serialize(ar); });
    EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
    // Here the field holds a file name, where the event classes put a version message.
    EXPECT_EQ(e.m_strFileName, QStringLiteral("record.vmr")) << "names the file";

    // A null element, and an element of another class.
    e = LoadFailure(vmtest::FromHex("01 00 00 00"), [](CArchive& ar) { CIntervalArray().Serialize(ar); });
    // The input is a count of 1 followed by a null reference; an interval array accepts no empty
    // slot.
    EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    // The element's class record names CRefObArray, but an interval array takes ARange elements,
    // so the load fails on the class.
    e = LoadFailure(Bytes().w(1).raw(vmtest::FromHex("ff ff 01 00 0b 00")).raw("CRefObArray").w(0),
                    [](CArchive& ar) { CIntervalArray().Serialize(ar); });
    EXPECT_EQ(e.m_cause, CArchiveException::badClass);

    // A count beyond what the input holds allocates nothing.
    e = LoadFailure(Bytes().str(QString()).w(0xFFFF).dw(0x7FFFFFFF),
                    [](CArchive& ar) { ARange().Serialize(ar); });
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
}

TEST(TimeRanges, LongListsUseTheEscapedCountAndLoadAsStored)
{
    // 65,535 ranges, the first two overlapping: loading keeps them as they are.
    const DWORD count = 65535;
    Bytes stored;
    stored.str(QStringLiteral("long")).w(0xFFFF).dw(count);
    // Range 0 runs from 1.0 to 2.5 and range 1 from 2.0 to 2.5, which AddRange would have joined.
    // The later ones are half a day long with half a day between them.
    for (DWORD i = 0; i < count; ++i)
        stored.dw(1).time(COleDateTime(1.0 + i)).time(COleDateTime(i == 0 ? 2.5 : 1.5 + i));
    ARange range;
    Load(stored, [&](CArchive& ar) { range.Serialize(ar); });
    ASSERT_EQ(range.GetSize(), qsizetype(count));
    EXPECT_EQ(range.GetAt(0)->m_end, COleDateTime(2.5));
    // Equal bytes after storing again prove that loading did not join, drop or move any range.
    EXPECT_EQ(Store([&](CArchive& ar) { range.Serialize(ar); }), stored.bytes());

    ARange shorter;
    shorter.AddRange(COleDateTime(1.0), COleDateTime(2.0));
    // mid(1, 2) steps over the empty name, a single byte, and picks out the count word.
    EXPECT_EQ(Store([&](CArchive& ar) { shorter.Serialize(ar); }).mid(1, 2),
              vmtest::FromHex("01 00"))
        << "a short list keeps its 16-bit count";
}

TEST(TimeRanges, InfoTreeHasOneChildPerRange)
{
    ARange range;
    range.AddRange(At(10, 0), At(10, 5));
    range.AddRange(At(11, 0), At(11, 5));
    CRefPtr<CXmlNode> node(new CXmlNode(QStringLiteral("Selection")));
    range.FillInfoTree(node.get());
    // ASSERT ends the test on a wrong count, because the lines below index into the children.
    ASSERT_EQ(node->m_children.GetSize(), 2);
    const CXmlNode* second = node->m_children[1];
    // Children are named after their index from 0, so the second one is called 1.
    EXPECT_EQ(second->m_strName, QStringLiteral("1"));
    ASSERT_EQ(second->m_attributes.GetSize(), 2);
    EXPECT_EQ(second->m_attributes[0]->m_strName, QStringLiteral("TimeStart"));
    EXPECT_EQ(second->m_attributes[0]->m_strValue, At(11, 0).FormatForUser());
    EXPECT_EQ(second->m_attributes[1]->m_strName, QStringLiteral("TimeEnd"));
}

TEST(SampleRanges, MergingSortsJoinsAndDropsEmptyPairs)
{
    CSampleRangeList list;
    // A reversed pair, two that touch and an empty one. Merging turns 50,40 into [40,50), joins
    // 0-10 with 10-20 to [0,20) and drops 30,30.
    list.Add(50, 40);
    list.Add(0, 10);
    list.Add(10, 20);
    list.Add(30, 30);
    CSampleRangeList merged;
    merged.AssignMerged(list);
    EXPECT_EQ(Describe(merged), QStringLiteral("[0,20) [40,50)"));
    EXPECT_EQ(Describe(list), QStringLiteral("[50,40) [0,10) [10,20) [30,30)")) << "source unchanged";

    // The copy constructor merges, so a copy can hold other pairs than its source. Code that needs
    // the raw pairs has to work on the original.
    const CSampleRangeList copy(list);
    EXPECT_EQ(Describe(copy), QStringLiteral("[0,20) [40,50)")) << "a copy is the merged form";

    // Source and target are one object, so the pairs must not be cleared before they have been
    // read.
    list.AssignMerged(list);
    EXPECT_EQ(Describe(list), QStringLiteral("[0,20) [40,50)")) << "merging a list into itself";

    CSampleRangeList other;
    other.Add(15, 45);
    other.Add(100, 90);
    // [15,45) closes the gap between [0,20) and [40,50), which gives [0,50). The reversed 100,90
    // comes in as [90,100).
    list.Merge(other);
    EXPECT_EQ(Describe(list), QStringLiteral("[0,50) [90,100)"));

    CSampleRangeList overlapping;
    overlapping.Add(0, 10);
    overlapping.Add(5, 15);
    // The stretch from 5 to 10 counts once: 15, not 10 + 10.
    EXPECT_EQ(overlapping.GetLength(), 15);
    EXPECT_EQ(overlapping.GetSize(), 2) << "GetLength leaves the pairs alone";
}

TEST(SampleRanges, SelectionStartEndAndScale)
{
    CSampleRangeList list;
    // With no pair there to extend, SetEnd creates an empty one at 80.
    list.SetEnd(80);
    EXPECT_EQ(Describe(list), QStringLiteral("[80,80)"));
    // The empty pair at 80 does not survive this call; the next SetEnd extends the new pair from
    // 100.
    list.StartRange(100, true);
    list.SetEnd(150);
    EXPECT_EQ(Describe(list), QStringLiteral("[100,150)"));
    list.StartRange(200, false);
    list.StartRange(210, false);
    EXPECT_EQ(Describe(list), QStringLiteral("[100,150) [210,210)"))
        << "a still-empty last pair moves to the new start";
    // The end now lies before the start, 210 to 190. The pair still counts with its length of 20,
    // so the total is 50 + 20 = 70.
    list.SetEnd(190);
    EXPECT_EQ(list.GetLength(), 70);

    CSampleRangeList scaled;
    scaled.Add(3, 7);
    scaled.Add(-3, 5);
    // Halving cuts toward zero: 3.5 becomes 3 and -1.5 becomes -1, where rounding down would give
    // -2.
    scaled.Scale(0.5);
    EXPECT_EQ(Describe(scaled), QStringLiteral("[1,3) [-1,2)"));
    scaled.Scale(1e10);
    EXPECT_EQ(scaled.GetAt(0).m_nEnd, 30'000'000'000) << "record pixels pass the 32-bit range";
    // 3e10 times 1e10 is 3e20, while a 64-bit integer ends near 9.2e18. The bounds must be limited
    // before the conversion, because turning a double that large into an integer is undefined in
    // C++.
    scaled.Scale(1e10);
    EXPECT_EQ(scaled.GetAt(0).m_nEnd, std::numeric_limits<std::int64_t>::max()) << "saturates";
    EXPECT_EQ(scaled.GetAt(1).m_nBegin, std::numeric_limits<std::int64_t>::min());
}
