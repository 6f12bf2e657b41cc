/*
 * Filters samples through a chain of sections in which the output history of one section is also
 * the input history of the next, so a pair of values per section plus one for the input is enough.
 * A step writes each new value over one no longer needed and then turns the ring by one slot
 * instead of shifting it. For blocks of frames, groups of channels are copied into lanes, run
 * together and copied back, which leaves each cascade ready for either way of processing.
 */
#include "core/signal/CBiquadCascade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <pmmintrin.h>
#endif

namespace {

// A silent stretch decays the sections' history into subnormal numbers,
// which the processor handles many times slower than others and which a
// section can go on circling in for ever. They lie hundreds of decades
// below any sample, so while frames are filtered they count as 0.
class SubnormalsAsZero
{
public:
#if defined(__x86_64__) || defined(__i386__)
    SubnormalsAsZero() : m_saved(_mm_getcsr())
    {
        // The control register belongs to the calling thread, so its old value is kept and put
        // back when the object goes out of scope.
        _mm_setcsr(m_saved | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON);
    }
    ~SubnormalsAsZero() { _mm_setcsr(m_saved); }

private:
    unsigned m_saved;
#endif
};

int RingSizeFor(int maxSections)
{
    int size = 1;
    // A power of two lets a mask do the wrapping, for negative offsets too. One section needs 4
    // values and gets 8; seven need 16 and get 32.
    while (size <= 2 * maxSections + 2)
        size *= 2;
    return size;
}

} // namespace

// The arrays get at least one element even for zero sections. Ring and limits start at zero; the
// coefficients do not, so they may be read only below m_nCount.
CBiquadCascade::CBiquadCascade(int maxSections)
    : m_nMax(std::max(maxSections, 0)),
      m_sections(new BiquadCoefficients[std::max(maxSections, 1)]),
      m_ring(new double[RingSizeFor(std::max(maxSections, 0))]()),
      m_nMask(RingSizeFor(std::max(maxSections, 0)) - 1),
      m_limits(new double[std::max(maxSections, 1)]())
{
}

CBiquadCascade::~CBiquadCascade() = default;

bool CBiquadCascade::Append(const BiquadCoefficients& c)
{
    if (m_nCount >= m_nMax)
        return false;
    m_sections[m_nCount++] = c;
    return true;
}

void CBiquadCascade::AddNotch(double fs, double f0, double r)
{
    Append(BiquadNotch(fs, f0, r));
}

void CBiquadCascade::AddLowPass(double fs, double fc, double a, double b)
{
    Append(BiquadLowPass(fs, fc, a, b));
}

void CBiquadCascade::AddHighPass(double fs, double fc, double a, double b, double limit)
{
    const BiquadCoefficients s = BiquadHighPass(fs, fc, a, b);
    // A pass-through (the display's cut-off 0, or one outside the band)
    // never guards.
    if (s.b1 == 0.0)
        limit = 0.0;
    // Only after a successful append is the last entry the new section's; on a full cascade this
    // would overwrite the limit of an earlier one.
    if (Append(s))
        m_limits[m_nCount - 1] = limit;
}

void CBiquadCascade::AddDifference()
{
    if (Append(BiquadDifference()))
        m_limits[m_nCount - 1] = 0.0;
}

void CBiquadCascade::AddLowPassSections(double fs, double fc, int order, const BiquadPair* pairs)
{
    // Order 4 takes 2 pairs, order 5 takes 3; pairs must hold that many.
    for (int i = 0; i < (order + 1) / 2; ++i)
        AddLowPass(fs, fc, pairs[i].a, pairs[i].b);
}

void CBiquadCascade::AddHighPassSections(double fs, double fc, int order, const BiquadPair* pairs)
{
    for (int i = 0; i < (order + 1) / 2; ++i)
        AddHighPass(fs, fc, pairs[i].a, pairs[i].b, 0.0);
}

void CBiquadCascade::Design(int kind, int family, int order, double fs, double fc)
{
    // Both indices are checked before the table is touched.
    const int row = BiquadOrderRow(order);
    if (row < 0 || !BiquadFamilyName(family))
        return;
    const BiquadPair* pairs = g_biquadFamilies[family][row];
    if (kind == 0)
        AddLowPassSections(fs, fc, order, pairs);
    else if (kind == 1)
        AddHighPassSections(fs, fc, order, pairs);
}

// Before a step, slots 0 and 1 hold the last two inputs, and slots 2i + 2 and 2i + 3 the last two
// outputs of section i, newest first.
double CBiquadCascade::Process(double x)
{
    double y = x;
    for (int i = 0; i < m_nCount; ++i) {
        const BiquadCoefficients& s = m_sections[i];
        // A reference, because the guard below also scales the stored previous output, which the
        // next section then reads as its input history.
        double& h2 = Slot(2 * i + 2);
        // The input term comes last: it is the one that waits for the
        // section before, so the others are summed meanwhile.
        double yn = ((s.b1 * Slot(2 * i) + s.b2 * Slot(2 * i + 1)) + (s.a1 * h2 + s.a2 * Slot(2 * i + 3)))
                    + s.b0 * y;
        const double limit = m_limits[i];
        // The guard scales once per step and does not clamp: with limit 100, an output of 150
        // becomes 135, still above it.
        if (limit != 0.0 && std::fabs(yn) > limit) {
            yn = yn * 0.9;
            h2 = h2 * 0.9;
        }
        // This slot held the section's oldest input, which nothing reads any more. After the turn
        // below it is slot 2i + 2, the newest output, and the former newest becomes the second.
        Slot(2 * i + 1) = yn;
        y = yn;
    }
    // From position 0 this wraps to the last index, since -1 & mask equals mask. The turn must
    // precede the store of x, which belongs in the new slot 0.
    m_nPosition = (m_nPosition - 1) & m_nMask;
    Slot(0) = x;
    return y;
}

