#pragma once
// The ordered electrodes of one recording (one per channel of a sample
// frame), with the montage that goes with them. The electrodes in use come
// first; ActiveSize counts them.

#include "model/CElectrode.h"
#include "model/CMontage.h"
#include "model/COwnedArray.h"

class CHookup : public CObject
{
    DECLARE_SERIAL(CHookup)
public:
    CHookup() = default;

    qsizetype GetSize() const { return m_electrodes.GetSize(); }
    CElectrode* GetAt(qsizetype i) const { return m_electrodes.GetAt(i); }
    /// Appends \a electrode (the hookup takes ownership); returns its index.
    qsizetype Add(CElectrode* electrode) { return m_electrodes.Add(electrode); }

    /// Deletes every electrode; ActiveSize stays.
    void RemoveAllElectrodes() { m_electrodes.RemoveAll(); }
    /// Deep copy of electrodes, name, text, ActiveSize and default montage.
    CHookup& Copy(const CHookup& other);
    /// Name, text and electrodes equal, in order; false for null.
    bool IsEqual(const CHookup* other) const;
    /// Index of the first electrode named \a name; -1 when none or empty.
    int FindElectrode(const QString& name) const;
    CElectrode* GetElectrode(const QString& name) const;
    /// Moves unnamed electrodes and those of type 12 behind the others,
    /// keeping the order of both groups; ActiveSize counts the others.
    void PackElectrodes();
    /// Names the default montage "mono" and appends the standard pairs to
    /// A1/A2 whose electrodes exist here.
    void MakeDefault();

    /// Replaces the electrodes by those of a hookup text; returns the first
    /// problem found, empty when none.
    QString FromText(const QString& text);

    void FillInfoTree(CXmlNode* node) const;
    void Serialize(CArchive& ar) override;

    COwnedArray<CElectrode> m_electrodes;
    QString m_strText;  // the text last given to FromText
    int ActiveSize = 0; // electrodes in use, at the front
    QString m_strName;
    CMontage m_montage; // the default montage
};
