/*
 * Builds a tree whose lists hold the references to children and attributes, and moves it to and
 * from an archive depth first. Writing recurses through Serialize on each child. Reading recurses
 * through Load instead, which takes the fields in the same order and carries the depth.
 */
#include "core/xml/CXmlNode.h"

#include "platform/CArchive.h"

CXmlNode* CXmlNodeList::GetAt(qsizetype i) const
{
    return static_cast<CXmlNode*>(CRefObArray::GetAt(i));
}

qsizetype CXmlNodeList::Add(CXmlNode* node)
{
    return CRefObArray::Add(node);
}

CXmlNode::~CXmlNode()
{
    m_children.RemoveAll();
    m_attributes.RemoveAll();
}

qsizetype CXmlNode::NewAttribute(const QString& name, const QString& value)
{
    return m_attributes.Add(CXmlAttribute::Create(name, value));
}

CXmlNode* CXmlNode::NewChild(const QString& name)
{
    auto* child = new CXmlNode(name);
    m_children.Add(child);
    return child;
}

void CXmlNode::Serialize(CArchive& ar)
{
    if (ar.IsLoading()) {
        Load(ar, 1);
        return;
    }
    ar << m_strName << DWORD(m_attributes.GetSize());
    for (qsizetype i = 0; i < m_attributes.GetSize(); ++i)
        ar << m_attributes[i]->m_strName << m_attributes[i]->m_strValue;
    ar << DWORD(m_children.GetSize());
    for (qsizetype i = 0; i < m_children.GetSize(); ++i)
        m_children[i]->Serialize(ar);
}

void CXmlNode::Load(CArchive& ar, int depth)
{
    // The root is depth 1, so 256 levels load and a node at 257 throws before it is read, which
    // bounds the recursion.
    if (depth > kMaxLoadDepth)
        AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
    DWORD count = 0;
    ar >> m_strName >> count;
    ar.CheckAvailable(count, 2); // two length bytes at least
    for (DWORD i = 0; i < count; ++i) {
        QString name, value;
        ar >> name >> value;
        NewAttribute(name, value);
    }
    ar >> count;
    ar.CheckAvailable(count, 9); // a name byte and two counts at least
    // Appended before it is read, so the list already owns the child if Load throws.
    for (DWORD i = 0; i < count; ++i)
        NewChild(QString())->Load(ar, depth + 1);
}
