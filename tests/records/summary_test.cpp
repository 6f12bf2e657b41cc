/*
 * Checks the patient summary in its different forms: the stored record, the text for copy and
 * paste, the attributes of the info tree and the birthday parts as typed or picked. CFileSummary
 * carries the data between them, with -1 for an unset birthday part or sex. SampleSummary supplies
 * a filled object, whose summary text has lines that look like keys. FormatSummaryText and
 * ParseSummaryText are checked against each other as well as against fixed texts, so neither can
 * drift unnoticed.
 */
#include "core/xml/CXmlNode.h"
#include "model/PatientSummaryText.h"
#include "tests/records/RecordsTestSupport.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

using namespace recordstest;

TEST(Summary, LayoutAndRoundTrip)
{
    const CFileSummary s = SampleSummary();
    // Serialize both stores and loads and so cannot be const; the temporary copy lets the const
    // sample be stored.
    const QByteArray bytes = Store([&](CArchive& ar) { CFileSummary(s).Serialize(ar); });
    // The birthday is spread over the record: day 23 right after the version, month 11 further on
    // between the numbers and the texts, and year 1987 just before the summary. The fields carry
    // no names, so a changed order would load values into the wrong members.
    const QByteArray expected = Bytes()
                                    .w(10)
                                    .s16(23)
                                    .str(s.m_strFamily)
                                    .str(s.m_strFirst)
                                    .str(s.m_strID)
                                    .s16(1)
                                    .l(1)
                                    .s16(11)
                                    .str(s.m_strSecond)
                                    .s16(1987)
                                    .str(s.m_strSummary);
    EXPECT_EQ(vmtest::ToHex(bytes), vmtest::ToHex(expected));

    CFileSummary loaded;
    Load(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
    EXPECT_FALSE(loaded.IsDifferent(s));
    loaded.m_strFirst = QStringLiteral("anna");
    EXPECT_TRUE(loaded.IsDifferent(s)) << "case counts";

    const CArchiveException e =
        LoadFailure(Bytes().w(11), [](CArchive& ar) { CFileSummary().Serialize(ar); });
    EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
    EXPECT_EQ(e.m_strFileName, QStringLiteral("Version mistmatch CFileSummary"));
}

TEST(Summary, UnknownBirthdayMarkIsClearedOnlyForTheLegacyReader)
{
    struct Case {
        short day, month, year;
        CFileSummary::Origin origin;
        short expectedDay;
    };
    const auto legacy = CFileSummary::Origin::LegacyReader;
    const auto record = CFileSummary::Origin::Record;
    // 1 January 1995 from the legacy reader stands for an unknown birthday, and all three parts
    // become -1. The other rows change one thing each, be it day, month, year or origin, and must
    // keep their date, so the mark needs all four to match.
    for (const Case c : {Case{1, 1, 1995, legacy, -1}, Case{2, 1, 1995, legacy, 2},
                         Case{1, 2, 1995, legacy, 1}, Case{1, 1, 1996, legacy, 1},
                         Case{1, 1, 1995, record, 1}}) {
        CFileSummary s;
        s.m_nDay = c.day;
        s.m_nMonth = c.month;
        s.m_nYear = c.year;
        const QByteArray bytes = Store([&](CArchive& ar) { s.Serialize(ar); });
        CFileSummary loaded;
        // The origin plays no part in storing, so the same bytes load differently depending on
        // what the caller passes. With Record, 1.1.1995 stays a real birthday.
        Load(bytes, [&](CArchive& ar) { loaded.Serialize(ar, c.origin); });
        EXPECT_EQ(loaded.m_nDay, c.expectedDay) << c.day << "." << c.month << "." << c.year;
        if (c.expectedDay == -1) {
            EXPECT_EQ(loaded.m_nMonth, -1);
            EXPECT_EQ(loaded.m_nYear, -1);
        }
    }
}

TEST(Summary, BirthdayTexts)
{
    CFileSummary s;
    EXPECT_EQ(s.GetDayText(), QString());
    EXPECT_EQ(s.GetYearText(), QString());
    // A day of 0 or 32 and a month of 13 give an empty text, so a bad number is not shown as a
    // date. The year is treated differently: 0 is shown as "0".
    s.m_nDay = 0;
    EXPECT_EQ(s.GetDayText(), QString());
    s.m_nDay = 32;
    EXPECT_EQ(s.GetDayText(), QString());
    s.m_nDay = 31;
    EXPECT_EQ(s.GetDayText(), QStringLiteral("31"));
    s.m_nMonth = 13;
    EXPECT_EQ(s.GetMonthText(), QString());
    s.m_nMonth = 1;
    EXPECT_EQ(s.GetMonthText(), QStringLiteral("1"));
    s.m_nYear = 0;
    EXPECT_EQ(s.GetYearText(), QStringLiteral("0"));
}

TEST(Summary, CopiedTextAndPasteBack)
{
    const CFileSummary s = SampleSummary();
    // The summary has to come last, because it may span lines that look like keys. FirstName:not a
    // key and ID:neither are part of it here, and a parser that kept looking for keys could take
    // them for the name and the ID.
    EXPECT_EQ(FormatSummaryText(s),
              QStringLiteral("Patient info\r\nFirstName:Anna\r\nSecondName:Иванова\r\nMidName:Petrovna\r\n"
                             "BirthYear:1987\r\nBirthMonth:11\r\nBirthDay:23\r\nFemale:1\r\n"
                             "Lefthanded:1\r\nID:A-17\r\nSummery:Line one\r\nFirstName:not a key\r\n"
                             "ID:neither"));
    CFileSummary pasted;
    ParseSummaryText(FormatSummaryText(s), pasted);
    EXPECT_FALSE(pasted.IsDifferent(s)) << "every field comes back, the summary's lines whole";

    CFileSummary empty;
    // Unset birthday parts are written as empty values, but an unset sex as -1.
    EXPECT_EQ(FormatSummaryText(empty),
              QStringLiteral("Patient info\r\nFirstName:\r\nSecondName:\r\nMidName:\r\nBirthYear:\r\n"
                             "BirthMonth:\r\nBirthDay:\r\nFemale:-1\r\nLefthanded:0\r\nID:\r\nSummery:"));
    // pasted still holds the sample at this point, so the empty values must overwrite what is
    // there and not be skipped.
    ParseSummaryText(FormatSummaryText(empty), pasted);
    EXPECT_FALSE(pasted.IsDifferent(empty)) << "unset birthday parts and sex stay unset";
}

TEST(Summary, PasteTable)
{
    struct Case {
        const char* name;
        const char* text;
        const char* first;
        int year, month, day, sex, left;
        const char* id;
        const char* summary;
    };
    // A key counts at the start of a line, and everything after Summery: belongs to the summary.
    // Numbers are read up to the first character that does not fit, so "  7x" gives 7. Values out
    // of range, such as month 13 or Female:2, become -1, and so does 70000, which a short cannot
    // hold. The first line is passed over whatever it says.
    const Case cases[] = {
        {"keys in any order", "Patient info\r\nID:7\r\nBirthDay:4\r\nFirstName:Bo\r\nFemale:0",
         "Bo", -1, -1, 4, 0, 0, "7", ""},
        {"missing sex stays unset", "Patient info\r\nFirstName:Bo\r\nLefthanded:1\r\nSummery:s",
         "Bo", -1, -1, -1, -1, 1, "", "s"},
        {"out of range parts are unset",
         "Patient info\r\nBirthYear:0\r\nBirthMonth:13\r\nBirthDay:32\r\nFemale:2", "", -1, -1, -1,
         -1, 0, "", ""},
        {"too large for 16 bits", "Patient info\r\nBirthYear:70000\r\nBirthDay:  7x", "", -1, -1, 7,
         -1, 0, "", ""},
        {"LF line ends", "Patient info\nFirstName:Li\nBirthYear:2001\nSummery:a\nb", "Li", 2001, -1,
         -1, -1, 0, "", "a\nb"},
        {"keys only at line starts", "Patient info\r\nFirstName:Max ID:99\r\nID:5", "Max ID:99", -1,
         -1, -1, -1, 0, "5", ""},
        {"the first line is not read", "FirstName:Skipped\r\nBirthDay:2", "", -1, -1, 2, -1, 0, "",
         ""},
        {"summary keys do not count", "Patient info\r\nSummery:x\r\nID:9", "", -1, -1, -1, -1, 0,
         "", "x\r\nID:9"},
    };
    for (const Case& c : cases) {
        // Starting from a filled summary shows that fields missing in the text are reset, to an
        // empty string, -1 or, for m_nLeftHanded, 0. With a new object, leftovers would go
        // unnoticed.
        CFileSummary s = SampleSummary();
        ParseSummaryText(QString::fromUtf8(c.text), s);
        EXPECT_EQ(s.m_strFirst, QString::fromUtf8(c.first)) << c.name;
        EXPECT_EQ(s.m_nYear, c.year) << c.name;
        EXPECT_EQ(s.m_nMonth, c.month) << c.name;
        EXPECT_EQ(s.m_nDay, c.day) << c.name;
        EXPECT_EQ(s.m_nSex, c.sex) << c.name;
        EXPECT_EQ(s.m_nLeftHanded, c.left) << c.name;
        EXPECT_EQ(s.m_strID, QString::fromUtf8(c.id)) << c.name;
        EXPECT_EQ(s.m_strSummary, QString::fromUtf8(c.summary)) << c.name;
        EXPECT_EQ(s.m_strFamily, QString()) << c.name;
    }
}

TEST(Summary, InfoTree)
{
    CFileSummary s;
    s.m_strFamily = QStringLiteral("F");
    CRefPtr<CXmlNode> node(new CXmlNode(QStringLiteral("Patient Info")));
    s.FillInfoTree(node.get());
    QStringList pairs;
    for (qsizetype i = 0; i < node->m_attributes.GetSize(); ++i)
        pairs << node->m_attributes[i]->m_strName + u'=' + node->m_attributes[i]->m_strValue;
    // The attribute names are compared letter for letter, yaer and summery included, so a changed
    // spelling fails here. Unset numbers appear as -1 and are not left out.
    EXPECT_EQ(pairs.join(u' '),
              QStringLiteral("family=F first= second= day=-1 month=-1 yaer=-1 id= lefthanded=0 "
                             "sex=-1 summery="));
}

TEST(Summary, BirthdayPartsAsTyped)
{
    struct Case {
        const char* text;
        short day, month, year;
    };
    // One text is read as each of the three parts, and their limits differ: 13 is a day and a year
    // but no month, 32 is just a year. A year may even be negative, as -4 shows, yet 0 counts as
    // unset for all three. Trailing letters are ignored, while leading ones leave no number to
    // read.
    const Case cases[] = {
        {"", -1, -1, -1},    {"0", -1, -1, -1},   {"1", 1, 1, 1},       {"12abc", 12, 12, 12},
        {"13", 13, -1, 13},  {"31", 31, -1, 31},  {"32", -1, -1, 32},   {"-4", -1, -1, -4},
        {"1987", -1, -1, 1987}, {"70000", -1, -1, -1}, {"x5", -1, -1, -1},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(DayFromText(text), c.day) << c.text;
        EXPECT_EQ(MonthFromText(text), c.month) << c.text;
        EXPECT_EQ(YearFromText(text), c.year) << c.text;
    }
}

TEST(Summary, TheCalendarTakesNoDayAfterToday)
{
    // The current time is passed in, so the result does not depend on the day the test runs.
    const COleDateTime now(2024, 3, 5, 10, 0, 0);
    EXPECT_TRUE(IsBirthdayAllowed(2024, 3, 5, now)) << "today";
    EXPECT_TRUE(IsBirthdayAllowed(1950, 1, 1, now));
    EXPECT_FALSE(IsBirthdayAllowed(2024, 3, 6, now)) << "tomorrow";
    EXPECT_FALSE(IsBirthdayAllowed(2024, 3, 7, now)) << "the day after tomorrow";
    // At midnight the day has only just begun and already counts as today, so the limit follows
    // the calendar day and not a span of 24 hours.
    EXPECT_TRUE(IsBirthdayAllowed(2024, 3, 5, COleDateTime(2024, 3, 5, 0, 0, 0)))
        << "today from its first second";
    EXPECT_FALSE(IsBirthdayAllowed(2023, 2, 29, now)) << "no such day";
    // Zeros form no date, so they are refused although they would lie before today.
    EXPECT_FALSE(IsBirthdayAllowed(0, 0, 0, now));
}

TEST(Summary, PastingATextThatIsNoSummaryChangesNothing)
{
    CFileSummary s = SampleSummary();
    // Neither line holds a known key, so the result is false and s keeps its content. The heading
    // is not what decides: the paste table has a text without "Patient info" that is read all the
    // same.
    EXPECT_FALSE(ParseSummaryText(QStringLiteral("Some words\r\nfrom elsewhere"), s));
    EXPECT_FALSE(s.IsDifferent(SampleSummary()));
    // A single known key is enough for the text to be accepted, and then it replaces the whole
    // summary: the first name, which it does not mention, is emptied.
    EXPECT_TRUE(ParseSummaryText(QStringLiteral("Patient info\r\nID:1"), s));
    EXPECT_EQ(s.m_strFirst, QString());
}
