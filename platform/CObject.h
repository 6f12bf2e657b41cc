#pragma once
// The root of stored records: a runtime class known by name and schema, so
// that an archive can write an object's class and create it again on load.

#include "platform/WinTypes.h"

#include <QByteArrayView>

class CArchive;
class CObject;

struct CRuntimeClass {
    // The class's own name ("CVmTrace").
    const char* m_lpszClassName;
    // The name written into archives; usually the class name ("CTrace").
    const char* m_lpszArchiveName;
    // Runtime schema of the class record; 0xFFFF when it cannot be archived.
    UINT m_wSchema;
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;

    CRuntimeClass(const char* className, const char* archiveName, UINT schema,
                  CObject* (*create)(), const CRuntimeClass* base);

    CObject* CreateObject() const;
    bool IsSerializable() const { return m_wSchema != 0xFFFF && m_pfnCreateObject; }
    bool IsDerivedFrom(const CRuntimeClass* base) const;
    // The archivable class stored under this name (archive name first, then
    // class name); null when none.
    static const CRuntimeClass* FromName(QByteArrayView name);
};

class CObject
{
public:
    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual void Serialize(CArchive& ar);
    bool IsKindOf(const CRuntimeClass* cls) const;
    bool IsSerializable() const { return GetRuntimeClass()->IsSerializable(); }

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};

#define RUNTIME_CLASS(cls) (&cls::class##cls)

#define DECLARE_DYNAMIC(cls)                                                                      \
public:                                                                                           \
    static const CRuntimeClass class##cls;                                                        \
    static const CRuntimeClass* GetThisClass() { return &class##cls; }                            \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(cls)                                                                    \
    DECLARE_DYNAMIC(cls)                                                                          \
    static CObject* CreateObject();

#define DECLARE_SERIAL(cls) DECLARE_DYNCREATE(cls)

#define VM_IMPLEMENT_RUNTIMECLASS(cls, base, archiveName, schema, create)                         \
    const CRuntimeClass cls::class##cls(#cls, archiveName, schema, create, RUNTIME_CLASS(base));  \
    const CRuntimeClass* cls::GetRuntimeClass() const { return RUNTIME_CLASS(cls); }

#define IMPLEMENT_DYNAMIC(cls, base) VM_IMPLEMENT_RUNTIMECLASS(cls, base, #cls, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(cls, base)                                                            \
    CObject* cls::CreateObject() { return new cls; }                                              \
    VM_IMPLEMENT_RUNTIMECLASS(cls, base, #cls, 0xFFFF, &cls::CreateObject)

#define IMPLEMENT_SERIAL(cls, base, schema)                                                       \
    CObject* cls::CreateObject() { return new cls; }                                              \
    VM_IMPLEMENT_RUNTIMECLASS(cls, base, #cls, schema, &cls::CreateObject)

// A serializable class that archives under another name.
#define IMPLEMENT_SERIAL_AS(cls, base, schema, archiveName)                                       \
    CObject* cls::CreateObject() { return new cls; }                                              \
    VM_IMPLEMENT_RUNTIMECLASS(cls, base, archiveName, schema, &cls::CreateObject)
