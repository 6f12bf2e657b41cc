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
