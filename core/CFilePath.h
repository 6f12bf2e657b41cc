#pragma once
// A parsed file path with a lazily looked-up directory entry. Both "/" and
// "\" separate folders, so paths stored by older Windows installations parse
// too; paths this program builds use "/".

#include "platform/WinTypes.h"

#include <QString>

class CFilePath
{
public:
    enum State { notLookedUp = 0, exists = 1, missing = 2 };

    explicit CFilePath(const QString& path = {});

    // Looks the path up on the first call only.
    State Exists();
    bool IsDirectory();
    // 0 when missing.
    ULONGLONG GetSize();
    // "title.ext"; a path without an extension gives "title.".
    QString GetFileName() const;
    // Replaces the folder, rebuilds the path and forgets the lookup. The
    // parent name stays as it was.
    void SetFolder(const QString& folder);

    const QString& GetPath() const { return m_path; }
    const QString& GetFolder() const { return m_folder; }
    const QString& GetTitle() const { return m_title; }
    const QString& GetExtension() const { return m_extension; }
    const QString& GetParentName() const { return m_parent; }

private:
    void Parse();

    State m_state = notLookedUp;
    bool m_isDirectory = false;
    ULONGLONG m_size = 0;
    QString m_path;
    QString m_folder;
    QString m_title;
    QString m_extension;
    QString m_parent;
};
