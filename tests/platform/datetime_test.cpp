/*
 * Pins down the date type, whose value is a double counting days from 30 December 1899, and its
 * span type. Dates are built from raw doubles, from fields and from QDateTime, then read back as
 * fields, text or differences. Dates before day zero get special care, as their numeric order is
 * not their order in time.
 */
#include "platform/COleDateTime.h"

#include <gtest/gtest.h>

#include <QDateTime>

TEST(OleDateTime, FieldsOfKnownDates)
{
    // dow counts from Sunday as 1, so day zero, a Saturday, gives 7. The sixth row adds 0.0015 *
    // 1000 / 86400 of a day, which is 1.5 s, to noon: second 1, millisecond 500.
    const struct {
        double date;
        int y, mo, d, h, mi, s, ms, dow;
    } cases[] = {
        {0.0, 1899, 12, 30, 0, 0, 0, 0, 7},
        {2.0, 1900, 1, 1, 0, 0, 0, 0, 2},
        {-1.25, 1899, 12, 29, 6, 0, 0, 0, 6},   // negative: the fraction counts forwards
        {-1.75, 1899, 12, 29, 18, 0, 0, 0, 6},
        {45000.0 + 10.0 / 24, 2023, 3, 15, 10, 0, 0, 0, 4}, // no 9:59:59 from rounding
        {36526.5 + 0.0015 / 86400 * 1000, 2000, 1, 1, 12, 0, 1, 500, 7},
        {2958465.0, 9999, 12, 31, 0, 0, 0, 0, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.date);
        const COleDateTime t(c.date);
        EXPECT_EQ(t.GetYear(), c.y);
        EXPECT_EQ(t.GetMonth(), c.mo);
        EXPECT_EQ(t.GetDay(), c.d);
        EXPECT_EQ(t.GetHour(), c.h);
        EXPECT_EQ(t.GetMinute(), c.mi);
        EXPECT_EQ(t.GetSecond(), c.s);
        EXPECT_EQ(t.GetMillisecond(), c.ms);
        EXPECT_EQ(t.GetDayOfWeek(), c.dow);
    }
}

TEST(OleDateTime, SetDateTimeValidatesAndRoundTrips)
{
    COleDateTime t;
    EXPECT_EQ(t.SetDateTime(2024, 2, 29, 23, 59, 59), 0);
    EXPECT_EQ(t.Format(QStringLiteral("%Y.%m.%d %H:%M:%S")), QStringLiteral("2024.02.29 23:59:59"));
    EXPECT_EQ(t.GetDayOfYear(), 60);
    // A refused date returns 1 and also replaces the good value held before: the status turns
    // invalid, fields read -1 and the text is empty.
    EXPECT_EQ(t.SetDateTime(2023, 2, 29, 0, 0, 0), 1);
    EXPECT_EQ(t.GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(t.GetYear(), -1);
    EXPECT_TRUE(t.Format(QStringLiteral("%Y")).isEmpty());
    // Before day zero the time is taken off the whole day number: 29 December is -1 and 6:00 is
    // 0.25, which gives -1.25, not -0.75.
    EXPECT_EQ(COleDateTime(1899, 12, 29, 6, 0, 0).m_dt, -1.25);
    EXPECT_EQ(COleDateTime(99, 1, 1, 0, 0, 0).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(COleDateTime(2000, 1, 1, 24, 0, 0).GetStatus(), COleDateTime::invalid);
}

TEST(OleDateTime, ArithmeticCrossesTheZeroDate)
{
    const COleDateTime before(1899, 12, 29, 18, 0, 0); // -1.75
    const COleDateTime after(1899, 12, 30, 6, 0, 0);   // 0.25
    // Plain subtraction of the doubles would give 2.0 days. On a straight time line -1.75 stands
    // for -1 + 0.75 = -0.25, and 0.25 - (-0.25) is half a day.
    const COleDateTimeSpan span = after - before;
    EXPECT_DOUBLE_EQ(span.GetTotalHours(), 12.0);
    EXPECT_EQ(before + span, after);
    EXPECT_EQ(after - span, before);
    EXPECT_TRUE(before < after);
    EXPECT_FALSE(COleDateTime(-1.75) < COleDateTime(-1.25)) << "-1.75 is later in the day";
}

TEST(OleDateTime, SpanPartsCarryOneSign)
{
    // The parts are cut towards zero, not down, so 5.5 s below zero gives -5 and -500 ms, not -6
    // and +500.
    const COleDateTimeSpan span(-(1.0 + 2.0 / 24 + 30.0 / 1440 + 5.5 / 86400));
    EXPECT_EQ(span.GetDays(), -1);
    EXPECT_EQ(span.GetHours(), -2);
    EXPECT_EQ(span.GetMinutes(), -30);
    EXPECT_EQ(span.GetSeconds(), -5);
    EXPECT_EQ(span.GetMilliseconds(), -500);
    EXPECT_EQ(COleDateTimeSpan(0, 0, 0, 36000).GetHours(), 10);
    EXPECT_EQ(COleDateTimeSpan(10.0 / 24).GetHours(), 10) << "rounded, not 9";
}

TEST(OleDateTime, FormatSubset)
{
    const COleDateTime t(2021, 7, 4, 9, 5, 3);
    EXPECT_EQ(t.Format(QStringLiteral("%d/%m/%y %I %p %j %a %A %b %B %#d %%")),
              QStringLiteral("04/07/21 09 AM 185 Sun Sunday Jul July 4 %"));
    EXPECT_FALSE(t.FormatForUser().isEmpty());
}

TEST(OleDateTime, ConvertsToAndFromQDateTime)
{
    const QDateTime q(QDate(2030, 5, 6), QTime(7, 8, 9, 250));
    const COleDateTime t = COleDateTime::FromQDateTime(q);
    EXPECT_EQ(t.GetMillisecond(), 250);
    EXPECT_EQ(t.ToQDateTime(), q);
    EXPECT_EQ(COleDateTime::FromQDateTime(QDateTime()).GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(COleDateTime::GetCurrentTime().GetStatus(), COleDateTime::valid);
}
