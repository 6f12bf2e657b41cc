/*
 * Checks when reference-counted objects die, in what order an array releases them, and how such an
 * array survives an archive. CCounted logs its name in the global g_deaths when destroyed, and the
 * fixture empties that log before each test. A new object starts at count zero, and the array's
 * slots then add and drop the references that decide its life.
 */
#include "core/CRefObArray.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records the order in which items die.
std::vector<std::string> g_deaths;

// Loading makes objects without a name, and Serialize fills it in afterwards. s_live also counts
// objects that die before they get a name.
class CCounted : public CRefObject
{
    DECLARE_SERIAL(CCounted)
public:
    CCounted() { ++s_live; }
    explicit CCounted(std::string name) : m_name(std::move(name)) { ++s_live; }
    ~CCounted() override
    {
        --s_live;
        g_deaths.push_back(m_name);
    }
    static inline int s_live = 0;
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << QString::fromStdString(m_name);
        } else {
            QString s;
            ar >> s;
            m_name = s.toStdString();
        }
    }
    std::string m_name;
};

IMPLEMENT_SERIAL(CCounted, CRefObject, 1)

class RefObjectTest : public ::testing::Test
{
protected:
    // The log is global, so deaths left from an earlier test would otherwise show up in the
    // comparisons.
    void SetUp() override { g_deaths.clear(); }
};

std::vector<std::string> Names(const CRefObArray& array)
{
    std::vector<std::string> names;
    // An empty slot shows as "-". The cast relies on the tests putting nothing but CCounted
    // objects into the array.
    for (qsizetype i = 0; i < array.GetSize(); ++i)
        names.push_back(array[i] ? static_cast<CCounted*>(array[i])->m_name : "-");
    return names;
}

using Names_ = std::vector<std::string>;

} // namespace

TEST_F(RefObjectTest, CountStartsAtZeroAndDeletesOnOneToZero)
{
    AddRef(nullptr);
    Release(nullptr);
    auto* p = new CCounted("p");
    EXPECT_EQ(p->GetRefCount(), 0);
    AddRef(p);
    AddRef(p);
    // The count goes from 2 to 1 here and the object lives on; the next Release takes it to 0 and
    // deletes it, so p must not be used after that.
    Release(p);
    EXPECT_TRUE(g_deaths.empty());
    Release(p);
    EXPECT_EQ(g_deaths, Names_{"p"});
}

#ifdef QT_NO_DEBUG
TEST_F(RefObjectTest, ReleaseAtZeroGoesNegativeWithoutDeleting)
{
    // The object is on the stack, so a delete would be fatal. Only the step from 1 to 0 deletes,
    // and this one goes from 0 to -1.
    CCounted stack("s");
    Release(&stack);
    EXPECT_EQ(stack.GetRefCount(), -1);
    EXPECT_TRUE(g_deaths.empty());
    AddRef(&stack); // back to 0 so nothing else happens
}
#endif

TEST_F(RefObjectTest, ArrayOperationsHoldOneReferencePerSlot)
{
    auto* a = new CCounted("a");
    auto* b = new CCounted("b");
    auto* c = new CCounted("c");
    auto* d = new CCounted("d");
    {
        CRefObArray array;
        array.Add(a);
        array.Add(b);
        array.Add(c);
        array.Add(d);
        EXPECT_EQ(a->GetRefCount(), 1);

        // Takes out two slots starting at index 1; each held the only reference to its object.
        array.RemoveAt(1, 2);
        EXPECT_EQ(Names(array), (Names_{"a", "d"}));
        EXPECT_EQ(g_deaths, (Names_{"b", "c"}));

        // The slot holds the only reference, so releasing the old object before referencing the
        // new one would delete a.
        array.SetAt(0, a); // the same object: stays alive, same count
        EXPECT_EQ(a->GetRefCount(), 1);
        EXPECT_EQ(g_deaths.size(), 2u);

        // The size is 2, so slots 2 and 3 are filled with null and the new object makes the size
        // 5.
        array.InsertAt(4, new CCounted("e")); // past the end: null padding
        EXPECT_EQ(Names(array), (Names_{"a", "d", "-", "-", "e"}));

        g_deaths.clear();
        // Dropping the two null slots logs nothing; only "e" dies.
        array.SetSize(2);
        EXPECT_EQ(g_deaths, Names_{"e"});
        array.SetSize(4);
        EXPECT_EQ(Names(array), (Names_{"a", "d", "-", "-"}));

        CRefObArray copy(array);
        EXPECT_EQ(a->GetRefCount(), 2);
        // The source grows while it is being read, so only its first 4 elements may be copied.
        // Object a is then held once by array and twice by copy.
        copy.Append(copy);
        EXPECT_EQ(Names(copy), (Names_{"a", "d", "-", "-", "a", "d", "-", "-"}));
        EXPECT_EQ(a->GetRefCount(), 3);
        // Assigned to itself, through a second name as aliasing code does.
        const CRefObArray& same = copy;
        copy = same;
        EXPECT_EQ(a->GetRefCount(), 3);
    }
    // copy is destroyed first and only lowers the counts. The destructor of array then releases
    // from the front, a before d, whereas SetSize releases from the end.
    EXPECT_EQ(g_deaths, (Names_{"e", "a", "d"}));
}

