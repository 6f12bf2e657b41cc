// Registry keys and profile calls over the process store.

#include "core/settings/CRegistryKey.h"
#include "core/settings/Profile.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <clocale>
#include <cmath>
#include <limits>

TEST(RegistryKey, DoublesAreStoredLocaleFree)
{
    struct Case
    {
        double value;
        const char* stored;
    };
    // Six decimals are stored where they read back as the same double: 0.1 gives "0.100000". 1.0 /
    // 3 would come back as 0.333333 and 1e-7 as zero, so these are stored in a form that keeps the
    // value.
    const Case cases[] = {
        {0.5, "0.500000"},   {-12.25, "-12.250000"}, {0, "0.000000"},    {1e-7, "1e-07"},
        {0.1, "0.100000"},   {1.0 / 3, "0.3333333333333333"}, {123456789.125, "123456789.125000"},
        {1e-300, "1e-300"},  {2.5e-6, "2.5e-06"},
    };
    // A numeric locale with a comma as decimal point changes nothing.
    CRegistryKey key(QStringLiteral("Doubles"));
    {
        const vmtest::ScopedLocale comma("ru_RU.UTF-8", QLocale(), LC_NUMERIC);
        for (const Case& c : cases) {
            key.SetDouble(QStringLiteral("v"), c.value);
            EXPECT_EQ(key.GetString(QStringLiteral("v")), QLatin1String(c.stored));
            // Compared exactly, not within a tolerance, because a stored double has to come back
            // unchanged.
            EXPECT_EQ(key.GetDouble(QStringLiteral("v"), -1), c.value) << c.stored;
        }
    }

    const struct
    {
        // Leading blanks and text after the number are passed over, so " 2.5 mV" reads as 2.5.
        // Text without a number and one too large for a double, 1e999, give the default of -1.
        const char* text;
        double read;
    } reads[] = {{"0.5", 0.5}, {" 2.5 mV", 2.5}, {"+3", 3}, {"1e3", 1000}, {"", -1}, {"abc", -1}, {"1e999", -1}};
    for (const auto& r : reads) {
        key.SetString(QStringLiteral("t"), QLatin1String(r.text));
        EXPECT_EQ(key.GetDouble(QStringLiteral("t"), -1), r.read) << r.text;
    }
    EXPECT_EQ(key.GetDouble(QStringLiteral("missing"), 7.5), 7.5);
    key.SetDouble(QStringLiteral("nan"), std::numeric_limits<double>::quiet_NaN());
    // NaN is unequal to itself, so it cannot be compared with EXPECT_EQ; the default of 0 would
    // show a value that was not read.
    EXPECT_TRUE(std::isnan(key.GetDouble(QStringLiteral("nan"), 0)));
}

TEST(RegistryKey, BinaryAsHexText)
{
    CRegistryKey key(QStringLiteral("Binary"));
    const QByteArray bytes = vmtest::FromHex("0a ff");
    // The two bytes become a plain string of four lower-case digits without separators, which is
    // why the type is REG_SZ.
    key.SetBinary(QStringLiteral("b"), bytes.constData(), int(bytes.size()));
    EXPECT_EQ(key.GetType(QStringLiteral("b")), int(REG_SZ));
    EXPECT_EQ(key.GetString(QStringLiteral("b")), QStringLiteral("0aff"));

    const struct
    {
        const char* text;
        // Two digits make one byte, in either case. A character that is no hex digit counts as
        // zero: "zz1g" splits into "zz" = 00 and "1g" = 10. An odd number of digits or an empty
        // text gives no bytes at all.
        const char* bytes; // null: no buffer
    } reads[] = {{"0AfF", "0a ff"}, {"0aff", "0a ff"}, {"abc", nullptr}, {"", nullptr}, {"zz1g", "00 10"}};
    for (const auto& r : reads) {
        key.SetString(QStringLiteral("t"), QLatin1String(r.text));
        // Filled beforehand to show that a failed read also clears the caller's buffer instead of
        // leaving old bytes in it.
        QByteArray out("stale");
        const int n = key.GetBinary(QStringLiteral("t"), out);
        if (r.bytes) {
            EXPECT_EQ(out, vmtest::FromHex(r.bytes)) << r.text;
            EXPECT_EQ(n, out.size());
        } else {
            EXPECT_EQ(n, 0) << r.text;
            EXPECT_TRUE(out.isNull()) << r.text;
        }
    }
    QByteArray out("stale");
    EXPECT_EQ(key.GetBinary(QStringLiteral("missing"), out), 0);
    EXPECT_TRUE(out.isNull());
}

