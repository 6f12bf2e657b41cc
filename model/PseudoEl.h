#pragma once
// A named average of several electrodes that a trace can use like an
// electrode.

#include "platform/CObject.h"

#include <QString>
#include <QStringList>

class PseudoEl : public CObject
{
    DECLARE_SERIAL(PseudoEl)
public:
    PseudoEl() = default;

    PseudoEl& Copy(const PseudoEl& other);
    /// Names and electrode names equal, position by position.
    bool IsEqual(const PseudoEl& other) const;
    /// Removes the first \a electrode, or appends it when absent.
    void Toggle(const QString& electrode);
    /// The pseudo-electrode's line of the montage text, CR LF ended.
    QString ToText() const;
    void Serialize(CArchive& ar) override;

    QString m_strName;
    QStringList m_electrodes; // names of the averaged electrodes, in order
};
