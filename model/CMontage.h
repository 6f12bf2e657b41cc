#pragma once
// A named, ordered list of traces plus the pseudo-electrodes they use.
// Copies are deep; the montage owns its traces and pseudo-electrodes.

#include "model/COwnedArray.h"
#include "model/CVmTrace.h"
#include "model/PseudoEl.h"

#include <QString>

class CXmlNode;

class CMontage : public CObject
{
    DECLARE_SERIAL(CMontage)
public:
    CMontage();

    /// Deletes every trace and pseudo-electrode; the other fields stay.
    void RemoveAll();
    /// Appends \a trace (the montage takes ownership); returns its index.
    qsizetype AddTrace(CVmTrace* trace) { return m_traces.Add(trace); }
    /// Appends \a pseudo (the montage takes ownership); returns its index.
    qsizetype AddPseudoEl(PseudoEl* pseudo) { return m_pseudoEls.Add(pseudo); }
    /// The trace at \a index of all traces.
    CVmTrace* TraceAt(qsizetype index) const { return m_traces.GetAt(index); }
    /// All traces, or those shown.
    int GetTraceCount(bool activeOnly = false) const;
    /// Trace \a n of all traces, or the n-th shown trace (null when there
    /// are fewer).
    CVmTrace* GetTrace(int n, bool activeOnly = false) const;

    /// Deep copy of name, source, traces and pseudo-electrodes; the library
    /// flag and OrderNumber are not copied.
    CMontage& Copy(const CMontage& other);
    /// Name, traces and pseudo-electrodes equal, in order.
    bool IsEqual(const CMontage& other) const;

    /// The montage text (see MontageText.h).
    QString ToText() const;
    /// Replaces traces, pseudo-electrodes and OrderNumber by those of
    /// \a text; returns the first problem found, empty when none. What was
    /// read stays also after an error.
    QString FromText(const QString& text);

    void FillInfoTree(CXmlNode* node) const;
    void Serialize(CArchive& ar) override;

    /// This object's identity for the life of the process: never copied and
    /// never given to another montage, so that a list can tell a montage
    /// from one made after it was deleted.
    quint64 GetSerial() const { return m_nSerial; }

    QString m_strName;
    QString m_strSource;   // title of the record it came from, when not a library montage
    int m_bLibrary = 0;    // 1 = kept in the montage library
    int OrderNumber = 0;   // sort key of the montage list, larger first
    COwnedArray<CVmTrace> m_traces;
    COwnedArray<PseudoEl> m_pseudoEls;

private:
    quint64 m_nSerial;
};
