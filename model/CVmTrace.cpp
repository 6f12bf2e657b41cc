/*
 * Copies, compares, reports and archives the settings of one montage line. Copy and IsEqual go
 * through the same nine fields, so a new field needs a place in both, and in Serialize if it is to
 * be kept. Serialize writes schema 12 and reads 12, 11 and 10, turning the older "not set" values
 * into the present -1.
 */
#include "model/CVmTrace.h"

#include "core/text/TextFormat.h"
#include "core/xml/CXmlNode.h"
#include "platform/CArchive.h"

#include <algorithm>

IMPLEMENT_SERIAL_AS(CVmTrace, CObject, 1, "CTrace")

CVmTrace& CVmTrace::Copy(const CVmTrace& other)
{
    m_strFirst = other.m_strFirst;
    m_strSecond = other.m_strSecond;
    m_strName = other.m_strName;
    m_dHighPass = other.m_dHighPass;
    m_dLowPass = other.m_dLowPass;
    m_dNotch = other.m_dNotch;
    m_dSensitivity = other.m_dSensitivity;
    m_nColor = other.m_nColor;
    m_nActive = other.m_nActive;
    return *this;
}

bool CVmTrace::IsEqual(const CVmTrace& other) const
{
    return m_strFirst == other.m_strFirst && m_strSecond == other.m_strSecond
           && m_strName == other.m_strName && m_dHighPass == other.m_dHighPass
           && m_dLowPass == other.m_dLowPass && m_dNotch == other.m_dNotch
           && m_dSensitivity == other.m_dSensitivity && m_nColor == other.m_nColor
           && m_nActive == other.m_nActive;
}

QString CVmTrace::GetDisplayName() const
{
    if (!m_strName.isEmpty())
        return m_strName;
    return m_strFirst + QLatin1Char('-') + m_strSecond;
}

void CVmTrace::FillInfoTree(CXmlNode* node) const
{
    // Tests for exactly -1, the stored mark for the view's setting; the notch has no such mark and
    // is written as a plain number.
    auto orDefault = [](double v) {
        return v == -1 ? QStringLiteral("default") : FormatSignificant(v, 3);
    };
    node->NewAttribute(QStringLiteral("Name"), m_strName);
    node->NewAttribute(QStringLiteral("First"), m_strFirst);
    node->NewAttribute(QStringLiteral("Second"), m_strSecond);
    node->NewAttribute(QStringLiteral("HighPass"), orDefault(m_dHighPass));
    node->NewAttribute(QStringLiteral("LowPass"), orDefault(m_dLowPass));
    node->NewAttribute(QStringLiteral("Notch"), FormatSignificant(m_dNotch, 3));
    node->NewAttribute(QStringLiteral("YScale"), orDefault(m_dSensitivity));
    node->NewAttribute(QStringLiteral("Color"), QString::number(m_nColor));
    node->NewAttribute(QStringLiteral("Active"), QString::number(m_nActive));
}

void CVmTrace::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // This order and these widths are what cases 12 and 11 read back. m_nActive is not
        // written.
        ar << WORD(12) << m_strFirst << m_strSecond << m_strName << m_dHighPass << m_dLowPass
           << m_dNotch << m_dSensitivity << LONG(m_nColor);
        return;
    }
    WORD schema = 0;
    ar >> schema;
    LONG color = 0;
    switch (schema) {
    case 12:
    case 11:
        ar >> m_strFirst >> m_strSecond >> m_strName >> m_dHighPass >> m_dLowPass >> m_dNotch
            >> m_dSensitivity >> color;
        break;
    // Schema 10 puts the filters first and holds sensitivity and colour as 16-bit numbers. The
    // unused DWORD must still be read, or the colour after it would come from the wrong bytes.
    // m_dNotch keeps the value it had.
    case 10: {
        short sensitivity = 0, color16 = 0;
        DWORD dropped = 0;
        ar >> m_dHighPass >> m_dLowPass >> sensitivity >> m_strFirst >> m_strSecond >> m_strName
            >> dropped >> color16;
        m_dSensitivity = sensitivity;
        color = color16;
        break;
    }
    default:
        ThrowVersionMismatch("CVmTrace");
    }
    // In schema 12 a 0 is a real value and stays.
    if (schema < 12) {
        // Older layouts stored "not set" as 0.
        for (double* v : {&m_dHighPass, &m_dLowPass, &m_dSensitivity})
            if (*v == 0.0)
                *v = -1;
    }
    // Keeps the index inside the eight colours: 9 becomes 7, -2 becomes 0.
    m_nColor = std::clamp<LONG>(color, 0, 7);
    m_nActive = 1;
}
