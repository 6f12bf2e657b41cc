#pragma once
// One displayed line of a montage: first minus second electrode (or
// pseudo-electrode), with its own filters, sensitivity, colour and name.
// Archived under the class name "CTrace".

#include "platform/CObject.h"

#include <QString>

class CXmlNode;

class CVmTrace : public CObject
{
    DECLARE_SERIAL(CVmTrace)
public:
    CVmTrace() = default;

    CVmTrace& Copy(const CVmTrace& other);
    /// Every field equal (doubles exactly).
    bool IsEqual(const CVmTrace& other) const;
    /// The name, or "first-second" when it has none.
    QString GetDisplayName() const;
    /// The trace's line of the montage text, LF ended.
    QString ToText() const;
    void FillInfoTree(CXmlNode* node) const;
    void Serialize(CArchive& ar) override;

    QString m_strFirst;          // active input
    QString m_strSecond;         // reference; empty for none
    QString m_strName;           // empty: named after first and second
    double m_dHighPass = -1;     // Hz; -1 = the view's setting
    double m_dLowPass = -1;      // Hz; -1 = the view's setting
    double m_dNotch = 0;
    double m_dSensitivity = -1;  // µV/mm; -1 = the view's setting
    int m_nColor = 0;            // 0..7 into the trace colours
    int m_nActive = 1;           // 0 = hidden
};
