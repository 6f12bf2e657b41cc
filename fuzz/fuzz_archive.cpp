// Feeds arbitrary bytes to the archive reader: every input must end in a
// clean load or an archive exception, never a crash, a read past the input
// or a leak.

#include "core/CRefObArray.h"
#include "platform/CArchive.h"
#include "platform/CMemFile.h"

#include <cstdint>

namespace {

class CFuzzItem : public CRefObject
{
    DECLARE_SERIAL(CFuzzItem)
public:
    void Serialize(CArchive& ar) override
    {
        WORD schema = 0;
        ar >> schema;
        if (schema != 2)
            ThrowVersionMismatch("CFuzzItem");
        ar >> m_name >> m_time;
        m_children.Serialize(ar);
        m_names = ar.ReadStringArray();
    }
    QString m_name;
    COleDateTime m_time;
    CRefObArray m_children;
    QStringList m_names;
};

IMPLEMENT_SERIAL(CFuzzItem, CRefObject, 1)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile file(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    CArchive ar(&file, CArchive::load);
    try {
        CRefObArray array;
        array.Serialize(ar);
        QString s;
        ar >> s;
        (void)ar.ReadCount();
        CObject* loose = ar.ReadObject(RUNTIME_CLASS(CFuzzItem));
        AddRef(static_cast<CRefObject*>(loose));
        Release(static_cast<CRefObject*>(loose));
    } catch (const CArchiveException&) {
    }
    return 0;
}