// The profile's binary values are binary; the key's are hex text. Both
// forms live side by side and each reader takes its own.
TEST(RegistryKey, ProfileBinaryAndKeyBinaryCoexist)
{
    const QByteArray bytes = vmtest::FromHex("01 02 03 04 05");
    ASSERT_TRUE(WriteProfileBinary(QStringLiteral("Both"), QStringLiteral("raw"), bytes));
    CRegistryKey key(QStringLiteral("Both"));
    key.SetBinary(QStringLiteral("hex"), bytes.constData(), int(bytes.size()));
    EXPECT_EQ(key.GetType(QStringLiteral("raw")), int(REG_BINARY));
    QByteArray out;
    EXPECT_TRUE(GetProfileBinary(QStringLiteral("Both"), QStringLiteral("raw"), out));
    EXPECT_EQ(out, bytes);
    // The hex form is a REG_SZ value, so the profile call refuses it by type and leaves the output
    // empty.
    EXPECT_FALSE(GetProfileBinary(QStringLiteral("Both"), QStringLiteral("hex"), out));
    EXPECT_TRUE(out.isEmpty());
    // The return value is the number of bytes, 5, not that of the ten digits stored.
    EXPECT_EQ(key.GetBinary(QStringLiteral("hex"), out), 5);
    EXPECT_EQ(out, bytes);
}

