// The model A amplifier's record in the channels dialog's text form: the
// pasted column's lines, and a record shown and read back unchanged.

#include "acquisition/amplifier/ChannelsConfigForm.h"
#include "acquisition/amplifier/ModelAEeprom.h"

#include <gtest/gtest.h>

using namespace ChannelsConfig;

// Checks that PasteLines cuts a pasted column as expected and that Show followed by Read gives
// back the same record for both series and each channel count. A paste ends at its first empty
// line, so a leading line break yields nothing. Spaces inside a line stay, as " 4 " shows.
TEST(ChannelsConfigForm, PastedLines)
{
    // Five lines more than the twenty a paste may yield; mid(0, 20) leaves "0" to "19".
    QStringList twentyFive;
    for (int i = 0; i < 25; ++i)
        twentyFive << QString::number(i);
    const struct {
        QString text;
        QStringList lines;
    } cases[] = {
        {QStringLiteral("5\r\n-3\r\n\r\n7"), {QStringLiteral("5"), QStringLiteral("-3")}},
        {QStringLiteral("1\n2\n"), {QStringLiteral("1"), QStringLiteral("2")}},
        {QStringLiteral("1\r\n2"), {QStringLiteral("1"), QStringLiteral("2")}},
        {QStringLiteral(" 4 \r\n"), {QStringLiteral(" 4 ")}},
        {QStringLiteral("\r\n1"), {}},
        {QString(), {}},
        {twentyFive.join(QStringLiteral("\r\n")), twentyFive.mid(0, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(PasteLines(c.text), c.lines);
    }
}

TEST(ChannelsConfigForm, EveryDefaultRecordReadsBackUnchanged)
{
    for (const bool a2 : {false, true})
        for (const int count : CountEntries(a2)) {
            SCOPED_TRACE(count);
            CEepromRecord record;
            ASSERT_TRUE(ModelAEeprom::InitRecord(Series(a2), count, record));
            CEepromRecord read = record;
            EXPECT_EQ(Read(Show(record), read).field, -1);
            EXPECT_EQ(read, record);
            // Compared exactly, so the text must carry enough digits to parse to the very same
            // float.
            EXPECT_EQ(FormatFloat(record.GetAdcToUv()).toFloat(), record.GetAdcToUv());
        }
}
