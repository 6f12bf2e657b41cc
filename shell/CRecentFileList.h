#pragma once
// The most recently opened records, newest first, kept in the profile
// section "Recent File List" as "File1", "File2", ...

#include <QString>
#include <QStringList>

class CRecentFileList
{
public:
    static constexpr int kMaxDisplayLength = 30;

    explicit CRecentFileList(int size = 4) : m_nSize(size) {}

    void ReadList();
    void WriteList() const;
    /// Moves \a path to the top (an entry of the same path goes), dropping
    /// the oldest beyond the size.
    void Add(const QString& path);
    void Remove(int index);

    int GetSize() const { return m_nSize; }
    /// How the menu names entry \a index: the path when it is at most
    /// \a maxLength characters, else its first folder, "...", and as many
    /// of its last folders as fit before the file name, which always shows.
    QString GetDisplayName(int index, int maxLength = kMaxDisplayLength) const;
    const QStringList& Files() const { return m_files; }

private:
    int m_nSize;
    QStringList m_files;
};