// An integer read takes only DWORD values; a short string is not a number.
TEST(RegistryKey, TypedReadsFallBackToDefaults)
{
    CRegistryKey key(QStringLiteral("Types"));
    key.SetString(QStringLiteral("s"), QStringLiteral("ab"));
    key.SetInt(QStringLiteral("i"), -5);
    const char raw[] = {1, 2};
    WriteProfileBinary(QStringLiteral("Types"), QStringLiteral("b"), QByteArray(raw, 2));
    EXPECT_EQ(key.GetInt(QStringLiteral("s"), 42), 42);
    EXPECT_EQ(key.GetInt(QStringLiteral("b"), 42), 42);
    // The DWORD is read back as a signed number, so -5 survives.
    EXPECT_EQ(key.GetInt(QStringLiteral("i"), 42), -5);
    // No conversion takes place in this direction either: a DWORD asked for as a string gives the
    // default, not "-5".
    EXPECT_EQ(key.GetString(QStringLiteral("i"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(key.GetType(QStringLiteral("i")), int(REG_DWORD));
    // -1 marks a missing value, as type numbers are not negative.
    EXPECT_EQ(key.GetType(QStringLiteral("none")), -1);
    EXPECT_EQ(GetProfileInt(QStringLiteral("Types"), QStringLiteral("s"), 9), 9);
    // Section and value names are matched without regard to case, here "I" for "i" and below
    // "types" for "Types".
    EXPECT_EQ(GetProfileInt(QStringLiteral("Types"), QStringLiteral("I"), 9), -5);
    EXPECT_EQ(GetProfileString(QStringLiteral("types"), QStringLiteral("S")), QStringLiteral("ab"));
    EXPECT_EQ(GetProfileString(QStringLiteral("Missing"), QStringLiteral("x"), QStringLiteral("d")),
              QStringLiteral("d"));
}

TEST(RegistryKey, KeysBelowTheApplicationKey)
{
    // The title is process-wide state and forms the last level of the application key, so it is
    // set before a key is opened.
    SetProfileApplicationTitle(QStringLiteral("Velmora 6"));
    EXPECT_EQ(ApplicationKeyPath(), QStringLiteral("HKEY_CURRENT_USER\\Software\\Tarvik\\Velmora 6"));
    CRegistryKey app{QString()};
    // An empty name opens the application key itself and gives the same handle.
    EXPECT_EQ(app.GetKey(), GetApplicationKey());
    app.SetInt(QStringLiteral("top"), 1);
    EXPECT_TRUE(CRegistryKey(QString()).ValueExists(QStringLiteral("TOP")));

    // A key opened below another's handle; levels separated by backslashes.
    CRegistryKey montages(QStringLiteral("Montages\\Saved"));
    // With a handle given, the name is looked up below that key and no longer below the
    // application key.
    CRegistryKey child(QStringLiteral("Bipolar"), montages.GetKey());
    child.SetString(QStringLiteral("name"), QStringLiteral("Продольный"));
    EXPECT_EQ(CRegistryKey(QStringLiteral("montages\\saved\\BIPOLAR")).GetString(QStringLiteral("Name")),
              QStringLiteral("Продольный"));

    // Constructing a CRegistryKey creates the key, and it stays in the store when the temporary
    // object is gone.
    for (const char* name : {"b", "A", "c"})
        CRegistryKey(QLatin1String(name), montages.GetKey());
    QStringList names;
    // EnumKey returns an empty name past the last subkey, which ends the loop.
    for (int i = 0; !montages.EnumKey(i).isEmpty(); ++i)
        names << montages.EnumKey(i);
    // Subkeys come sorted without regard to case, not in the order they were made: "A" follows "b"
    // above but precedes it here.
    EXPECT_EQ(names, (QStringList{QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("Bipolar"),
                                  QStringLiteral("c")}));

    // Three levels go at once; a handle below then reads nothing.
    CRegistryKey deep(QStringLiteral("One\\Two\\Three"), child.GetKey());
    deep.SetInt(QStringLiteral("v"), 3);
    EXPECT_TRUE(montages.DeleteTree(QStringLiteral("Bipolar")));
    EXPECT_FALSE(montages.DeleteTree(QStringLiteral("Bipolar")));
    EXPECT_EQ(deep.GetInt(QStringLiteral("v"), -1), -1);
    // A write through the handle of a deleted key is dropped and must not bring the key back.
    deep.SetInt(QStringLiteral("v"), 4);
    EXPECT_FALSE(deep.ValueExists(QStringLiteral("v")));
    // With "Bipolar" gone the later names move up: "c" was at index 3 and is now at 2.
    EXPECT_EQ(montages.EnumKey(2), QStringLiteral("c"));

    child.SetInt(QStringLiteral("lost"), 1); // its key is gone: no effect
    CRegistryKey values(QStringLiteral("Values"));
    values.SetInt(QStringLiteral("z"), 1);
    values.SetInt(QStringLiteral("a"), 2);
    EXPECT_EQ(values.GetValueCount(), 2);
    // Values, unlike subkeys, are listed in the order they were first set, so "z" stays before
    // "a".
    EXPECT_EQ(values.EnumValue(0), QStringLiteral("z"));
    EXPECT_EQ(values.EnumValue(1), QStringLiteral("a"));
    EXPECT_EQ(values.EnumValue(2), QString());
    EXPECT_TRUE(values.DeleteValue(QStringLiteral("Z")));
    EXPECT_FALSE(values.DeleteValue(QStringLiteral("Z")));
    EXPECT_EQ(values.GetValueCount(), 1);

    // A name the file cannot hold gives a key without effect.
    CRegistryKey bad(QStringLiteral("bad\tname"));
    EXPECT_FALSE(bad.IsValid());
    bad.SetInt(QStringLiteral("x"), 1);
    EXPECT_EQ(bad.GetInt(QStringLiteral("x"), 5), 5);
    EXPECT_EQ(bad.GetValueCount(), 0);
}

TEST(RegistryKey, ApplicationTitleNamesTheKey)
{
    SetProfileApplicationTitle(QStringLiteral("Other"));
    WriteProfileInt(QStringLiteral("S"), QStringLiteral("v"), 5);
    SetProfileApplicationTitle(QStringLiteral("Velmora 6"));
    // Under the new title the same section is another key, so the value is not found there.
    EXPECT_EQ(GetProfileInt(QStringLiteral("S"), QStringLiteral("v"), 0), 0);
    // The old key is still in the store. It is opened by its full path from the root, with false
    // so that a missing key is not created.
    EXPECT_EQ(CRegistryKey(QStringLiteral("S"), RegistryStore::Instance().OpenKey(
                                                   RegistryStore::Instance().Root(),
                                                   QStringLiteral("HKEY_CURRENT_USER\\Software\\Tarvik\\Other"), false))
                  .GetInt(QStringLiteral("v"), 0),
              5);
}

TEST(RegistryKey, ProfileWritesReachTheFileWithoutASave)
{
    WriteProfileString(QStringLiteral("Paths"), QStringLiteral("RecCachePath"), QStringLiteral("/data/Кэш"));
    // Whatever the saver thread does meanwhile, the file ends up complete.
    RegistryStore::Instance().Flush();
    // A second store on the same file sees only what was really written, not what the process
    // store holds in memory.
    RegistryStore reread(RegistryStore::DefaultFilePath());
    RegValue v;
    EXPECT_TRUE(reread.GetValue(reread.OpenKey(reread.Root(), ApplicationKeyPath() + QStringLiteral("\\Paths"), false),
                                QStringLiteral("RecCachePath"), &v));
    EXPECT_EQ(v.text, QStringLiteral("/data/Кэш"));
}

TEST(RegistryKey, LogFontRoundTripAndDefaults)
{
    CRegistryKey key(QStringLiteral("Fonts"));
    LogFont font;
    font.lfHeight = -17;
    font.lfWidth = 3;
    font.lfEscapement = 900;
    font.lfOrientation = 900;
    font.lfWeight = 700;
    font.lfItalic = 1;
    font.lfUnderline = 1;
    font.lfStrikeOut = 1;
    font.lfCharSet = 204;
    font.lfOutPrecision = 3;
    font.lfClipPrecision = 2;
    font.lfQuality = 255;
    font.lfPitchAndFamily = 0x31;
    font.SetFaceName(QStringLiteral("DejaVu Sans Mono"));
    // Each field becomes a value of its own in a subkey named by the second argument. The order
    // checked below is the order of writing, since values are listed as they were first set.
    key.SetLogFont(font, QStringLiteral("Trace"));
    CRegistryKey sub(QStringLiteral("Trace"), key.GetKey());
    QStringList names;
    for (int i = 0; i < sub.GetValueCount(); ++i)
        names << sub.EnumValue(i);
    EXPECT_EQ(names.join(u','),
              QStringLiteral("lfHeight,lfWidth,lfEscapement,lfOrientation,lfWeight,lfItalic,lfUnderline,"
                             "lfStrikeOut,lfCharSet,lfOutPrecision,lfClipPrecision,lfQuality,"
                             "lfPitchAndFamily,lfFaceName"));
    EXPECT_EQ(sub.GetType(QStringLiteral("lfFaceName")), int(REG_SZ));
    EXPECT_EQ(sub.GetInt(QStringLiteral("lfHeight"), 0), -17);
    LogFont back;
    key.GetLogFont(back, QStringLiteral("Trace"));
    EXPECT_TRUE(back == font);

    // Nothing stored: a 10-point Arial at the screen's resolution.
    SetScreenLogPixelsY(96);
    LogFont fresh;
    key.GetLogFont(fresh, QStringLiteral("Missing"));
    // Ten points of 1/72 inch at 96 pixels an inch are 10 * 96 / 72 = 13.3, rounded to 13. The
    // minus sign marks a character height, as usual for this field.
    EXPECT_EQ(fresh.lfHeight, -13);
    EXPECT_EQ(fresh.lfWeight, 400);
    EXPECT_EQ(fresh.lfCharSet, 1);
    EXPECT_EQ(fresh.FaceName(), QStringLiteral("Arial"));
    EXPECT_EQ(fresh.lfItalic + fresh.lfWidth + fresh.lfQuality + fresh.lfPitchAndFamily, 0);
    // The resolution is read at each call: at 120 the same ten points are 16.7, rounded to 17.
    SetScreenLogPixelsY(120);
    key.GetLogFont(fresh, QStringLiteral("Missing"));
    EXPECT_EQ(fresh.lfHeight, -17);

    // Missing fields take the caller's font.
    CRegistryKey partial(QStringLiteral("Partial"), key.GetKey());
    partial.SetInt(QStringLiteral("lfWeight"), 300);
    // Only the weight is stored, so all other fields have to come from the font passed here and
    // not from the Arial default.
    key.GetLogFont(back, QStringLiteral("Partial"), &font);
    LogFont expected = font;
    expected.lfWeight = 300;
    EXPECT_TRUE(back == expected);
}

TEST(RegistryKey, LongFaceNamesAreCutAtACharacterBoundary)
{
    LogFont font;
    font.SetFaceName(QStringLiteral("Шрифт с очень длинным именем")); // two bytes a letter
    // The limit is 31 bytes of UTF-8. Fourteen letters of two bytes and three spaces make 28 + 3 =
    // 31; one more letter would need 33.
    EXPECT_EQ(font.FaceName(), QStringLiteral("Шрифт с очень дли"));
    EXPECT_LE(font.FaceName().toUtf8().size(), 31);
    font.SetFaceName(QString(40, u'x'));
    // With one byte a letter the same limit keeps 31 characters.
    EXPECT_EQ(font.FaceName(), QString(31, u'x'));
}
