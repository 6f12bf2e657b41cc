/*
 * Keeps a list of runtime classes that archives can search by name. Each CRuntimeClass enters
 * itself when constructed, FromName finds the ones that can be archived, and CreateObject makes an
 * instance through the stored function. The base pointers form the chain that answers IsKindOf.
 */
#include "platform/CObject.h"

#include <cstring>
#include <vector>

namespace {

// Filled during static initialisation only, read afterwards.
std::vector<const CRuntimeClass*>& registry()
{
    // Made on the first call, so classes in other source files can register whatever the order of
    // static initialisation.
    static std::vector<const CRuntimeClass*> classes;
    return classes;
}

bool sameName(const char* name, QByteArrayView wanted)
{
    // The view need not end in a null, so the lengths are compared first: "CTrace" does not match
    // "CTraceEx".
    return name && std::strlen(name) == size_t(wanted.size())
           && std::memcmp(name, wanted.data(), size_t(wanted.size())) == 0;
}

} // namespace

const CRuntimeClass CObject::classCObject("CObject", "CObject", 0xFFFF, nullptr, nullptr);

CRuntimeClass::CRuntimeClass(const char* className, const char* archiveName, UINT schema,
                             CObject* (*create)(), const CRuntimeClass* base)
    : m_lpszClassName(className), m_lpszArchiveName(archiveName), m_wSchema(schema),
      m_pfnCreateObject(create), m_pBaseClass(base)
{
    registry().push_back(this);
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // The walk starts at the class itself, which therefore counts as derived from itself.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return true;
    return false;
}

const CRuntimeClass* CRuntimeClass::FromName(QByteArrayView name)
{
    // A full pass over archive names comes first, so such a match wins even over a class name
    // registered earlier.
    for (const CRuntimeClass* c : registry())
        if (c->IsSerializable() && sameName(c->m_lpszArchiveName, name))
            return c;
    for (const CRuntimeClass* c : registry())
        if (c->IsSerializable() && sameName(c->m_lpszClassName, name))
            return c;
    return nullptr;
}

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

void CObject::Serialize(CArchive&)
{
}

bool CObject::IsKindOf(const CRuntimeClass* cls) const
{
    return GetRuntimeClass()->IsDerivedFrom(cls);
}
