#pragma once
// The state of one read of a legacy file: the schema level its records are
// read by, and the notes made on the way. One per read, so that reads on
// several threads never share it.

#include "core/messages/UserPrompts.h"
#include "platform/WinTypes.h"
#include "storage/legacy/CLegacyReadOptions.h"

#include <QString>
#include <QStringList>

class CLegacyReadContext
{
public:
    CLegacyReadContext(const QString& path, const CLegacyReadOptions& options,
                       QStringList& warnings)
        : m_strPath(path), m_options(options), m_warnings(warnings)
    {
    }

    /// Logs \a text and keeps it with the result.
    void Warn(const QString& text);
    /// Warn, and show \a text to the user unless the read is quiet; \a icon
    /// is a message box icon flag.
    void Tell(const QString& text, UINT icon = MB_ICONWARNING);

    const QString& GetPath() const { return m_strPath; }
    const CLegacyReadOptions& GetOptions() const { return m_options; }

    // The per-chunk shape's schema level: which old layouts the records have.
    WORD m_nSchema = 0;

private:
    QString m_strPath;
    const CLegacyReadOptions& m_options;
    QStringList& m_warnings;
};
