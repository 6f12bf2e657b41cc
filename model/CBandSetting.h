#pragma once
// One band of the spectral maps: a switch, a name and a frequency range,
// kept in the profile as "Map"/"Band<i>", for example "1,08.0,13.0,Alfa".

#include <QString>

class CBandSetting
{
public:
    static constexpr int kCount = 8;

    /// Reads "Band<index>"; a missing or unreadable text leaves the band as
    /// it is (false).
    bool Load(int index);
    void Save(int index) const;

    /// The stored forms, tested in this order: "f,ll,hh,name" with two-digit
    /// whole frequencies; "f,ll.l,hh.l,name" with two digits before each
    /// point; and what ToText writes for 100 Hz and more, with more digits
    /// before a point. Anything else is refused and changes nothing.
    bool FromText(const QString& text);
    /// "%d,%02d.%d,%02d.%d,%s": frequencies to a tenth, cut, not rounded.
    QString ToText() const;

    bool operator==(const CBandSetting&) const = default;

    int m_bEnabled = 0;
    QString m_strName;
    double m_fLow = 0;
    double m_fHigh = 0;
};
