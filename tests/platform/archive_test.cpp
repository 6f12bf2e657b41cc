/*
 * Pins the archive's byte format and its behaviour on bad input. Store runs a function against a
 * storing archive over a memory file and returns the bytes; Load runs one against a loading
 * archive and lets its exceptions through. The tests compare the bytes with expected hex, read
 * them back, and feed in damaged or cut data. Classes and objects share one numbering from 1, in
 * order of first appearance, and later references use these numbers. The live counters are static,
 * so an object left behind by one test also upsets later ones in the same run.
 */
#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "platform/CObArray.h"
#include "tests/platform/ArchiveTestClasses.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using vmtest::FromHex;

namespace {

QByteArray Store(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    write(ar);
    // Close comes before the data is taken, so that whatever the archive still buffers has reached
    // the file.
    ar.Close();
    return file.data();
}

void Load(const QByteArray& bytes, const std::function<void(CArchive&)>& read)
{
    // The file is declared first and so outlives the archive, also when an exception leaves read.
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    read(ar);
}

// Frees what a test array holds; a back reference appears twice.
void DeleteAll(CObArray& array)
{
    // Objects are gathered first and deleted afterwards, so no pointer is compared once its object
    // is gone. Nulls are skipped, and RemoveAll leaves no dangling pointers in the array.
    std::vector<CObject*> seen;
    for (CObject* object : array)
        if (object && std::find(seen.begin(), seen.end(), object) == seen.end())
            seen.push_back(object);
    for (CObject* object : seen)
        delete object;
    array.RemoveAll();
}

// count 5: a (new class CTestA), b (new class CTestB), a again, null, c (known class CTestA)
const char* const kObjectArrayBytes =
    "05 00"
    "ff ff 01 00 06 00 43 54 65 73 74 41  07 00 00 00"   // class 1, object 2
    "ff ff 01 00 06 00 43 54 65 73 74 42  03 00 02 62 31" // class 3, object 4
    "02 00"                                               // object 2 again
    "00 00"                                               // null
    "01 80  09 00 00 00";                                 // class 1, object 5

} // namespace

