/*
 * Checks event records and the two containers built on them: a list kept in time order and a list
 * of current states. Events come from NewEvent, pass through an archive with Store and Load, and
 * are compared as raw bytes, as fields or as joined labels. Where the stored layout matters, the
 * expected bytes are built by hand with Bytes, so a changed layout fails even if a round trip
 * still works. Damaged input goes through LoadFailure, which hands back the exception for its
 * cause and text. DisplayTexts changes the user interface language and has to set it back before
 * it ends.
 */
#include "core/strings/StringTable.h"
#include "core/xml/CXmlNode.h"
#include "model/CEventPtrArr.h"
#include "model/CEventStateList.h"
#include "tests/records/RecordsTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

using namespace recordstest;

namespace {

// Returns an event that has no owner yet, so hand it straight to a list or a CRefPtr, which then
// holds the reference. The default group of -1 makes a plain label that belongs to no state.
CVmEvent* NewEvent(double time, const char* label, int group = -1, int value = -1)
{
    auto* e = new CVmEvent;
    e->m_time = COleDateTime(time);
    e->m_strLabel = QString::fromLatin1(label);
    e->m_nStateGroup = group;
    e->m_nStateValue = value;
    return e;
}

// Joins the labels in list order, so one comparison covers order, number and content. Labels with
// blanks of their own, such as "photic off", run into their neighbours, and the expected text has
// to be written the same way.
QString Labels(const CEventPtrArr& list)
{
    QStringList labels;
    for (qsizetype i = 0; i < list.GetSize(); ++i)
        labels << list[i]->m_strLabel;
    return labels.join(u' ');
}

} // namespace

TEST(Events, InsertSortedPlacesEqualTimesAfterTheOthers)
{
    CEventPtrArr list;
    // The result is the index at which the event ended up. b2 goes behind b1 at 1, a then pushes
    // both up by one, and so b3 lands behind them at 3.
    EXPECT_EQ(list.InsertSorted(NewEvent(2.0, "b1")), 0);
    EXPECT_EQ(list.InsertSorted(NewEvent(2.0, "b2")), 1);
    EXPECT_EQ(list.InsertSorted(NewEvent(1.0, "a")), 0);
    EXPECT_EQ(list.InsertSorted(NewEvent(2.0, "b3")), 3);
    EXPECT_EQ(list.InsertSorted(NewEvent(3.0, "c")), 4);
    // Before the zero date the raw number misleads: -1.75 is 1899-12-29
    // 18:00, later than -1.25 (06:00 that day).
    EXPECT_EQ(list.InsertSorted(NewEvent(-1.25, "early")), 0);
    // A comparison of the raw m_dt numbers would give index 0 here.
    EXPECT_EQ(list.InsertSorted(NewEvent(-1.75, "later")), 1);
    EXPECT_EQ(Labels(list), QStringLiteral("early later a b1 b2 b3 c"));
    // The list holds the one reference to the event, so nothing else has to release what NewEvent
    // returned.
    EXPECT_EQ(list[0]->GetRefCount(), 1);

    list.RemoveAt(0);
    EXPECT_EQ(Labels(list), QStringLiteral("later a b1 b2 b3 c"));
}

