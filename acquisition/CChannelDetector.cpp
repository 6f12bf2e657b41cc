/*
 * Collects disagreements between channels in a square table of flags and boils them down to one
 * flag per channel. Init sizes the table and the filters and must come first. Process adds to the
 * table frame by frame, and GetMask reads it and clears it for the next period.
 */
#include "acquisition/CChannelDetector.h"

#include <algorithm>
#include <cmath>

void CChannelDetector::Init(int channels, double rate, double diffLimit, double ampLimit)
{
    m_nChannels = std::clamp(channels, 0, kMaxChannels);
    m_dDiffLimit = diffLimit;
    m_dAmpLimit = ampLimit;
    m_sections.assign(size_t(m_nChannels), CBiquad());
    for (CBiquad& section : m_sections)
        section.DesignHighPass(rate, kHighPassHz, 0);
    m_flags.assign(size_t(m_nChannels) * size_t(m_nChannels), 0);
    m_highPassed.assign(size_t(m_nChannels), 0.0);
}

void CChannelDetector::Process(const float* frame)
{
    const int n = m_nChannels;
    // Every filter runs before any comparison, over-limit channels included, so each history stays
    // unbroken and both values of a pair belong to the same frame.
    for (int i = 0; i < n; ++i)
        m_highPassed[size_t(i)] = m_sections[size_t(i)].Process(frame[i]);
    for (int i = 0; i < n; ++i) {
        if (std::fabs(double(frame[i])) > m_dAmpLimit) {
            for (int j = 0; j < n; ++j) {
                m_flags[size_t(i * n + j)] = 1;
                m_flags[size_t(j * n + i)] = 1;
            }
            continue;
        }
        for (int j = i + 1; j < n; ++j) {
            if (std::fabs(m_highPassed[size_t(i)] - m_highPassed[size_t(j)]) > m_dDiffLimit) {
                m_flags[size_t(i * n + j)] = 1;
                m_flags[size_t(j * n + i)] = 1;
            }
        }
    }
}

int CChannelDetector::GetMask(int* out)
{
    const int n = m_nChannels;
    int reference = 0;
    int mostZeros = -1;
    // With three channels and channel 2 over the limit the rows are 001, 001 and 111: row 0 wins
    // with two zeros, since a tie keeps the lower row, and the mask is 001.
    for (int row = 0; row < n; ++row) {
        const auto begin = m_flags.begin() + row * n;
        const int zeros = int(std::count(begin, begin + n, 0));
        if (zeros > mostZeros) {
            mostZeros = zeros;
            reference = row;
        }
    }
    // A row full of ones has no zeros: row 0 stays the reference then.
    if (mostZeros == 0)
        reference = 0;
    int any = 0;
    for (int i = 0; i < n; ++i) {
        const int flag = m_flags[size_t(reference * n + i)];
        if (out)
            out[i] = flag;
        any |= flag;
    }
    std::fill(m_flags.begin(), m_flags.end(), 0);
    return any;
}
