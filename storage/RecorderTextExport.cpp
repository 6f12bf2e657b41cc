/*
 * Turns runs of float samples into tab-separated integer text appended to one file. Open writes
 * the run's header and caches each channel's gain and offset; WriteFrames takes its channel count
 * and calibration from that cache, so it no longer needs the hookup, but the samples must be
 * interleaved in the hookup's order. A run therefore goes Open, WriteFrames as often as needed,
 * Close.
 */
#include "storage/RecorderTextExport.h"

#include "core/settings/Profile.h"
#include "core/text/TextFormat.h"
#include "model/CHookup.h"
#include "platform/Cp1251.h"
#include "storage/SampleConvert.h"

#include <charconv>

QString RecorderTextExport::ConfiguredPath()
{
    return GetProfileString(QStringLiteral("Recorder"), QStringLiteral("RecorderTextOutputFile"));
}

bool RecorderTextExport::Open(const QString& path, const COleDateTime& now, double rate,
                              const CHookup& hookup)
{
    // modeNoTruncate keeps the runs already in the file; the seek below then puts this header
    // after them instead of over them.
    if (!m_file.Open(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite
                               | CFile::shareDenyWrite))
        return false;
    m_file.SeekToEnd();
    const int channels = hookup.ActiveSize;
    QString header = QStringLiteral("\r\n\r\nStart at %1 %2, Fs=%3, nChnl=%4\r\n")
                         .arg(now.Format(QStringLiteral("%d.%m.%Y")), FormatTimeHMS(now, 3),
                              FormatString("%f", rate), QString::number(channels));
    m_gains.assign(size_t(channels), 1.0f);
    m_offsets.assign(size_t(channels), 0.0f);
    for (int c = 0; c < channels; ++c) {
        const CElectrode* electrode = hookup.GetAt(c);
        header += electrode->m_strName + u'\t';
        // The calibration is applied in single precision, as the samples.
        m_gains[size_t(c)] = float(electrode->m_dGain);
        m_offsets[size_t(c)] = float(electrode->m_dOffset);
    }
    header += QStringLiteral("\r\n");
    const QByteArray bytes = cp1251::fromUnicode(header);
    try {
        m_file.Write(bytes.constData(), bytes.size());
    } catch (const CFileException&) {
        // Closes the file before the exception goes on, so IsOpen is false and WriteFrames adds no
        // rows under an incomplete header.
        m_file.Abort();
        throw;
    }
    return true;
}

void RecorderTextExport::WriteFrames(const float* samples, qint64 frames)
{
    if (!IsOpen() || frames <= 0)
        return;
    const size_t channels = m_gains.size();
    m_text.clear();
    // The longest value, -2147483647, takes 11 characters, so to_chars always has room.
    char number[16];
    for (qint64 f = 0; f < frames; ++f) {
        for (size_t c = 0; c < channels; ++c) {
            // With 4 channels, frame 2 of channel 1 is samples[9]; gain 0.5, offset 1 and sample 5
            // give 3.5, written as 3.
            const double value = double(m_gains[c]) * samples[size_t(f) * channels + c]
                                 + double(m_offsets[c]);
            const auto end = std::to_chars(number, number + sizeof number, DoubleToInt32(value)).ptr;
            m_text.append(number, end - number);
            m_text.append('\t');
        }
        m_text.append("\r\n", 2);
    }
    m_file.Write(m_text.constData(), m_text.size());
}
