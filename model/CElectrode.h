#pragma once
// One recorded channel: the electrode's name, the amplifier input it is
// plugged into, its calibration and its cell on the device's electrode grid.

#include "platform/CObject.h"
#include "platform/WinTypes.h"

#include <QString>

class CXmlNode;

class CElectrode : public CObject
{
    DECLARE_SERIAL(CElectrode)
public:
    /// Type of a channel that is not in use.
    static constexpr short kUnusedType = 12;

    CElectrode() = default;

    /// Copies type, name, connector, gain and offset (not the grid cell).
    CElectrode& Copy(const CElectrode& other);
    /// Type, name and connector equal (case-sensitive).
    bool IsEqual(const CElectrode& other) const;

    /// The place on the head picture (0..100); (0, 0) when it has none.
    CPoint GetPlace() const;
    /// "name (connector)", or the name without a connector.
    QString GetLabel() const;
    /// The electrode's line of the hookup text.
    QString ToText() const;
    void FillInfoTree(CXmlNode* node) const;
    void Serialize(CArchive& ar) override;

    QString m_strName;      // empty: a channel that is no electrode
    QString m_strConnector; // the amplifier input
    double m_dGain = 1.0;   // value = raw x gain + offset
    double m_dOffset = 0.0;
    short m_nType = 0;      // channel kind of the driver; 12 = not in use
    int m_nGridCol = 0;     // not archived, not copied
    int m_nGridRow = 0;
};