TEST(Archive, ObjectArrayMatchesGoldenBytesAndLoadsBack)
{
    auto* a = new CTestA(7);
    auto* b = new CTestB(QStringLiteral("b1"));
    auto* c = new CTestA(9);
    CObArray array;
    array.Add(a);
    array.Add(b);
    array.Add(a);
    array.Add(nullptr);
    array.Add(c);
    const QByteArray bytes = Store([&](CArchive& ar) { array.Serialize(ar); });
    // Compared as hex text so that a failure prints readable bytes.
    EXPECT_EQ(vmtest::ToHex(bytes), vmtest::ToHex(FromHex(kObjectArrayBytes)));
    // The originals must go too: the counters at the end reach zero only when both the stored and
    // the loaded set are freed.
    DeleteAll(array);

    CObArray loaded;
    Load(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
    ASSERT_EQ(loaded.GetSize(), 5);
    auto* la = dynamic_cast<CTestA*>(loaded[0]);
    auto* lb = dynamic_cast<CTestB*>(loaded[1]);
    auto* lc = dynamic_cast<CTestA*>(loaded[4]);
    ASSERT_TRUE(la && lb && lc);
    EXPECT_EQ(la->m_value, 7);
    EXPECT_EQ(lb->m_name, QStringLiteral("b1"));
    EXPECT_EQ(loaded[2], loaded[0]) << "the object stored twice loads as one object";
    EXPECT_EQ(loaded[3], nullptr);
    EXPECT_EQ(lc->m_value, 9);
    DeleteAll(loaded);
    EXPECT_EQ(CTestA::s_live, 0);
    EXPECT_EQ(CTestB::s_live, 0);
}

TEST(Archive, StringLengthPrefixesAtEveryBoundary)
{
    struct Case {
        int length;
        const char* prefix;
    };
    // Up to 254 the length is one byte; from 255 it is 0xFF and a word. A word of 0xFFFE is taken
    // as the UTF-16 mark, so 65534 already moves on to 0xFF, 0xFFFF and 32 bits, although it would
    // fit a word.
    const Case cases[] = {
        {0, "00"},
        {254, "fe"},
        {255, "ff ff 00"},
        {65533, "ff fd ff"},
        {65534, "ff ff ff fe ff 00 00"},
        {65535, "ff ff ff ff ff 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const QString text(c.length, QChar(u'x'));
        const QByteArray bytes = Store([&](CArchive& ar) { ar << text; });
        const QByteArray prefix = FromHex(c.prefix);
        // An x is one byte in the archive, so the body is as long as the text.
        EXPECT_EQ(bytes.size(), prefix.size() + c.length);
        EXPECT_EQ(bytes.left(prefix.size()), prefix);
        QString back;
        Load(bytes, [&](CArchive& ar) { ar >> back; });
        EXPECT_EQ(back, text);
    }
}

TEST(Archive, StringsAreWindows1251AndUtf16IsReadButNeverWritten)
{
    const QString text = QStringLiteral("Фп1 é€");
    const QByteArray bytes = Store([&](CArchive& ar) { ar << text; });
    // One length byte and six characters. Windows-1251 has no é, which is stored as a question
    // mark (3f) and is lost for good, while the euro sign has a code of its own (88).
    EXPECT_EQ(bytes, FromHex("06 d4 ef 31 20 3f 88"));
    QString back;
    Load(bytes, [&](CArchive& ar) { ar >> back; });
    EXPECT_EQ(back, QStringLiteral("Фп1 ?€"));

    // 0xFF 0xFFFE marks UTF-16 text; its length follows again in characters.
    Load(FromHex("ff fe ff 02 41 00 16 04"), [&](CArchive& ar) { ar >> back; });
    EXPECT_EQ(back, QStringLiteral("AЖ"));
}

TEST(Archive, CountsUseTheEscapeFromFFFF)
{
    const struct {
        quint64 count;
        const char* bytes;
    } cases[] = {
        {0, "00 00"},
        {65534, "fe ff"},
        {65535, "ff ff ff ff 00 00"},
        {70000, "ff ff 70 11 01 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const QByteArray bytes = Store([&](CArchive& ar) { ar.WriteCount(c.count); });
        EXPECT_EQ(bytes, FromHex(c.bytes));
        quint64 back = 0;
        Load(bytes, [&](CArchive& ar) { back = ar.ReadCount(); });
        EXPECT_EQ(back, c.count);
    }
}

TEST(Archive, DatesCarryTheirStatus)
{
    COleDateTime valid(2024, 2, 29, 13, 45, 10);
    COleDateTime invalid(1.5);
    invalid.SetStatus(COleDateTime::invalid);
    COleDateTime null(0.0);
    null.SetStatus(COleDateTime::null);
    const QByteArray bytes = Store([&](CArchive& ar) { ar << valid << invalid << null; });
    // A date takes 12 bytes: a 32-bit status and then the value as a double. The invalid date
    // keeps its value, 1.5, behind status 1.
    ASSERT_EQ(bytes.size(), 3 * 12);
    EXPECT_EQ(bytes.mid(12, 12), FromHex("01 00 00 00  00 00 00 00 00 00 f8 3f"));
    EXPECT_EQ(bytes.mid(24, 4), FromHex("02 00 00 00"));
    COleDateTime a, b, c;
    Load(bytes, [&](CArchive& ar) { ar >> a >> b >> c; });
    EXPECT_EQ(a, valid);
    EXPECT_EQ(b, invalid);
    EXPECT_EQ(c, null);
    // The day fraction in the double must still yield the exact second after the round trip.
    EXPECT_EQ(a.GetSecond(), 10);
}

TEST(Archive, PrimitivesAreLittleEndian)
{
    const QByteArray bytes = Store([](CArchive& ar) {
        // The casts choose the overload and with it the width stored: 1, 2, 2, 4, 4, 8, 8 and 4
        // bytes, with no padding between them.
        ar << BYTE(0x12) << WORD(0x3456) << short(-2) << DWORD(0x789abcde) << LONG(-1) << 1.0
           << LONGLONG(0x0102030405060708LL) << 0.5f;
    });
    EXPECT_EQ(bytes, FromHex("12 5634 feff debc9a78 ffffffff 000000000000f03f"
                             "0807060504030201 0000003f"));
}

TEST(Archive, DamagedObjectTagsRaiseTheRightCause)
{
    const struct {
        const char* name;
        const char* bytes;
        int cause;
    } cases[] = {
        {"unknown class name", "ff ff 01 00 05 00 43 4e 6f 6e 65", CArchiveException::badClass},
        {"class record of another schema", "ff ff 02 00 06 00 43 54 65 73 74 41 00 00 00 00",
         CArchiveException::badSchema},
        {"class tag of a class never stored", "05 80", CArchiveException::badIndex},
        {"object tag past the map", "07 00", CArchiveException::badIndex},
        {"object tag naming a class", "ff ff 01 00 06 00 43 54 65 73 74 41 01 00 00 00  01 00",
         CArchiveException::badIndex},
        {"class name far too long", "ff ff 01 00 ff 7f", CArchiveException::badClass},
        {"record of the wrong schema", "ff ff 01 00 06 00 43 54 65 73 74 42 04 00",
         CArchiveException::badSchema},
        {"count beyond the input", "ff ff ff ff 00 00 00 00", CArchiveException::endOfFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives outside the try block, so that whatever was loaded before the exception can still
        // be freed.
        CObArray array;
        try {
            Load(FromHex(c.bytes), [&](CArchive& ar) {
                // The first read takes in class 1 and object 2. Only then does the tag 1 that
                // follows name a known number, but one that belongs to a class and not to an
                // object.
                if (std::string(c.name) == "object tag naming a class") {
                    delete ar.ReadObject(nullptr);
                }
                if (std::string(c.name) == "count beyond the input")
                    array.Serialize(ar);
                else
                    ar.ReadObject(nullptr);
            });
            ADD_FAILURE() << "no exception";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause);
        }
        DeleteAll(array);
    }
    EXPECT_EQ(CTestA::s_live, 0);
    EXPECT_EQ(CTestB::s_live, 0);
}

TEST(Archive, VersionMismatchCarriesTheClassName)
{
    try {
        // The class record has the right schema, 1. The record's own word is 4 where
        // CTestB::Serialize takes only 3, so the exception comes from there and must carry the
        // name given to it.
        Load(FromHex("ff ff 01 00 06 00 43 54 65 73 74 42 04 00"),
             [](CArchive& ar) { ar.ReadObject(nullptr); });
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badSchema);
        EXPECT_EQ(e.GetErrorMessage(), QStringLiteral("Version mistmatch CTestB"));
    }
}

TEST(Archive, ExpectedClassAndOwnedReadsRefuseStrangers)
{
    const QByteArray twoOfOne = Store([](CArchive& ar) {
        auto a = std::make_unique<CTestA>(1);
        // The second store of the same pointer writes only a back reference. The archive does not
        // take ownership, so the unique_ptr frees the object.
        ar << a.get() << a.get();
    });
    // An owning array may not receive the same object twice, nor a null.
    Load(twoOfOne, [](CArchive& ar) {
        std::unique_ptr<CTestA> first(ar.ReadOwned<CTestA>());
        EXPECT_EQ(first->m_value, 1);
        try {
            // Were the back reference returned, two owners would hold one object and delete it
            // twice.
            ar.ReadOwned<CTestA>();
            ADD_FAILURE() << "back reference accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
        }
    });
    Load(FromHex("00 00"), [](CArchive& ar) {
        EXPECT_THROW(ar.ReadOwned<CTestA>(), CArchiveException);
    });
    // A record of another class where CTestA is expected.
    const QByteArray oneB = Store([](CArchive& ar) {
        CTestB b(QStringLiteral("x"));
        ar << &b;
    });
    Load(oneB, [](CArchive& ar) {
        try {
            // The record itself is sound, but its class is not the expected one. The counters
            // below also show that the refusal leaves no CTestB behind.
            ar.ReadObject(RUNTIME_CLASS(CTestA));
            ADD_FAILURE() << "stranger accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::badClass);
        }
    });
    EXPECT_EQ(CTestA::s_live, 0);
    EXPECT_EQ(CTestB::s_live, 0);
}

TEST(Archive, LargeNumbersUseTheBigTags)
{
    // From number 0x7FFF on, class and object references take the 32-bit forms.
    std::vector<std::unique_ptr<CObject>> items;
    // 0x7FFE objects after class 1 use the numbers up to 0x7FFF, so the next class gets 0x8000,
    // the first that needs the long form.
    for (int i = 0; i < 0x7FFE; ++i)
        items.push_back(std::make_unique<CTestA>(i)); // class 1, objects 2..0x7FFF
    items.push_back(std::make_unique<CTestB>(QStringLiteral("x"))); // class 0x8000, object 0x8001
    items.push_back(std::make_unique<CTestB>(QStringLiteral("x"))); // object 0x8002
    CObArray array;
    for (auto& item : items)
        array.Add(item.get());
    array.Add(items.back().get());
    const QByteArray bytes = Store([&](CArchive& ar) { array.Serialize(ar); });
    // The tail is the second CTestB and the reference to it. The word 0x7FFF announces a 32-bit
    // tag; 0x80008000 has its top bit set for a class and names class 0x8000, while 0x00008002
    // names the object. Between them lie the schema 3 and the one-letter name.
    EXPECT_EQ(vmtest::ToHex(bytes.right(16)),
              vmtest::ToHex(FromHex("ff 7f 00 80 00 80  03 00 01 78  ff 7f 02 80 00 00")));
    // The array only borrowed the pointers; items still owns the objects.
    array.RemoveAll();

    CObArray loaded;
    Load(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
    ASSERT_EQ(loaded.GetSize(), 0x8001);
    EXPECT_EQ(static_cast<CTestA*>(loaded[0x7FFD])->m_value, 0x7FFD);
    EXPECT_TRUE(loaded[0x7FFF]->IsKindOf(RUNTIME_CLASS(CTestB)));
    EXPECT_EQ(loaded[0x8000], loaded[0x7FFF]);
    DeleteAll(loaded);
}

TEST(Archive, CutAtEveryOffsetRaisesAndLeaksNothing)
{
    const QByteArray full = Store([](CArchive& ar) {
        auto a = std::make_unique<CTestA>(5);
        // 300 characters need the longer length prefix, so cuts also fall inside that prefix and
        // deep in the text.
        auto b = std::make_unique<CTestB>(QString(300, QChar(u'q')));
        CObArray array;
        array.Add(a.get());
        array.Add(b.get());
        array.Add(a.get());
        array.Serialize(ar);
        ar << COleDateTime(2020, 1, 2, 3, 4, 5) << QStringLiteral("tail");
        ar.WriteStringArray({QStringLiteral("x"), QStringLiteral("yy")});
    });
    // The full length is left out, as that one would load. A cut of 0 already fails on the array's
    // count.
    for (int cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        CObArray array;
        try {
            Load(full.left(cut), [&](CArchive& ar) {
                array.Serialize(ar);
                COleDateTime t;
                QString s;
                ar >> t >> s;
                ar.ReadStringArray();
            });
            ADD_FAILURE() << "a cut archive loaded";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        }
        DeleteAll(array);
        // Zero is reached only if an object whose own data was cut off is freed as well as those
        // already in the array. ASSERT stops at the first offset that leaks.
        ASSERT_EQ(CTestA::s_live, 0);
        ASSERT_EQ(CTestB::s_live, 0);
    }
}

TEST(Archive, FlushReturnsTheReadAheadToTheFile)
{
    const QByteArray bytes = Store([](CArchive& ar) { ar << DWORD(1) << DWORD(2) << DWORD(3); });
    CMemFile file(bytes);
    {
        CArchive ar(&file, CArchive::load);
        DWORD v = 0;
        ar >> v;
        ar.Close();
    }
    // The archive may have read beyond the first DWORD into its buffer. Close must set the file
    // back to the first byte not consumed, 4 and not 12, or the next archive would miss the second
    // value.
    EXPECT_EQ(file.GetPosition(), 4u);
    CArchive again(&file, CArchive::load);
    DWORD v = 0;
    again >> v;
    EXPECT_EQ(v, 2u);
}

TEST(Archive, WritingToALoadingArchiveIsRefused)
{
    CMemFile file;
    CArchive ar(&file, CArchive::load);
    try {
        // The direction is fixed when the archive is made, and the insert itself must throw.
        ar << DWORD(1);
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
}
