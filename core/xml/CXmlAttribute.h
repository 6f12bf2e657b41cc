#pragma once
// A (name, value) attribute of an XML node.

#include "core/CRefObArray.h"
#include "core/CRefObject.h"

#include <QString>

class CXmlAttribute : public CRefObject
{
public:
    CXmlAttribute() = default;
    CXmlAttribute(const QString& name, const QString& value) : m_strName(name), m_strValue(value) {}

    /// A new attribute with count 0.
    static CXmlAttribute* Create(const QString& name, const QString& value)
    {
        return new CXmlAttribute(name, value);
    }

    QString m_strName;
    QString m_strValue;
};

/// Attributes in insertion order; holds one reference on each.
class CXmlAttributeList : public CRefObArray
{
public:
    CXmlAttribute* GetAt(qsizetype i) const { return static_cast<CXmlAttribute*>(CRefObArray::GetAt(i)); }
    CXmlAttribute* operator[](qsizetype i) const { return GetAt(i); }
    qsizetype Add(CXmlAttribute* attribute) { return CRefObArray::Add(attribute); }
};
