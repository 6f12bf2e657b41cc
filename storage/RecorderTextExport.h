#pragma once
// The optional text copy of recorded samples, appended to the file the
// setting "Recorder"/"RecorderTextOutputFile" names: per run a header
// with the start, the rate and the channel names, then one line per frame
// of calibrated values ("%d\t" each, truncated toward zero, "\r\n").

#include "platform/CFile.h"
#include "platform/COleDateTime.h"

#include <QByteArray>
#include <QString>

#include <vector>

class CHookup;

class RecorderTextExport
{
public:
    /// The file the settings name; empty when there is none.
    static QString ConfiguredPath();

    /// Opens \a path for appending and writes the run's header; false (the
    /// export stays closed) when the file does not open. Throws
    /// CFileException when the header cannot be written.
    bool Open(const QString& path, const COleDateTime& now, double rate, const CHookup& hookup);
    void Close() { m_file.Abort(); }
    bool IsOpen() const { return m_file.IsOpen(); }
    const QString& GetFilePath() const { return m_file.GetFilePath(); }

    /// Appends one line per frame of \a frames frames of m_channels values
    /// each; throws CFileException when the write fails.
    void WriteFrames(const float* samples, qint64 frames);

private:
    CFile m_file;
    std::vector<float> m_gains, m_offsets;
    QByteArray m_text;
};
