#pragma once
// The most recently opened records, newest first, kept in the profile
// section "Recent File List" as "File1", "File2", ...

#include <QString>
#include <QStringList>

class CRecentFileList
{
public:
    explicit CRecentFileList(int size = 4) : m_nSize(size) {}

    void ReadList();
    void WriteList() const;
    /// Moves \a path to the top (an entry of the same path goes), dropping
    /// the oldest beyond the size.
    void Add(const QString& path);
    void Remove(int index);

    int GetSize() const { return m_nSize; }
    const QStringList& Files() const { return m_files; }

private:
    int m_nSize;
    QStringList m_files;
};
