/*
 * Stamps a sample with its record time: the constructor takes over the bytes, and Retime converts
 * the kept stream time, so it can be repeated.
 */
#include "playback/CVideoOutFrame.h"

#include "core/text/TextFormat.h"

// m_nSize reads m_data, so m_data must stay declared before it.
CVideoOutFrame::CVideoOutFrame(bool audio, MediaSample&& sample, CVideoSegment* segment)
    : m_bAudio(audio),
      m_data(std::move(sample.data)),
      m_nSize(m_data.size()),
      m_nSampleTime(sample.time),
      m_nDuration(sample.duration),
      m_pSegment(segment),
      m_dwFlags(sample.cleanPoint ? 1u : 0u),
      m_width(sample.width),
      m_height(sample.height)
{
    Retime();
}

void CVideoOutFrame::Retime()
{
    // Without a segment both times stay unchanged.
    if (!m_pSegment)
        return;
    m_Time = m_pSegment->SampleTimeToDate(m_nSampleTime, m_bAudio);
    m_strTime = FormatTimeHMS(m_Time, 3);
}
