#pragma once
// The patient data of a record: names, birthday, ID, sex, handedness and a
// free summary text.

#include <QString>

class CArchive;
class CXmlNode;

class CFileSummary
{
public:
    /// Where archived data comes from. Records of the older format mark an
    /// unknown birthday as 1 January 1995; only data read by the legacy
    /// reader is taken that way.
    enum class Origin { Record, LegacyReader };

    CFileSummary() = default;
    CFileSummary(const CFileSummary&) = default;
    CFileSummary& operator=(const CFileSummary&) = default;
    virtual ~CFileSummary() = default;

    CFileSummary& Copy(const CFileSummary& other) { return *this = other; }
    /// True when any field differs (texts case-sensitive).
    bool IsDifferent(const CFileSummary& other) const;

    /// "%d" of a day 1..31, else empty.
    QString GetDayText() const;
    /// "%d" of a month 1..12, else empty.
    QString GetMonthText() const;
    /// "%d" of the year, empty when not set (-1).
    QString GetYearText() const;

    /// Schema 10: day, family, first, ID, left-handed, sex, month, second,
    /// year, summary.
    virtual void Serialize(CArchive& ar) { Serialize(ar, Origin::Record); }
    void Serialize(CArchive& ar, Origin origin);
    /// Clears the older format's unknown-birthday mark (1.1.1995).
    void ClearLegacyBirthdayMark();
    void FillInfoTree(CXmlNode* node) const;

    QString m_strFamily;
    QString m_strFirst;
    QString m_strSecond; // middle name (patronymic)
    short m_nYear = -1;  // -1 = not set
    short m_nMonth = -1; // 1..12; -1 = not set
    short m_nDay = -1;   // 1..31; -1 = not set
    QString m_strID;
    short m_nLeftHanded = 0; // 1 = left-handed
    int m_nSex = -1;         // 0 male, 1 female, -1 not set
    QString m_strSummary;
};
