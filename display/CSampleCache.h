#pragma once
// A source of filtered trace samples: the montage applied to raw frames
// (electrode gain and offset, pseudo-electrode averages, first minus second
// input) and each trace run through its own cascade of second-order
// sections (50 Hz notch, low-pass, high-pass). CFileSampleCache serves one
// recorded chunk, CLiveSampleCache the running recorder.
//
// Samples are floats in µV, interleaved frame by frame: frame f, trace t at
// index f * traces + t, one value for every trace of the montage, hidden
// ones included. Everything runs on the user-interface thread.

#include "display/CEegViewParams.h"
#include "platform/COleDateTime.h"

#include <cstdint>
#include <memory>
#include <vector>

class CBiquadCascade;
class CHookup;
class PseudoEl;
class CVmTrace;

class CSampleCache
{
public:
    /// Sections each trace's cascade has room for.
    static constexpr int kMaxSections = 8;
    /// The discharge limits of the high-pass sections, µV: for traces with
    /// their own sensitivity, and for the others.
    static constexpr double kDischargeOwnSensitivity = 5000;
    static constexpr double kDischargeDefault = 2021;

    virtual ~CSampleCache();
    CSampleCache(const CSampleCache&) = delete;
    CSampleCache& operator=(const CSampleCache&) = delete;

    virtual double GetSampleRate() const = 0;
    /// Frames from the cache's frame 0 on.
    virtual std::int64_t GetSampleCount() const = 0;
    /// Re-keys the cache from \a params, then writes count x traces values
    /// for frames first .. first + count - 1 into \a out. Frames the source
    /// does not have read as 0.
    virtual void ReadSamples(const CEegViewParams& params, std::int64_t first, int count,
                             float* out) = 0;
    virtual CHookup* GetHookup() const = 0;
    virtual COleDateTime GetStartTime() const = 0;
    /// Frees every derived buffer and filter; the next read rebuilds them.
    virtual void Reset() = 0;
    virtual int GetSyncCount() const = 0;
    /// Sync mark \a i in frames from frame 0.
    virtual double GetSyncPosition(int i) const = 0;
    /// Trace \a t has a filter cascade: its inputs were found.
    virtual bool IsTraceActive(int t) const = 0;

    /// Traces of the montage last given, hidden ones included.
    int GetTraceCount() const { return m_nTraces; }
    /// The cut-offs in force after the clamps of the re-keying rule.
    double GetHighPass() const { return m_Params.m_HighPass; }
    double GetLowPass() const { return m_Params.m_LowPass; }

    /// The re-keying rule: the cache keeps its samples while the clamped
    /// cut-offs, the notch and everything of the montage that changes
    /// samples stay the same (the shown flags are taken over); otherwise it
    /// resets and takes the new values. True when it reset.
    bool UpdateParams(const CEegViewParams& params);
    /// Fixes the discharge switch of the high-pass sections for this cache
    /// (a worker's cache asks no application setting).
    void FixDischargeFilters(bool on) { m_nDischarge = on ? 1 : 0; }

protected:
    CSampleCache();
    /// Adds trace \a trace's sections to \a cascade for sampling rate
    /// \a fs; returns how many precede the high-pass, the depth of its
    /// steady-state preload.
    int DesignTrace(CBiquadCascade& cascade, const CVmTrace& trace, double fs) const;
    /// One cascade per trace of the montage; trace t gets its sections when
    /// active[t] is set, else none.
    void BuildCascades(const std::vector<bool>& active, double fs);
    void FreeCascades();
    /// The rows of \a el's electrodes in \a hookup, each at most \a rows
    /// (the zero row); empty when one of them is not in the hookup.
    static std::vector<int> PseudoRows(const PseudoEl& el, const CHookup* hookup, int rows);
    /// Filters \a n frames of every trace into \a out (interleaved): the
    /// input of trace t is first[t][j] - second[t][j], or 0 without inputs
    /// (null first[t]). With \a preload the cascades start in the steady
    /// state of the first frame.
    void FilterTraces(const std::vector<const float*>& first, const std::vector<const float*>& second,
                      int n, bool preload, float* out);

    CEegViewParams m_Params;
    int m_nTraces = 0;
    int m_nDischarge = -1; // -1: the application's setting
    std::vector<std::unique_ptr<CBiquadCascade>> m_Cascades; // one per trace

private:
    std::vector<CBiquadCascade*> m_CascadeList; // m_Cascades, as the batch filter takes them
    std::vector<int> m_PreloadDepth; // per trace
    std::vector<float> m_Input;      // the traces' inputs, interleaved
};