// For events at the same instant, the place in the list is all that tells which came first. If a
// save swapped photic off and photic on at 5.0, the state after that moment would read the other
// way round.
TEST(Events, EqualTimesKeepTheirOrderThroughStoreAndLoad)
{
    CEventPtrArr list;
    for (const char* label : {"photic off", "photic on", "eyes closed"})
        list.InsertSorted(NewEvent(5.0, label));
    // These two are inserted last but belong around the three equal ones, so the stored order
    // differs from the order of insertion.
    list.InsertSorted(NewEvent(4.0, "before"));
    list.InsertSorted(NewEvent(6.0, "after"));
    const QByteArray bytes = Store([&](CArchive& ar) { list.Serialize(ar); });

    CEventPtrArr loaded;
    Load(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
    EXPECT_EQ(Labels(loaded), QStringLiteral("before photic off photic on eyes closed after"));
    // And again: repeated saves do not shuffle them.
    CEventPtrArr reloaded;
    Load(Store([&](CArchive& ar) { loaded.Serialize(ar); }),
         [&](CArchive& ar) { reloaded.Serialize(ar); });
    EXPECT_EQ(Labels(reloaded), Labels(loaded));

    // Loading adds to what the list holds.
    CEventPtrArr merged;
    // The event already in the list stays ahead of the loaded ones with its time of 5.0, the same
    // rule InsertSorted follows for equal times.
    merged.InsertSorted(NewEvent(5.0, "present"));
    Load(bytes, [&](CArchive& ar) { merged.Serialize(ar); });
    EXPECT_EQ(Labels(merged),
              QStringLiteral("before present photic off photic on eyes closed after"));
}

TEST(Events, EventLayoutAndDataBlock)
{
    CRefPtr<CVmEvent> e(NewEvent(2.5, "Spike", 3, 1));
    e->m_strComment = QStringLiteral("Photic 10.0Hz");
    e->m_data = QByteArray("\x01\x02\x03", 3);
    e->m_strSpare = QStringLiteral("F5"); // not stored
    const QByteArray bytes = Store([&](CArchive& ar) { e->Serialize(ar); });
    // Version word 11 comes first, then time, label, comment, group 3, value 1 and the block
    // length 3 ahead of the three bytes. Writing this out by hand matters because a reader and a
    // writer that were changed alike would still agree with each other.
    const QByteArray expected = Bytes()
                                    .w(11)
                                    .time(COleDateTime(2.5))
                                    .str(QStringLiteral("Spike"))
                                    .str(QStringLiteral("Photic 10.0Hz"))
                                    .l(3)
                                    .l(1)
                                    .l(3)
                                    .raw(QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(vmtest::ToHex(bytes), vmtest::ToHex(expected));

    CRefPtr<CVmEvent> loaded(new CVmEvent);
    Load(bytes, [&](CArchive& ar) { loaded->Serialize(ar); });
    EXPECT_EQ(loaded->m_time, e->m_time);
    EXPECT_EQ(loaded->m_strLabel, e->m_strLabel);
    EXPECT_EQ(loaded->m_strComment, e->m_strComment);
    EXPECT_EQ(loaded->m_nStateGroup, 3);
    EXPECT_EQ(loaded->m_nStateValue, 1);
    EXPECT_EQ(loaded->m_data, e->m_data);
    EXPECT_TRUE(loaded->m_strSpare.isEmpty());

    // Without a block, the length 0 ends the record.
    e->m_data.clear();
    // Just the three block bytes disappear. The four-byte length stays in the record as 0, so the
    // size drops by 3 and not by 7.
    EXPECT_EQ(Store([&](CArchive& ar) { e->Serialize(ar); }).size(), expected.size() - 3);
}

// Version 10 records hold the time as a whole number of ticks, 400 to the second, instead of a
// date. So 400 loads as 1/86400 of a day, one second, and 400 * 3600 = 1,440,000 as 1/24, one
// hour. A negative count loads as 0.
TEST(Events, OldestLayoutCountsTicks)
{
    struct Case {
        LONG ticks;
        double days;
    };
    const Case cases[] = {{-5, 0.0}, {0, 0.0}, {400, 1.0 / 86400}, {400 * 3600, 1.0 / 24}};
    for (const Case c : cases) {
        // Behind the ticks the fields follow as in version 11: label, comment, group, value and
        // block length, here 0.
        const QByteArray bytes =
            Bytes().w(10).l(c.ticks).str(QStringLiteral("x")).str(QString()).l(-1).l(-1).l(0);
        CRefPtr<CVmEvent> e(new CVmEvent);
        Load(bytes, [&](CArchive& ar) { e->Serialize(ar); });
        EXPECT_DOUBLE_EQ(e->m_time.m_dt, c.days) << c.ticks;
        EXPECT_EQ(e->m_strLabel, QStringLiteral("x"));
    }
}

TEST(Events, DamagedEventsAreRefused)
{
    const auto loadEvent = [](CArchive& ar) { CRefPtr<CVmEvent>(new CVmEvent)->Serialize(ar); };
    // The input ends right after the version word, yet the cause is badSchema and not endOfFile:
    // the version is judged before any field is read.
    CArchiveException e = LoadFailure(Bytes().w(12), loadEvent);
    EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
    // For this error m_strFileName carries a message with the class name, not a path. It is
    // compared letter for letter.
    EXPECT_EQ(e.m_strFileName, QStringLiteral("Version mistmatch CVmEvent"));

    // The list has a version number of its own. 11 is valid for an event but refused for a list,
    // which is stored with 10.
    e = LoadFailure(Bytes().w(11), [](CArchive& ar) { CEventPtrArr().Serialize(ar); });
    EXPECT_EQ(e.m_strFileName, QStringLiteral("Version mistmatch CEventPtrArr"));

    // A complete version 11 record up to the block length, so the cases below append just the part
    // they damage. Bytes(head) works on a copy and leaves head as it is for the next case.
    const Bytes head = Bytes().w(11).time(COleDateTime(1.0)).str(QString()).str(QString()).l(-1).l(-1);
    e = LoadFailure(Bytes(head).l(-1), loadEvent);
    EXPECT_EQ(e.m_cause, CArchiveException::genericException) << "negative data length";
    e = LoadFailure(Bytes(head).l(0x7FFFFFFF).raw("abc"), loadEvent);
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << "data length beyond the input";

    // A list whose second event is cut short keeps the first, and only it.
    CEventPtrArr list;
    list.InsertSorted(NewEvent(1.0, "first"));
    list.InsertSorted(NewEvent(2.0, "second"));
    QByteArray bytes = Store([&](CArchive& ar) { list.Serialize(ar); });
    // Neither event has a block, so the input ends with the second one's four-byte length. Cutting
    // three bytes leaves one of them, and that event fails at its very last field, after its label
    // was read. It must still stay out of the list.
    bytes.chop(3);
    CEventPtrArr loaded;
    e = LoadFailure(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    EXPECT_EQ(Labels(loaded), QStringLiteral("first"));

    e = LoadFailure(Bytes().w(10).w(0xFFFF).dw(0x10000000), [](CArchive& ar) { CEventPtrArr().Serialize(ar); });
    EXPECT_EQ(e.m_cause, CArchiveException::endOfFile) << "a count beyond the input";
}

TEST(Events, SeventyThousandEventsStoreAndLoad)
{
    // More than 65,535, so the count cannot fit the 16-bit word.
    const int count = 70000;
    CEventPtrArr list;
    // The times rise by one second per event, so each event's index equals i. All labels are the
    // same, which leaves the state value to identify an event after loading.
    for (int i = 0; i < count; ++i)
        list.InsertSorted(NewEvent(1.0 + i / 86400.0, "F", -1, i));
    const QByteArray bytes = Store([&](CArchive& ar) { list.Serialize(ar); });
    // Eight bytes in all: the list version 10, the marker 0xFFFF and the count in 32 bits.
    EXPECT_EQ(bytes.left(8), Bytes().w(10).w(0xFFFF).dw(count).bytes()) << "the escaped count";

    CEventPtrArr loaded;
    Load(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
    ASSERT_EQ(loaded.GetSize(), count);
    // Steps of 9999 reach 0, 9999 and so on up to 69,993. The last event, 69,999, is not among
    // them and is checked separately.
    for (int i = 0; i < count; i += 9999)
        EXPECT_EQ(loaded[i]->m_nStateValue, i);
    EXPECT_EQ(loaded[count - 1]->m_nStateValue, count - 1);

    CEventPtrArr few;
    few.InsertSorted(NewEvent(1.0, "x"));
    EXPECT_EQ(Store([&](CArchive& ar) { few.Serialize(ar); }).left(4), vmtest::FromHex("0a 00 01 00"))
        << "a short list keeps its 16-bit count";
}

TEST(Events, CopiesAreDeep)
{
    CRefPtr<CVmEvent> e(NewEvent(1.0, "a", 2, 0));
    e->m_strComment = QStringLiteral("c");
    e->m_data = QByteArray("xyz");
    e->m_strSpare = QStringLiteral("Ctrl+1");
    CRefPtr<CVmEvent> copy(new CVmEvent);
    copy->Copy(*e);
    EXPECT_EQ(copy->m_data, QByteArray("xyz"));
    EXPECT_EQ(copy->m_strComment, QStringLiteral("c"));
    EXPECT_TRUE(copy->m_strSpare.isEmpty()) << "the spare text is not copied";
    // If the target were cleared before the source is read, the block would be lost here.
    copy->Copy(*copy);
    EXPECT_EQ(copy->m_data, QByteArray("xyz")) << "copying onto itself keeps the block";

    CEventPtrArr list;
    list.InsertSorted(e.get());
    CEventPtrArr other;
    other.InsertSorted(NewEvent(9.0, "old"));
    // The old event goes, and the list receives a new object with the content of e, so a later
    // change to e does not show up in the copy.
    other.Copy(list);
    ASSERT_EQ(other.GetSize(), 1);
    EXPECT_NE(other[0], e.get());
    EXPECT_EQ(other[0]->m_strLabel, QStringLiteral("a"));
    other.Copy(other);
    EXPECT_EQ(other.GetSize(), 1) << "copying a list onto itself keeps it";
}

TEST(Events, DisplayTexts)
{
    struct Case {
        int group, value;
        const char* comment;
        const char* text;
    };
    // Group and value select the text; groups without texts, here -1 and 7, fall back to the
    // label. How an unlisted value is treated depends on the group: 3 in group 0 gives an empty
    // text, while 7 in group 1 still gives HV. In group 3 with value 1, the number after the
    // comment's first blank is the frequency, so "Photic 6.0Hz 0.10J" gives 6. A missing,
    // unreadable or zero number gives Photic ON.
    const Case cases[] = {
        {0, 0, "", "Awake"},       {0, 1, "", "Drowsy"},      {0, 2, "", "Sleep"},
        {0, 3, "", ""},            {1, 1, "", "HV"},          {1, 7, "", "HV"},
        {1, -1, "", "HV end"},     {2, 1, "", "EO"},          {2, 0, "", "EC"},
        {3, -1, "x 10", "Photic OFF"}, {3, 1, "x 10.5", "Photo 10.5 Hz"},
        {3, 1, "Photic 6.0Hz 0.10J", "Photo 6 Hz"}, {3, 1, "Photic", "Photic ON"},
        {3, 1, "x 0", "Photic ON"}, {3, 1, "x y", "Photic ON"}, {4, 1, "", "Sound ON"},
        {4, -1, "", "Sound OFF"},  {-1, -1, "", "label"},     {7, 1, "", "label"},
    };
    for (const Case& c : cases) {
        CRefPtr<CVmEvent> e(NewEvent(0, "label", c.group, c.value));
        e->m_strComment = QString::fromLatin1(c.comment);
        EXPECT_EQ(e->GetText(), QString::fromLatin1(c.text)) << c.group << "/" << c.value << " " << c.comment;
    }
    // The texts come from the string table of the current language, which
    // has a text of its own for every state.
    SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    CRefPtr<CVmEvent> closed(NewEvent(0, "", 2, 0));
    EXPECT_EQ(closed->GetText(), QStringLiteral("Глаза закрыты"));
    for (const Case& c : cases) {
        CRefPtr<CVmEvent> e(NewEvent(0, "label", c.group, c.value));
        e->m_strComment = QString::fromLatin1(c.comment);
        // Rows with an empty text have nothing to translate, and a label comes from the event
        // itself, so it reads the same in every language.
        if (*c.text && QLatin1String(c.text) != QLatin1String("label")) {
            EXPECT_NE(e->GetText(), QString::fromLatin1(c.text)) << c.text;
        }
    }
    CRefPtr<CVmEvent> flash(NewEvent(0, "", 3, 1));
    flash->m_strComment = QStringLiteral("x 10.5");
    EXPECT_EQ(flash->GetText(), QStringLiteral("Фото 10.5 Гц"));
    // The language is not tied to any object here, so it must be set back for later English texts.
    // The checks above are EXPECT, which carry on after a failure, so a failed one does not skip
    // this line.
    SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);

    CRefPtr<CVmEvent> photic(NewEvent(0, "", 3, 1));
    CRefPtr<CVmEvent> eyes(NewEvent(0, "", 2, 1));
    EXPECT_FALSE(photic->IsNotStimulus());
    EXPECT_TRUE(eyes->IsNotStimulus());
}

TEST(Events, StateListKeepsTheLastStateOfEachGroup)
{
    const COleDateTime start(2024, 3, 5, 10, 0, 0);
    CEventStateList states;
    CRefPtr<CVmEvent> label(NewEvent(start.m_dt, "note"));
    states.SetState(*label);
    EXPECT_EQ(states.GetSize(), 0) << "plain labels are no state";

    CRefPtr<CVmEvent> eyesClosed(NewEvent(start.m_dt, "", 2, 0));
    CRefPtr<CVmEvent> hv(NewEvent((start + COleDateTimeSpan(0, 0, 1, 0)).m_dt, "", 1, 1));
    states.SetState(*eyesClosed);
    states.SetState(*hv);
    // HV starts one minute after the eyes close, and now is 2:05 after that. The text must
    // therefore count from the event's own time; counted from start it would read 3:05.
    const COleDateTime now = hv->m_time + COleDateTimeSpan(0, 0, 2, 5);
    // A blank follows each state shown, hence the one at the end. HV was set second but is shown
    // first, and EC carries no elapsed time.
    EXPECT_EQ(states.GetStateText(now), QStringLiteral("HV(2:05) EC "));

    CRefPtr<CVmEvent> photic(NewEvent(start.m_dt, "", 3, 1));
    photic->m_strComment = QStringLiteral("Photic 14.0Hz");
    states.SetState(*photic);
    EXPECT_EQ(states.GetPhoticComment(), QStringLiteral("Photic 14.0Hz"));
    EXPECT_EQ(states.GetStateValue(3), 1);
    // Passing the event in again updates the entry of group 3 instead of adding a fourth. The
    // ended state stays in the list with the value -1, so the size is 3 while the text shows two
    // states.
    photic->m_nStateValue = -1;
    states.SetState(*photic);
    EXPECT_EQ(states.GetSize(), 3) << "one entry per group";
    EXPECT_EQ(states.GetStateValue(3), -1);
    EXPECT_EQ(states.GetStateText(now), QStringLiteral("HV(2:05) EC ")) << "an ended state shows nothing";
    // Group 0 was never set and also gives -1, like the ended group 3, so the value alone does not
    // tell the two apart.
    EXPECT_EQ(states.GetStateValue(0), -1);

    // Entries go in the reverse of the order in which they were added: group 3, then group 1. By
    // group number, EC would have gone and HV stayed.
    states.RemoveLast();
    states.RemoveLast();
    EXPECT_EQ(states.GetStateText(now), QStringLiteral("EC "));
    states.RemoveAll();
    // Nothing is left to remove at this point, and the call must cope with that.
    states.RemoveLast();
    EXPECT_EQ(states.GetStateText(now), QString());
    EXPECT_EQ(states.GetPhoticComment(), QString());
}

TEST(Events, InfoTree)
{
    CRefPtr<CVmEvent> e(NewEvent(COleDateTime(2024, 3, 5, 10, 0, 0).m_dt, "Spike", 2, 1));
    e->m_strComment = QStringLiteral("c");
    CRefPtr<CXmlNode> node(new CXmlNode(QStringLiteral("Event")));
    e->FillInfoTree(node.get());
    QStringList pairs;
    for (qsizetype i = 0; i < node->m_attributes.GetSize(); ++i)
        pairs << node->m_attributes[i]->m_strName + u'=' + node->m_attributes[i]->m_strValue;
    // The full list is compared, so the order of the attributes counts and an additional one would
    // fail.
    EXPECT_EQ(pairs, QStringList({QStringLiteral("Label=Spike"),
                                  QStringLiteral("Time=") + e->m_time.FormatForUser(),
                                  QStringLiteral("Comment=c"), QStringLiteral("StateGroup=2"),
                                  QStringLiteral("StateValue=1")}));
}
