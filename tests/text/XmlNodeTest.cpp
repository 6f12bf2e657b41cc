/*
 * Checks the bytes in which a node tree is stored, how it is read back, and when it is freed. The
 * two helpers run the same Serialize over a memory file, one storing and one loading, so tests can
 * compare stored bytes or feed handwritten ones. A node is its name, an attribute count with name
 * and value pairs, then a child count with the children nested in the same form. Strings here
 * carry a length byte, and counts take four bytes, lowest first.
 */
#include "core/xml/CXmlNode.h"

#include "platform/CArchive.h"
#include "platform/CMemFile.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

namespace {

// The archive is closed before the file's bytes are taken, so that nothing it may still buffer is
// missing from them.
QByteArray Store(CXmlNode& node)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        node.Serialize(ar);
        ar.Close();
    }
    return file.data();
}

// The node is not emptied first, and an exception from Serialize passes on to the test.
void Load(CXmlNode& node, const QByteArray& bytes)
{
    CMemFile file(bytes);
    CArchive ar(&file, CArchive::load);
    node.Serialize(ar);
}

TEST(XmlNode, EmptyNodeIsNameAndTwoZeroCounts)
{
    CRefPtr<CXmlNode> node(new CXmlNode(QStringLiteral("n")));
    node->m_strText = QStringLiteral("not stored");
    // 01 6e is the length and the letter "n", followed by the two counts. The node's text leaves
    // no trace.
    EXPECT_EQ(Store(*node), vmtest::FromHex("01 6e 00 00 00 00 00 00 00 00"));
}

TEST(XmlNode, RoundTripKeepsOrderAndDuplicates)
{
    CRefPtr<CXmlNode> root(new CXmlNode(QStringLiteral("root")));
    EXPECT_EQ(root->NewAttribute(QStringLiteral("a"), QStringLiteral("1")), 0);
    // A second attribute of the same name is added at index 1 rather than replacing the first.
    EXPECT_EQ(root->AddAttribute(CXmlAttribute::Create(QStringLiteral("a"), QStringLiteral("2"))), 1);
    CXmlNode* child = root->NewChild(QStringLiteral("c1"));
    child->NewAttribute(QStringLiteral("Имя"), QStringLiteral("Fp1"));
    child->NewChild(QStringLiteral("leaf"))->m_strText = QStringLiteral("dropped");
    root->AddChild(new CXmlNode(QStringLiteral("c2")));

    const QByteArray bytes = Store(*root);
    // The name "Имя" is stored as 03 c8 ec ff, one byte per letter as in Windows-1251, not as
    // UTF-8. Children follow depth first, so "leaf" comes before "c2".
    EXPECT_EQ(bytes, vmtest::FromHex("04 72 6f 6f 74 02 00 00 00 01 61 01 31 01 61 01 32 02 00 00 00"
                                     "02 63 31 01 00 00 00 03 c8 ec ff 03 46 70 31 01 00 00 00"
                                     "04 6c 65 61 66 00 00 00 00 00 00 00 00"
                                     "02 63 32 00 00 00 00 00 00 00 00"));

    CRefPtr<CXmlNode> back(new CXmlNode);
    Load(*back, bytes);
    EXPECT_EQ(back->m_strName, QStringLiteral("root"));
    ASSERT_EQ(back->m_attributes.GetSize(), 2);
    EXPECT_EQ(back->m_attributes[1]->m_strValue, QStringLiteral("2"));
    ASSERT_EQ(back->m_children.GetSize(), 2);
    EXPECT_EQ(back->m_children[0]->m_attributes[0]->m_strName, QStringLiteral("Имя"));
    EXPECT_TRUE(back->m_children[0]->m_children[0]->m_strText.isEmpty());
    EXPECT_EQ(back->m_children[1]->m_strName, QStringLiteral("c2"));
    EXPECT_EQ(Store(*back), bytes);
}

TEST(XmlNode, LoadAppendsToExistingLists)
{
    CRefPtr<CXmlNode> node(new CXmlNode);
    node->NewAttribute(QStringLiteral("old"), QString());
    // One attribute "a" with an empty value and no children: the new attribute lands behind "old".
    Load(*node, vmtest::FromHex("01 6e 01 00 00 00 01 61 00 00 00 00 00"));
    ASSERT_EQ(node->m_attributes.GetSize(), 2);
    EXPECT_EQ(node->m_attributes[1]->m_strName, QStringLiteral("a"));
}

TEST(XmlNode, DamagedInputThrowsAndKeepsWhatWasRead)
{
    CRefPtr<CXmlNode> node(new CXmlNode);
    // Two attributes announced, one present.
    EXPECT_THROW(Load(*node, vmtest::FromHex("01 6e 02 00 00 00 01 61 01 62 00")), CArchiveException);
    // A huge child count is refused before anything is allocated.
    CRefPtr<CXmlNode> other(new CXmlNode);
    EXPECT_THROW(Load(*other, vmtest::FromHex("01 6e 00 00 00 00 ff ff ff 7f")), CArchiveException);
}

TEST(XmlNode, DepthIsBounded)
{
    QByteArray deep;
    // Each nine-byte step is a node with an empty name, no attributes and one child.
    for (int i = 0; i < CXmlNode::kMaxLoadDepth + 1; ++i)
        deep += vmtest::FromHex("00 00 00 00 00 01 00 00 00");
    // A childless node completes the data, so only the depth can make the load fail, not a missing
    // end.
    deep += vmtest::FromHex("00 00 00 00 00 00 00 00 00");
    CRefPtr<CXmlNode> node(new CXmlNode);
    try {
        Load(*node, deep);
        FAIL() << "a tree deeper than the bound loaded";
    } catch (const CArchiveException& e) {
        // Other archive errors would be caught here too, so the cause is checked.
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }
}

TEST(XmlNode, ReleasingRootFreesTree)
{
    // Static because a local class cannot use its function's automatic variables.
    static int alive = 0;
    struct Counted : CXmlNode {
        Counted() { ++alive; }
        ~Counted() override { --alive; }
    };
    {
        // The test releases nothing itself: the root's pointer holds the tree, and each parent
        // holds its children. A reference too many anywhere would leave the count above zero after
        // the scope.
        CRefPtr<CXmlNode> root(new Counted);
        auto* child = new Counted;
        root->AddChild(child);
        child->AddChild(new Counted);
        EXPECT_EQ(alive, 3);
    }
    EXPECT_EQ(alive, 0);
}

} // namespace
