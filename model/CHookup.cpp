/*
 * Copies, compares, searches and archives the electrodes of a recording together with its default
 * montage. Loading replaces the electrodes from one of two layouts and then packs them, after a
 * failure too, so that ActiveSize is recomputed rather than read. MakeDefault needs the electrodes
 * to be in place already, because it looks up both names of a pair before adding a trace.
 */
#include "model/CHookup.h"

#include "core/xml/CXmlNode.h"

IMPLEMENT_SERIAL(CHookup, CObject, 1)

CHookup& CHookup::Copy(const CHookup& other)
{
    // Without this test, copying a hookup to itself would delete the electrodes before they are
    // read.
    if (&other == this)
        return *this;
    RemoveAllElectrodes();
    m_strName = other.m_strName;
    m_strText = other.m_strText;
    for (qsizetype i = 0; i < other.GetSize(); ++i)
        m_electrodes.Add(&(new CElectrode)->Copy(*other.GetAt(i)));
    ActiveSize = other.ActiveSize;
    m_montage.Copy(other.m_montage);
    return *this;
}

bool CHookup::IsEqual(const CHookup* other) const
{
    if (other == this)
        return true;
    // ActiveSize and the default montage take no part in the comparison.
    if (!other || m_strName != other->m_strName || m_strText != other->m_strText
        || GetSize() != other->GetSize())
        return false;
    for (qsizetype i = 0; i < GetSize(); ++i)
        if (!GetAt(i)->IsEqual(*other->GetAt(i)))
            return false;
    return true;
}

int CHookup::FindElectrode(const QString& name) const
{
    if (name.isEmpty())
        return -1;
    for (qsizetype i = 0; i < GetSize(); ++i)
        if (GetAt(i)->m_strName == name)
            return int(i);
    return -1;
}

CElectrode* CHookup::GetElectrode(const QString& name) const
{
    const int i = FindElectrode(name);
    return i < 0 ? nullptr : GetAt(i);
}

void CHookup::PackElectrodes()
{
    ActiveSize = int(GetSize());
    for (int i = 0; i < ActiveSize;) {
        const CElectrode* e = GetAt(i);
        if (e->m_strName.isEmpty() || e->m_nType == CElectrode::kUnusedType) {
            // The next electrode slides into slot i, so i stays put, and lowering ActiveSize keeps
            // the loop away from those already moved. With used, unused, used: the second moves to
            // the end at i = 1, ActiveSize drops to 2, the former third is tested at i = 1 and the
            // loop ends.
            m_electrodes.Add(m_electrodes.Detach(i));
            --ActiveSize;
        } else {
            ++i;
        }
    }
}

void CHookup::MakeDefault()
{
    static const char* const kPairs[][2] = {
        {"Fp1", "A1"}, {"Fp2", "A2"}, {"F7", "A1"}, {"F8", "A2"}, {"F3", "A1"},
        {"F4", "A2"},  {"Fz", "A1"},  {"T3", "A1"}, {"T4", "A2"}, {"C3", "A1"},
        {"C4", "A2"},  {"Cz", "A1"},  {"T5", "A1"}, {"T6", "A2"}, {"P3", "A1"},
        {"P4", "A2"},  {"Pz", "A1"},  {"O1", "A1"}, {"O2", "A2"},
    };
    m_montage.m_strName = QStringLiteral("mono");
    for (const auto& pair : kPairs) {
        const QString first = QString::fromLatin1(pair[0]), second = QString::fromLatin1(pair[1]);
        // Both electrodes must exist; a hookup without A2 gets just the A1 pairs.
        if (!GetElectrode(first) || !GetElectrode(second))
            continue;
        auto* trace = new CVmTrace;
        trace->m_strFirst = first;
        trace->m_strSecond = second;
        m_montage.AddTrace(trace);
    }
}

void CHookup::FillInfoTree(CXmlNode* node) const
{
    node->NewAttribute(QStringLiteral("Name"), m_strName);
    node->NewAttribute(QStringLiteral("ActiveSize"), QString::number(ActiveSize));
    m_montage.FillInfoTree(node->NewChild(QStringLiteral("Default Montage")));
    for (qsizetype i = 0; i < GetSize(); ++i)
        GetAt(i)->FillInfoTree(node->NewChild(GetAt(i)->m_strName));
}

void CHookup::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Neither m_strText nor ActiveSize is stored.
        ar << WORD(11) << m_strName;
        m_electrodes.Store(ar);
        m_montage.Serialize(ar);
        return;
    }
    RemoveAllElectrodes();
    try {
        WORD schema = 0;
        ar >> schema;
        switch (schema) {
        case 11:
            ar >> m_strName;
            m_electrodes.LoadObjects(ar);
            m_montage.Serialize(ar);
            break;
        // This layout has untagged electrodes, so their count comes first, and no montage, so
        // m_montage keeps its contents.
        case 10: {
            WORD count = 0;
            ar >> m_strName >> count;
            m_electrodes.LoadUntagged(ar, count);
            break;
        }
        default:
            ThrowVersionMismatch("CHookup");
        }
    } catch (...) {
        // What was read stays, with an ActiveSize that fits it.
        PackElectrodes();
        throw;
    }
    PackElectrodes();
}
