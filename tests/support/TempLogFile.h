#pragma once

#include "core/log/CLogFile.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QString>

namespace vmtest {

// A subsystem's log written to a file of the test while this lives; whether
// it was on before comes back after.
class TempLogFile
{
public:
    TempLogFile(CLogFile& log, const QString& name)
        : m_log(log), m_path(MakeTempFolder() + QLatin1Char('/') + name), m_wasEnabled(log.IsEnabled())
    {
        m_log.Open(m_path);
        m_log.SetEnabled(true);
    }
    ~TempLogFile()
    {
        m_log.SetEnabled(m_wasEnabled);
        m_log.Close();
    }
    TempLogFile(const TempLogFile&) = delete;
    TempLogFile& operator=(const TempLogFile&) = delete;

    QString Text() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

private:
    CLogFile& m_log;
    QString m_path;
    bool m_wasEnabled;
};

} // namespace vmtest
