/*
 * Splits a path into folder, title, extension and parent name at construction, and asks the file
 * system about it only on demand, keeping the answer until SetFolder is called.
 */
#include "core/CFilePath.h"

#include "core/FileUtils.h"

#include <sys/stat.h>

CFilePath::CFilePath(const QString& path) : m_path(path)
{
    Parse();
}

void CFilePath::Parse()
{
    // "/a/b/c.tar.gz" gives folder "/a/b", title "c.tar", extension "gz" and parent "b".
    const qsizetype sep = LastSeparator(m_path);
    m_folder = sep >= 0 ? m_path.left(sep) : QString();
    const QString name = m_path.mid(sep + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) {
        m_title = name.left(dot);
        m_extension = name.mid(dot + 1);
    } else {
        m_title = name;
        m_extension.clear();
    }
    const qsizetype parentSep = LastSeparator(m_folder);
    m_parent = parentSep >= 0 ? m_folder.mid(parentSep + 1) : m_folder;
}

CFilePath::State CFilePath::Exists()
{
    // A missing result is kept too, so a file created later goes unnoticed by this object.
    if (m_state != notLookedUp)
        return m_state;
    struct stat st {};
    if (!m_path.isEmpty() && ::stat(m_path.toLocal8Bit().constData(), &st) == 0) {
        m_state = exists;
        m_isDirectory = S_ISDIR(st.st_mode);
        m_size = ULONGLONG(st.st_size);
    } else {
        m_state = missing;
        m_isDirectory = false;
        m_size = 0;
    }
    return m_state;
}

bool CFilePath::IsDirectory()
{
    return Exists() == exists && m_isDirectory;
}

ULONGLONG CFilePath::GetSize()
{
    return Exists() == exists ? m_size : 0;
}

QString CFilePath::GetFileName() const
{
    return m_title + u'.' + m_extension;
}

void CFilePath::SetFolder(const QString& folder)
{
    m_folder = folder;
    m_path = folder + u'/' + m_title + u'.' + m_extension;
    // The old size and directory flag need no clearing, as both are read only after Exists() has
    // refreshed them.
    m_state = notLookedUp;
}
