/*
 * Filters each channel of a sample stream through its own cascade. Configure designs the cascades
 * for the rate and sizes the scratch buffer; until it has set the channel count, Process moves
 * nothing. Process then takes whole frames from the ring in batches, filters them in place and
 * pushes them into the next stage.
 */
#include "core/signal/CIirFilterStage.h"

#include <algorithm>

namespace {

constexpr int kRingSize = 65536;
constexpr int kScratchFrames = 256;

} // namespace

CIirFilterStage::CIirFilterStage(const CIirStageParams& params) : m_params(params)
{
    AllocRing(kRingSize);
}

CIirFilterStage::~CIirFilterStage() = default;

double CIirFilterStage::Configure(double& rate, int& channels)
{
    m_dRate = rate;
    m_nChannels = channels;
    m_cascades.clear();
    m_cascadePointers.clear();
    for (int c = 0; c < channels; ++c) {
        auto cascade = std::make_unique<CBiquadCascade>(8);
        cascade->Design(m_params.m_nHiPass, m_params.m_nFamily, m_params.GetOrder(), rate,
                        m_params.m_dCutoff);
        // ProcessFrames takes plain pointers while m_cascades owns the objects, so both vectors
        // are cleared and refilled together.
        m_cascadePointers.push_back(cascade.get());
        m_cascades.push_back(std::move(cascade));
    }
    m_scratch.assign(std::size_t(std::max(channels, 0)) * kScratchFrames, 0.0f);
    return 0.0;
}

CStreamStage* CIirFilterStage::Process(CStreamStage* next)
{
    SkipLost();
    if (!HasBlock())
        return next;
    const int channels = m_nChannels;
    std::int64_t r = GetReadPos();
    // HasBlock has ensured at least one channel. The division leaves an incomplete frame unread: 7
    // samples of 2 channels give 3 frames.
    std::int64_t frames = (GetWritePos() - r) / channels;
    while (frames > 0) {
        const int n = int(std::min<std::int64_t>(frames, kScratchFrames));
        float* block = m_scratch.data();
        for (int i = 0; i < n * channels; ++i)
            block[i] = Sample(r + i);
        CBiquadCascade::ProcessFrames(m_cascadePointers.data(), channels, block, block, n);
        for (int i = 0; i < n * channels; ++i)
            next->Push(block[i]);
        r += std::int64_t(n) * channels;
        frames -= n;
    }
    SetReadPos(r);
    return next;
}
