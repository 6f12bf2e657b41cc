/*
 * Keeps a list of paths without duplicates, newest first, and moves it to and from numbered
 * profile entries. Changes stay in memory until WriteList is called, and ReadList replaces
 * whatever the list held. GetDisplayName shortens a path without touching the list.
 */
#include "shell/CRecentFileList.h"

#include "core/settings/CRegistryKey.h"
#include "core/settings/Profile.h"

namespace {

const QString kSection = QStringLiteral("Recent File List");

QString entry(int i)
{
    return QStringLiteral("File%1").arg(i + 1);
}

} // namespace

void CRecentFileList::ReadList()
{
    m_files.clear();
    for (int i = 0; i < m_nSize; ++i) {
        const QString path = GetProfileString(kSection, entry(i));
        if (!path.isEmpty() && !m_files.contains(path))
            m_files.append(path);
    }
}

void CRecentFileList::WriteList() const
{
    CRegistryKey key(kSection);
    // Entries past the list's end are deleted, or a shorter list would read old paths back.
    for (int i = 0; i < m_nSize; ++i) {
        if (i < m_files.size())
            key.SetString(entry(i), m_files[i]);
        else
            key.DeleteValue(entry(i));
    }
}

void CRecentFileList::Add(const QString& path)
{
    if (path.isEmpty())
        return;
    m_files.removeAll(path);
    m_files.prepend(path);
    while (m_files.size() > m_nSize)
        m_files.removeLast();
}

void CRecentFileList::Remove(int index)
{
    if (index >= 0 && index < m_files.size())
        m_files.removeAt(index);
}

QString CRecentFileList::GetDisplayName(int index, int maxLength) const
{
    if (index < 0 || index >= m_files.size())
        return {};
    const QString& path = m_files[index];
    if (path.size() <= maxLength)
        return path;
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    // The root folder, up to the second "/".
    const qsizetype rootEnd = path.indexOf(u'/', 1) + 1;
    // With no folder between the root folder and the name there is nothing to leave out.
    if (nameStart == 0 || rootEnd <= 0 || rootEnd >= nameStart)
        return path.mid(nameStart);
    const QString root = path.left(rootEnd) + QStringLiteral("...");
    // Whole folders from the end while the whole text fits.
    qsizetype tailStart = nameStart - 1;
    // With maxLength 30, "/data/clinic/records/ward/a.eeg" (31) has the 9-character root
    // "/data/..."; adding "/ward/a.eeg" makes 20, "/records/ward/a.eeg" 28, and the next slash
    // ends the root.
    while (tailStart > rootEnd) {
        const qsizetype previous = path.lastIndexOf(u'/', tailStart - 1);
        if (previous < rootEnd || root.size() + (path.size() - previous) > maxLength)
            break;
        tailStart = previous;
    }
    const QString shortened = root + path.mid(tailStart);
    // A long name is returned whole, even beyond maxLength.
    return shortened.size() <= maxLength ? shortened : path.mid(nameStart);
}
