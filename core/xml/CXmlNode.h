#pragma once
// A tree of named elements with attributes that describes records for
// display (the file-structure view, media descriptions). Nodes and
// attributes are reference counted; releasing the root releases the tree.

#include "core/xml/CXmlAttribute.h"

class CXmlNode;

/// Child nodes in insertion order; holds one reference on each.
class CXmlNodeList : public CRefObArray
{
public:
    CXmlNode* GetAt(qsizetype i) const;
    CXmlNode* operator[](qsizetype i) const { return GetAt(i); }
    qsizetype Add(CXmlNode* node);
};

class CXmlNode : public CRefObject
{
public:
    CXmlNode() = default;
    explicit CXmlNode(const QString& name) : m_strName(name) {}
    ~CXmlNode() override;

    /// Creates an attribute and appends it; returns its index.
    qsizetype NewAttribute(const QString& name, const QString& value);
    /// Appends \a attribute (the list takes a reference).
    qsizetype AddAttribute(CXmlAttribute* attribute) { return m_attributes.Add(attribute); }
    /// Appends \a child (the list takes a reference).
    qsizetype AddChild(CXmlNode* child) { return m_children.Add(child); }
    /// Creates a child with \a name, appends it and returns it.
    CXmlNode* NewChild(const QString& name);

    /// The binary form: name, 32-bit attribute count, each name and value,
    /// 32-bit child count, each child. The text is not stored. Loading
    /// appends to the lists; trees deeper than kMaxLoadDepth are refused.
    void Serialize(CArchive& ar) override;

    static constexpr int kMaxLoadDepth = 256;

    QString m_strName;
    QString m_strText;
    CXmlAttributeList m_attributes;
    CXmlNodeList m_children;

private:
    void Load(CArchive& ar, int depth);
};
