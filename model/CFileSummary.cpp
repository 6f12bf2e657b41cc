/*
 * Compares, formats, archives and dumps the patient data of a record. Serialize covers both
 * directions with one fixed field order, and a load for the legacy reader ends by clearing the
 * birthday mark, after which the three text getters return empty strings. The dump writes raw
 * numbers, so an unset birthday part shows up there as -1.
 */
#include "model/CFileSummary.h"

#include "core/xml/CXmlNode.h"
#include "platform/CArchive.h"

bool CFileSummary::IsDifferent(const CFileSummary& o) const
{
    return m_strFamily != o.m_strFamily || m_strFirst != o.m_strFirst
           || m_strSecond != o.m_strSecond || m_nYear != o.m_nYear || m_nMonth != o.m_nMonth
           || m_nDay != o.m_nDay || m_strID != o.m_strID || m_nLeftHanded != o.m_nLeftHanded
           || m_nSex != o.m_nSex || m_strSummary != o.m_strSummary;
}

QString CFileSummary::GetDayText() const
{
    return m_nDay >= 1 && m_nDay <= 31 ? QString::number(m_nDay) : QString();
}

QString CFileSummary::GetMonthText() const
{
    return m_nMonth >= 1 && m_nMonth <= 12 ? QString::number(m_nMonth) : QString();
}

QString CFileSummary::GetYearText() const
{
    // Only -1 counts as not set; there is no range check as for day and month, so a year of 0
    // gives "0".
    return m_nYear != -1 ? QString::number(m_nYear) : QString();
}

void CFileSummary::ClearLegacyBirthdayMark()
{
    // All three parts must match: 1.1.1995 becomes -1, -1, -1, while 2.1.1995 stays as it is.
    if (m_nDay == 1 && m_nMonth == 1 && m_nYear == 1995)
        m_nDay = m_nMonth = m_nYear = -1;
}

void CFileSummary::Serialize(CArchive& ar, Origin origin)
{
    if (ar.IsStoring()) {
        // Order and widths must match the load below; m_nSex travels as a LONG.
        ar << WORD(10) << m_nDay << m_strFamily << m_strFirst << m_strID << m_nLeftHanded
           << LONG(m_nSex) << m_nMonth << m_strSecond << m_nYear << m_strSummary;
        return;
    }
    WORD schema = 0;
    ar >> schema;
    // Checked before any field is read, so a refused schema leaves the object unchanged.
    if (schema != 10)
        ThrowVersionMismatch("CFileSummary");
    LONG sex = 0;
    ar >> m_nDay >> m_strFamily >> m_strFirst >> m_strID >> m_nLeftHanded >> sex >> m_nMonth
        >> m_strSecond >> m_nYear >> m_strSummary;
    m_nSex = sex;
    if (origin == Origin::LegacyReader)
        ClearLegacyBirthdayMark();
}

void CFileSummary::FillInfoTree(CXmlNode* node) const
{
    node->NewAttribute(QStringLiteral("family"), m_strFamily);
    node->NewAttribute(QStringLiteral("first"), m_strFirst);
    node->NewAttribute(QStringLiteral("second"), m_strSecond);
    node->NewAttribute(QStringLiteral("day"), QString::number(m_nDay));
    node->NewAttribute(QStringLiteral("month"), QString::number(m_nMonth));
    node->NewAttribute(QStringLiteral("yaer"), QString::number(m_nYear));
    node->NewAttribute(QStringLiteral("id"), m_strID);
    node->NewAttribute(QStringLiteral("lefthanded"), QString::number(m_nLeftHanded));
    node->NewAttribute(QStringLiteral("sex"), QString::number(m_nSex));
    node->NewAttribute(QStringLiteral("summery"), m_strSummary);
}