void CBiquadCascade::ProcessFrames(CBiquadCascade* const* cascades, int channels, const float* in,
                                   float* out, std::int64_t frames, CascadeLanesIsa isa)
{
    if (channels <= 0 || frames <= 0)
        return;
    const SubnormalsAsZero subnormals;
    isa = ResolveCascadeLanesIsa(isa);
    const int perGroup = CascadeLanesPerGroup(isa);
    for (int first = 0; first < channels; first += perGroup) {
        const int lanes = std::min(perGroup, channels - first);
        CBiquadCascade* const* group = cascades + first;
        // The lanes share one mask and position, so every cascade of the group must have the same
        // ring size.
        const int ringSize = group[0]->GetRingSize();
        // A few frames do not pay for laying the lanes out.
        const bool sideBySide = frames >= 8 && ringSize <= kCascadeLanesMaxRing
            && std::all_of(group, group + lanes,
                           [&](const CBiquadCascade* c) { return c->GetRingSize() == ringSize; });
        if (!sideBySide) {
            for (int l = 0; l < lanes; ++l)
                for (std::int64_t t = 0; t < frames; ++t) {
                    // Each sample is read before its place is written, and a channel touches only
                    // its own column, so filtering in place works.
                    const std::int64_t at = t * channels + first + l;
                    out[at] = float(group[l]->Process(in[at]));
                }
            continue;
        }

        CascadeLanes c;
        c.mask = ringSize - 1;
        c.position = 0;
        c.sections = 0;
        for (int l = 0; l < lanes; ++l)
            c.sections = std::max(c.sections, group[l]->m_nCount);
        for (int i = 0; i < c.sections; ++i) {
            c.anyLimit[i] = false;
            c.allActive[i] = true;
            // Runs over the full group width, so lanes without a channel get zero coefficients and
            // an inactive mark too.
            for (int l = 0; l < perGroup; ++l) {
                const bool on = l < lanes && i < group[l]->m_nCount;
                const BiquadCoefficients s = on ? group[l]->m_sections[i] : BiquadCoefficients{};
                c.coef[i][0][l] = s.b0;
                c.coef[i][1][l] = s.b1;
                c.coef[i][2][l] = s.b2;
                c.coef[i][3][l] = s.a1;
                c.coef[i][4][l] = s.a2;
                c.limit[i][l] = on ? group[l]->m_limits[i] : 0.0;
                c.active[i][l] = on ? -1 : 0;
                c.anyLimit[i] = c.anyLimit[i] || c.limit[i][l] != 0.0;
                c.allActive[i] = c.allActive[i] && on;
            }
        }
        // Copying by slot rather than by ring index lines up cascades whose positions differ: slot
        // 0 of each lands at index 0, matching c.position = 0.
        for (int k = 0; k < ringSize; ++k)
            for (int l = 0; l < perGroup; ++l)
                c.ring[k][l] = l < lanes ? group[l]->Slot(k) : 0.0;

        RunCascadeLanes(c, in + first, out + first, frames, channels, lanes, isa);

        // The lanes moved by `frames` slots; so do the cascades.
        for (int l = 0; l < lanes; ++l) {
            CBiquadCascade& cascade = *group[l];
            // Set before the copy, because Slot() counts from it. Position 3 after 10 frames in a
            // ring of 32 gives -7 & 31 = 25, as 10 single steps would.
            cascade.m_nPosition = int((cascade.m_nPosition - frames) & cascade.m_nMask);
            for (int k = 0; k < ringSize; ++k)
                cascade.Slot(k) = c.ring[(c.position + k) & c.mask][l];
        }
    }
}

int CBiquadCascade::Preload(int n, double first, double second)
{
    n = std::min(n, m_nCount);
    // There is one pair more than there are sections, so the loop includes m_nCount. With 3
    // sections and n = 1, slots 0 to 3 are set and 4 to 7 cleared.
    for (int k = 0; k <= m_nCount; ++k) {
        const bool set = k <= n;
        Slot(2 * k) = set ? first : 0.0;
        Slot(2 * k + 1) = set ? second : 0.0;
    }
    return m_nPosition;
}

int CBiquadCascade::GetStateSize() const
{
    return int(sizeof(std::int32_t) + sizeof(double) * GetRingSize());
}

void* CBiquadCascade::SaveState(void* out) const
{
    auto* bytes = static_cast<unsigned char*>(out);
    const std::int32_t position = m_nPosition;
    std::memcpy(bytes, &position, sizeof position);
    bytes += sizeof position;
    // The ring is stored in memory order, so it has meaning only together with the position. For 8
    // sections that makes 4 + 32 * 8 = 260 bytes.
    std::memcpy(bytes, m_ring.get(), sizeof(double) * GetRingSize());
    return bytes + sizeof(double) * GetRingSize();
}

const void* CBiquadCascade::RestoreState(const void* in)
{
    const auto* bytes = static_cast<const unsigned char*>(in);
    std::int32_t position = 0;
    std::memcpy(&position, bytes, sizeof position);
    // Masking keeps any stored number inside the ring. The ring size is not stored, so the data
    // must come from a cascade with the same one.
    m_nPosition = position & m_nMask;
    bytes += sizeof position;
    std::memcpy(m_ring.get(), bytes, sizeof(double) * GetRingSize());
    return bytes + sizeof(double) * GetRingSize();
}