TEST_F(RefObjectTest, SetSizeReleasesFromTheEnd)
{
    CRefObArray array;
    for (const char* n : {"0", "1", "2", "3", "4"})
        array.Add(new CCounted(n));
    array.SetSize(2);
    EXPECT_EQ(g_deaths, (Names_{"4", "3", "2"}));
    EXPECT_EQ(Names(array), (Names_{"0", "1"}));
}

TEST_F(RefObjectTest, ObjectInTwoArraysDiesWithTheSecond)
{
    auto* shared = new CCounted("x");
    CRefObArray one, two;
    one.Add(shared);
    two.Add(shared);
    // Takes the count from 2 to 1; the second array drops the last reference.
    one.RemoveAll();
    EXPECT_TRUE(g_deaths.empty());
    two.RemoveAll();
    EXPECT_EQ(g_deaths, Names_{"x"});
}

TEST_F(RefObjectTest, ArchiveRoundTripSharesObjectsAndReleasesOldElements)
{
    QByteArray bytes;
    {
        CRefObArray array;
        auto* a = new CCounted("a");
        array.Add(a);
        array.Add(new CCounted("b"));
        array.Add(a);
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        array.Serialize(ar);
        ar.Close();
        bytes = file.data();
    }
    // Fixes the exact bytes, so a changed layout fails here even if saving and loading still agree
    // with each other.
    EXPECT_EQ(bytes, vmtest::FromHex("03 00 ff ff 01 00 08 00 43 43 6f 75 6e 74 65 64 01 61"
                                     " 01 80 01 62  02 00"));
    g_deaths.clear();

    CRefObArray loaded;
    loaded.Add(new CCounted("old"));
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    loaded.Serialize(ar);
    EXPECT_EQ(g_deaths, Names_{"old"});
    EXPECT_EQ(Names(loaded), (Names_{"a", "b", "a"}));
    EXPECT_EQ(loaded[0], loaded[2]);
    // One reference for each of the two slots; the archive, still open here, holds none of its
    // own.
    EXPECT_EQ(loaded[0]->GetRefCount(), 2);
    EXPECT_EQ(loaded[1]->GetRefCount(), 1);
}

TEST_F(RefObjectTest, CutArchiveReleasesWhatWasRead)
{
    QByteArray bytes;
    {
        CRefObArray array;
        for (const char* n : {"a", "b", "c"})
            array.Add(new CCounted(n));
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        array.Serialize(ar);
        ar.Close();
        bytes = file.data();
    }
    // Tries each length short of the whole, starting with an empty file, and every one of them has
    // to throw.
    for (int cut = 0; cut < bytes.size(); ++cut) {
        g_deaths.clear();
        {
            // Lives in the inner scope so that its destructor has released the elements already
            // read before s_live is checked.
            CRefObArray loaded;
            CMemFile file(bytes.left(cut));
            CArchive ar(&file, CArchive::load);
            EXPECT_THROW(loaded.Serialize(ar), CArchiveException) << cut;
        }
        // Every object created during the failed load is gone again.
        EXPECT_EQ(CCounted::s_live, 0) << cut;
    }
}

TEST_F(RefObjectTest, ArrayRefusesRecordsThatAreNotShared)
{
    // A class that is not reference counted cannot enter the array.
    CMemFile file(vmtest::FromHex("01 00 ff ff 00 00 08 00 43 4f 62 41 72 72 61 79 00 00"));
    CArchive ar(&file, CArchive::load);
    CRefObArray array;
    try {
        array.Serialize(ar);
        FAIL();
    } catch (const CArchiveException& e) {
        // A cut archive throws the same exception type, so the cause is what tells a refused class
        // apart.
        EXPECT_EQ(e.m_cause, CArchiveException::badClass);
    }
}
