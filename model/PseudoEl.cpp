/*
 * Keeps a named list of electrode names that can be copied, compared, toggled and archived.
 * Storing writes schema 11; loading takes 10 as well, told apart by the leading WORD.
 */
#include "model/PseudoEl.h"

#include "platform/CArchive.h"

IMPLEMENT_SERIAL(PseudoEl, CObject, 1)

PseudoEl& PseudoEl::Copy(const PseudoEl& other)
{
    if (&other != this) {
        m_strName = other.m_strName;
        m_electrodes = other.m_electrodes;
    }
    return *this;
}

bool PseudoEl::IsEqual(const PseudoEl& other) const
{
    return m_strName == other.m_strName && m_electrodes == other.m_electrodes;
}

void PseudoEl::Toggle(const QString& electrode)
{
    // removeOne takes out one match at most, so a name held twice is still there after one toggle.
    if (!m_electrodes.removeOne(electrode))
        m_electrodes.append(electrode);
}

void PseudoEl::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << WORD(11) << m_strName << ULONGLONG(0); // eight reserved bytes
        ar.WriteStringArray(m_electrodes);
        return;
    }
    WORD schema = 0;
    ar >> schema;
    switch (schema) {
    case 11: {
        // Read only to move the archive past these bytes.
        ULONGLONG reserved = 0;
        ar >> m_strName >> reserved;
        m_electrodes = ar.ReadStringArray();
        break;
    }
    // Schema 10 has a WORD count and single strings, without reserved bytes.
    case 10: {
        WORD count = 0;
        ar >> m_strName >> count;
        ar.CheckAvailable(count, 1);
        for (WORD i = 0; i < count; ++i)
            m_electrodes.append(ar.ReadString());
        break;
    }
    default:
        ThrowVersionMismatch("PseudoEl");
    }
}
