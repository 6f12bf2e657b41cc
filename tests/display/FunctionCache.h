/*
 * Each read calls the stored function once per trace and frame and keeps no result, so reading a
 * span again computes it afresh.
 */
#pragma once
// A sample cache whose samples a function makes, every trace active.

#include "display/CSampleCache.h"

#include <functional>
#include <utility>

namespace displaytest {

class FunctionCache final : public CSampleCache
{
public:
    FunctionCache(double rate, std::int64_t frames, std::function<double(int t, std::int64_t k)> f)
        : m_rate(rate), m_frames(frames), m_f(std::move(f))
    {
    }
    double GetSampleRate() const override { return m_rate; }
    std::int64_t GetSampleCount() const override { return m_frames; }
    // The range is not clipped to m_frames: the function also gets frames below 0 or past the end
    // when asked.
    void ReadSamples(const CEegViewParams& params, std::int64_t first, int count, float* out) override
    {
        const int T = params.m_Montage.GetTraceCount();
        ++reads;
        // Traces are interleaved within a frame: with 3 traces, trace 1 of frame first + 2 lands
        // in out[7].
        for (int i = 0; i < count; ++i)
            for (int t = 0; t < T; ++t)
                out[size_t(i) * size_t(T) + size_t(t)] = float(m_f(t, first + i));
    }
    CHookup* GetHookup() const override { return nullptr; }
    COleDateTime GetStartTime() const override { return {}; }
    void Reset() override {}
    int GetSyncCount() const override { return 0; }
    double GetSyncPosition(int) const override { return 0; }
    bool IsTraceActive(int) const override { return true; }
    // Goes up once per ReadSamples call, whatever its count, even 0.
    int reads = 0;

private:
    double m_rate;
    std::int64_t m_frames;
    std::function<double(int, std::int64_t)> m_f;
};

} // namespace displaytest
