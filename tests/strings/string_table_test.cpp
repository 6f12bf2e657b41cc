/*
 * Checks string tables from their text form to the finished message. ParseStringTable turns text
 * into a map of ids and names the lines it refuses; LoadStringTable does this for a file and one
 * language. LoadStr then looks an id up in the current language and falls back to English, and the
 * format functions fill inserts into what it finds. The current language is shared by the whole
 * process, so the fixture sets it back to English after each test. Tests that need known texts
 * write small tables to temporary files and load those.
 */
#include "core/messages/CommandIds.h"
#include "core/strings/ResFormat.h"
#include "core/strings/StringIds.h"
#include "core/strings/StringTable.h"

#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

// Each call makes a folder of its own, so tables of the same name do not meet. The check is an
// EXPECT because ASSERT cannot be used in a function that returns a value. The file is closed, and
// so written out, on return, before the caller loads it.
QString WriteTable(const QString& name, const QByteArray& utf8)
{
    const QString path = vmtest::MakeTempFolder() + u'/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(utf8);
    return path;
}

class StringTableTest : public ::testing::Test
{
protected:
    void TearDown() override { SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT); }
};

} // namespace

TEST_F(StringTableTest, BuiltInTablesParseAndRussianHasNoStrayIds)
{
    LoadStr(0); // registers the resources
    for (const char* path : {":/strings/en.txt", ":/strings/ru.txt"}) {
        QFile file(QString::fromLatin1(path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path;
        std::map<UINT, QString> texts;
        EXPECT_EQ(ParseStringTable(QString::fromUtf8(file.readAll()), texts), QStringList())
            << path;
        EXPECT_FALSE(texts.empty()) << path;
    }
    // The check goes one way only: an English id may lack a Russian text, since lookup falls back,
    // but a Russian id without an English one is an error. binary_search relies on the English ids
    // being in ascending order.
    const std::vector<UINT> english = StringTableIds(UILanguage::English);
    for (UINT id : StringTableIds(UILanguage::Russian))
        EXPECT_TRUE(std::binary_search(english.begin(), english.end(), id)) << id;
}

TEST_F(StringTableTest, LoadStrFollowsTheLanguage)
{
    EXPECT_EQ(CurrentUILanguage(), UILanguage::English);
    EXPECT_EQ(LoadStr(ID_SELECT_MONTAGE), QStringLiteral("Select montage\nMontages list"));
    EXPECT_EQ(LoadStr(IDS_APP_TITLE), QStringLiteral("Velmora 6"));

    SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    EXPECT_EQ(CurrentUILanguage(), UILanguage::Russian);
    EXPECT_EQ(LoadStr(ID_SELECT_MONTAGE), QStringLiteral("Выбор монтажа\nСписок монтажей"));
    EXPECT_EQ(LoadStr(IDS_APP_TITLE), QStringLiteral("Велмора 6"));

    EXPECT_EQ(LoadStr(65000), QString()); // no text in either language
}

TEST_F(StringTableTest, RussianFallsBackToEnglishTextByText)
{
    // 64001 has only an English text and 64002 has both, so the fallback has to be decided for
    // each id and not for the table as a whole.
    ASSERT_TRUE(LoadStringTable(UILanguage::English,
                                WriteTable("en.txt", "64001\tOnly English\n64002\tBoth\n")));
    ASSERT_TRUE(LoadStringTable(UILanguage::Russian, WriteTable("ru.txt", "64002\tОба\n")));

    SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    EXPECT_EQ(LoadStr(64001), QStringLiteral("Only English"));
    EXPECT_EQ(LoadStr(64002), QStringLiteral("Оба"));
    // The tables are not loaded again: the same id gives the other text as soon as the language
    // changes.
    SetUILanguage(LANG_ENGLISH, SUBLANG_DEFAULT);
    EXPECT_EQ(LoadStr(64002), QStringLiteral("Both"));
}

TEST_F(StringTableTest, LanguageIdsAndSwitches)
{
    SetUILanguage(LANG_RUSSIAN, 0x3F); // the sublanguage does not matter
    EXPECT_EQ(CurrentUILanguage(), UILanguage::Russian);
    SetUILanguage(0x07, SUBLANG_DEFAULT); // a language without tables
    EXPECT_EQ(CurrentUILanguage(), UILanguage::English);

    // Without a switch the answer may depend on the machine, so the cases that hold no valid
    // switch are compared with this result and not with a fixed language.
    const UILanguage fromSystem = LanguageFromArguments({});
    struct Case {
        QStringList arguments;
        UILanguage expected;
    };
    // With both switches given, "-en" after "-ru" yields English. "-RU" counts as no switch,
    // because case matters.
    const Case cases[] = {
        {{"velmora", "-en"}, UILanguage::English},
        {{"velmora", "-ru"}, UILanguage::Russian},
        {{"velmora", "-ru", "-en"}, UILanguage::English},
        {{"velmora", "/data/rec-ru.tarvik_eeg"}, fromSystem}, // whole arguments only
        {{"velmora", "-RU"}, fromSystem},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LanguageFromArguments(c.arguments), c.expected) << qPrintable(c.arguments.join(' '));

    // Unlike LanguageFromArguments, this changes the current language; the second call shows that
    // it can be changed back.
    ApplyLanguageSwitch({"velmora", "-ru"});
    EXPECT_EQ(CurrentUILanguage(), UILanguage::Russian);
    ApplyLanguageSwitch({"velmora", "-en"});
    EXPECT_EQ(CurrentUILanguage(), UILanguage::English);
}

TEST_F(StringTableTest, ParserTakesGoodLinesAndNamesBadOnes)
{
    // Comment and empty lines count in the numbering, which is why the first bad line is number 6.
    const QString text = QStringLiteral(
        "# comment\n"
        "\n"
        "1\t Events\r\n"          // leading blank kept, CR LF accepted
        "2\tA\\nB\\tC\\\\D\n"     // escapes
        "3\t\n"                   // an empty text is a text
        "abc\tx\n"                // line 6: not a number
        "0\tzero\n"               // line 7: id 0
        "70000\ttoo big\n"        // line 8
        "4 no tab\n"              // line 9
        "5\tbad \\q escape\n"     // line 10
        "6\tends in \\\n"         // line 11
        "1\tagain\n");            // line 12: repeated id
    std::map<UINT, QString> texts;
    const QStringList errors = ParseStringTable(text, texts);
    // The loop below reads seven entries, so a shorter list has to end the test here.
    ASSERT_EQ(errors.size(), 7) << qPrintable(errors.join('\n'));
    const char* lines[] = {"line 6:", "line 7:", "line 8:", "line 9:",
                           "line 10:", "line 11:", "line 12:"};
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(errors[i].startsWith(QLatin1String(lines[i]))) << qPrintable(errors[i]);
    // Checked before the lookups, as operator[] would itself add a missing id. Only 1, 2 and 3
    // remain; the other refused lines left nothing behind.
    EXPECT_EQ(texts.size(), 3u);
    // A repeated id is reported, yet its later text replaces the earlier one. Menu tables differ:
    // there the first menu stays.
    EXPECT_EQ(texts[1], QStringLiteral("again"));
    EXPECT_EQ(texts[2], QStringLiteral("A\nB\tC\\D"));
    // An empty and a null QString compare equal, so it is the count of three above that proves id
    // 3 was stored.
    EXPECT_EQ(texts[3], QString());
}

TEST_F(StringTableTest, UnreadableTableFileIsReported)
{
    QStringList errors;
    EXPECT_FALSE(LoadStringTable(UILanguage::English, vmtest::TestRoot() + "/missing.txt", &errors));
    EXPECT_EQ(errors.size(), 1);
}

TEST_F(StringTableTest, FormatResStringFillsInsertsInOnePass)
{
    ASSERT_TRUE(LoadStringTable(
        UILanguage::English,
        WriteTable("en.txt", "40010\tFile %1 has %2 chunks (%1); 100% %3 %x\n"
                             "40011\t%1 Hz\n"
                             "40012\tuV\n")));
    // 40011 is left out here, so that the Russian part below formats the English "%1 Hz".
    ASSERT_TRUE(LoadStringTable(
        UILanguage::Russian, WriteTable("ru.txt", "40010\tФайл %1: %2 фрагм.\n40012\tмкВ\n")));

    // Both "%1" are filled. "%3" has no insert, and "% " and "%x" name none, so these stay as
    // written.
    EXPECT_EQ(FormatResString(40010, "a.eeg", 3),
              QStringLiteral("File a.eeg has 3 chunks (a.eeg); 100% %3 %x"));
    // An insert holding "%2" is not filled again.
    EXPECT_EQ(FormatResString(40010, QStringLiteral("%2"), -7),
              QStringLiteral("File %2 has -7 chunks (%2); 100% %3 %x"));
    EXPECT_EQ(FormatResString(40011, 0.5), QStringLiteral("0.5 Hz"));
    // The number of decimals follows the size of the value: 12.54 becomes "12.5", while 0.25 below
    // keeps both of its decimals.
    EXPECT_EQ(FormatValueUnitRes(12.54, 40012), QStringLiteral("12.5 uV"));

    SetUILanguage(LANG_RUSSIAN, SUBLANG_DEFAULT);
    // Qt's default locale is separate from the UI language. It is set as well so that a number
    // formatted by locale would show a comma and fail.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(FormatResString(40010, "б.eeg", 2u), QStringLiteral("Файл б.eeg: 2 фрагм."));
    // Numbers never take the locale's decimal comma.
    EXPECT_EQ(FormatResString(40011, 12.25), QStringLiteral("12.25 Hz"));
    EXPECT_EQ(FormatValueUnitRes(0.25, 40012), QStringLiteral("0.25 мкВ"));
    // Put back by hand, since TearDown resets only the UI language.
    QLocale::setDefault(QLocale::c());

    EXPECT_EQ(FormatInserts(QStringLiteral("%9%1"), {QStringLiteral("x")}), QStringLiteral("%9x"));
}
