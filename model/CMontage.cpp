/*
 * Counts, picks, copies, compares and archives the traces and pseudo-electrodes of a montage.
 * GetTraceCount and GetTrace apply the same m_nActive test, so the shown traces are numbered from
 * 0 to GetTraceCount(true) - 1. Loading empties both arrays before it appends, so elements read
 * before a failure remain.
 */
#include "model/CMontage.h"

#include "core/xml/CXmlNode.h"

#include <atomic>

IMPLEMENT_SERIAL(CMontage, CObject, 1)

CMontage::CMontage()
{
    static std::atomic<quint64> lastSerial{0};
    // Atomic, so montages made on several threads still get distinct numbers; the first gets 1.
    m_nSerial = ++lastSerial;
}

void CMontage::RemoveAll()
{
    m_traces.RemoveAll();
    m_pseudoEls.RemoveAll();
}

int CMontage::GetTraceCount(bool activeOnly) const
{
    if (!activeOnly)
        return int(m_traces.GetSize());
    int count = 0;
    for (qsizetype i = 0; i < m_traces.GetSize(); ++i)
        if (m_traces[i]->m_nActive != 0)
            ++count;
    return count;
}

CVmTrace* CMontage::GetTrace(int n, bool activeOnly) const
{
    if (n < 0)
        return nullptr;
    if (!activeOnly)
        return n < m_traces.GetSize() ? m_traces[n] : nullptr;
    // The decrement runs for shown traces alone, as && skips it for hidden ones. With shown,
    // hidden, shown and n = 1: index 0 lowers n to 0, index 1 is passed over and index 2 is
    // returned.
    for (qsizetype i = 0; i < m_traces.GetSize(); ++i)
        if (m_traces[i]->m_nActive != 0 && n-- == 0)
            return m_traces[i];
    return nullptr;
}

CMontage& CMontage::Copy(const CMontage& other)
{
    // Copying a montage to itself would otherwise empty it first.
    if (&other == this)
        return *this;
    RemoveAll();
    m_strName = other.m_strName;
    for (qsizetype i = 0; i < other.m_traces.GetSize(); ++i)
        m_traces.Add(&(new CVmTrace)->Copy(*other.m_traces[i]));
    for (qsizetype i = 0; i < other.m_pseudoEls.GetSize(); ++i)
        m_pseudoEls.Add(&(new PseudoEl)->Copy(*other.m_pseudoEls[i]));
    m_strSource = other.m_strSource;
    return *this;
}

bool CMontage::IsEqual(const CMontage& other) const
{
    // Equal sizes let the loops below index both montages with one counter.
    if (m_strName != other.m_strName || m_traces.GetSize() != other.m_traces.GetSize()
        || m_pseudoEls.GetSize() != other.m_pseudoEls.GetSize())
        return false;
    for (qsizetype i = 0; i < m_traces.GetSize(); ++i)
        if (!m_traces[i]->IsEqual(*other.m_traces[i]))
            return false;
    for (qsizetype i = 0; i < m_pseudoEls.GetSize(); ++i)
        if (!m_pseudoEls[i]->IsEqual(*other.m_pseudoEls[i]))
            return false;
    return true;
}

void CMontage::FillInfoTree(CXmlNode* node) const
{
    node->NewAttribute(QStringLiteral("Name"), m_strName);
    node->NewAttribute(QStringLiteral("size"), QString::number(m_traces.GetSize()));
    for (qsizetype i = 0; i < m_traces.GetSize(); ++i)
        m_traces[i]->FillInfoTree(node->NewChild(m_traces[i]->GetDisplayName()));
}

void CMontage::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // m_strSource, m_bLibrary and OrderNumber are not stored; loading leaves them as they
        // were.
        ar << WORD(11) << m_strName;
        m_traces.Store(ar);
        m_pseudoEls.Store(ar);
        return;
    }
    RemoveAll();
    WORD schema = 0;
    ar >> schema;
    switch (schema) {
    case 11:
        ar >> m_strName;
        m_traces.LoadObjects(ar);
        m_pseudoEls.LoadObjects(ar);
        break;
    case 10: {
        short traces = 0, pseudoEls = 0;
        ar >> m_strName >> traces >> pseudoEls;
        // The counts are signed here; a negative one is taken as 0, since -1 cast to quint64 would
        // become the largest possible count.
        m_traces.LoadUntagged(ar, quint64(std::max<short>(traces, 0)));
        m_pseudoEls.LoadUntagged(ar, quint64(std::max<short>(pseudoEls, 0)));
        break;
    }
    default:
        ThrowVersionMismatch("CMontage");
    }
}
