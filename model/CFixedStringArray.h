#pragma once
// A table of exactly 32 strings: the electrode name found at each of 32
// connector numbers in the oldest hookups.

#include <QString>

#include <array>

class CArchive;

class CFixedStringArray
{
public:
    static constexpr int kSize = 32;

    CFixedStringArray() = default;

    static constexpr int GetSize() { return kSize; }
    /// The string at \a index, 0 to 31.
    const QString& GetAt(int index) const { return m_strings[size_t(index)]; }
    void SetAt(int index, const QString& text) { m_strings[size_t(index)] = text; }
    /// The index of the first string equal to \a name; -1 when none.
    int Find(const QString& name) const;

    /// Reads the 32 strings in index order; returns 32.
    int LoadStringTable(CArchive& ar);

private:
    std::array<QString, kSize> m_strings;
};
