/*
 * Sends each note of a read to one shared log file and the result's warnings, and shows Tell's
 * notes unless the read is quiet.
 */
#include "storage/legacy/CLegacyReadContext.h"

#include "core/log/CLogFile.h"

namespace {

CLogFile& LegacyLog()
{
    static CLogFile log("LegacyReader.log");
    return log;
}

} // namespace

void CLegacyReadContext::Warn(const QString& text)
{
    m_warnings.append(text);
    LegacyLog().Printf("%s: %s\n", qUtf8Printable(m_strPath), qUtf8Printable(text));
}

void CLegacyReadContext::Tell(const QString& text, UINT icon)
{
    Warn(text);
    if (!m_options.m_bQuiet)
        AfxMessageBox(text, MB_OK | icon);
}
