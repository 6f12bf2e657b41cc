#pragma once
// A chain of second-order sections sharing one ring of history values, with
// an optional amplitude guard per section. One cascade filters one channel.

#include "core/signal/BiquadDesign.h"
#include "core/signal/CascadeLanes.h"

#include <cstdint>
#include <memory>

class CBiquadCascade
{
public:
    // Room for maxSections sections; the ring holds the smallest power of two
    // above 2 * maxSections + 2 values (32 for 8 sections).
    explicit CBiquadCascade(int maxSections = 8);
    ~CBiquadCascade();
    CBiquadCascade(const CBiquadCascade&) = delete;
    CBiquadCascade& operator=(const CBiquadCascade&) = delete;

    // Each Add appends one section; nothing happens when the cascade is full.
    void AddNotch(double fs, double f0, double r);
    void AddLowPass(double fs, double fc, double a, double b);
    // A non-zero limit damps the section while its output exceeds it.
    void AddHighPass(double fs, double fc, double a, double b, double limit);
    void AddDifference();
    // The first (order + 1) / 2 pairs of a family table row.
    void AddLowPassSections(double fs, double fc, int order, const BiquadPair* pairs);
    void AddHighPassSections(double fs, double fc, int order, const BiquadPair* pairs);
    // kind 0 low-pass, 1 high-pass; family 0..2; order 2, 4, 6 or 8. Other
    // values add nothing.
    void Design(int kind, int family, int order, double fs, double fc);

    // Output of the last section (x itself without sections).
    double Process(double x);

    // Filters interleaved frames of `channels` samples, column c through
    // cascades[c], several channels side by side. The results and the
    // cascades' states are bit for bit those of calling Process channel by
    // channel, with every instruction set, except that subnormal values
    // count as 0 (a silent stretch would otherwise slow it down many
    // times). in may equal out.
    static void ProcessFrames(CBiquadCascade* const* cascades, int channels, const float* in,
                              float* out, std::int64_t frames,
                              CascadeLanesIsa isa = CascadeLanesIsa::Best);

    // Sets history pairs 0..n to (first, second) and the pairs after them up
    // to the section count to 0 (pair 0 is the input history, pair k the
    // output history of section k - 1). n < 0 clears all; n is capped at the
    // section count. Returns the ring position.
    int Preload(int n, double first, double second);

    // Bytes written by SaveState: the position (int32) and the ring.
    int GetStateSize() const;
    // Both return the address just past the data; coefficients and limits
    // are not part of the state.
    void* SaveState(void* out) const;
    const void* RestoreState(const void* in);

    int GetCount() const { return m_nCount; }
    int GetMax() const { return m_nMax; }
    int GetRingSize() const { return m_nMask + 1; }
    int GetPosition() const { return m_nPosition; }
    const BiquadCoefficients& GetSection(int i) const { return m_sections[i]; }
    double GetLimit(int i) const { return m_limits[i]; }

private:
    bool Append(const BiquadCoefficients& c);
    double& Slot(int offset) { return m_ring[(m_nPosition + offset) & m_nMask]; }

    int m_nCount = 0;
    int m_nMax = 0;
    std::unique_ptr<BiquadCoefficients[]> m_sections;
    std::unique_ptr<double[]> m_ring;
    // Kept masked, so it never overflows however long the cascade runs.
    int m_nPosition = 0;
    int m_nMask = 0;
    std::unique_ptr<double[]> m_limits;
};
