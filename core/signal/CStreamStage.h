#pragma once
// One stage of a sample chain: a power-of-two ring of float samples with
// free-running 64-bit write and read positions. A producer pushes samples;
// Process moves every complete block into the next stage. The plain stage
// passes frames through unchanged; the last stage of a chain is read by
// outside readers through GetAt.
//
// One thread writes a stage (Push). Readers on other threads see samples
// up to GetWritePos(), and GetLost() tells them afterwards whether the
// producer overwrote any of what they read.

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

struct CFirRecord;

class CStreamStage
{
public:
    CStreamStage();
    virtual ~CStreamStage();
    CStreamStage(const CStreamStage&) = delete;
    CStreamStage& operator=(const CStreamStage&) = delete;

    // Discards any data: a zeroed ring of n samples (a power of two), both
    // positions 0.
    void AllocRing(int n);
    // Takes the label (and, in a FIR stage, taps, factor and coefficients)
    // from the record, then allocates a ring of n samples.
    virtual void Init(const CFirRecord& record, int n);

    // Stores a sample at the write position; never waits for readers.
    void Push(float value)
    {
        const std::int64_t w = m_nWrite.load(std::memory_order_relaxed);
        if (!m_ring)
            return;
        // Release on the sample too: a reader that sees it overwritten also
        // sees the write position that reports the loss.
        std::atomic_ref<float>(m_ring[w & m_nMask]).store(value, std::memory_order_release);
        m_nWrite.store(w + 1, std::memory_order_release);
    }
    // The sample in slot index AND mask; readers keep their own positions.
    float GetAt(std::int64_t index) const { return m_ring ? Sample(index) : 0.0f; }
    // GetAt of count samples from index on into out, in one pass.
    void CopyOut(std::int64_t index, float* out, std::int64_t count) const;

    // Moves every complete block into next; returns next.
    virtual CStreamStage* Process(CStreamStage* next);
    // At least one complete block is unread (never without channels).
    virtual bool HasBlock() const;
    // Takes the input rate and channel count, replaces them with this
    // stage's output rate and channel count, returns its delay in seconds.
    virtual double Configure(double& rate, int& channels);

    // Samples ever written (acquire: those samples are readable).
    std::int64_t GetWritePos() const { return m_nWrite.load(std::memory_order_acquire); }
    // Samples ever consumed through this stage's own read position.
    std::int64_t GetReadPos() const { return m_nRead.load(std::memory_order_acquire); }
    void SetReadPos(std::int64_t read) { m_nRead.store(read, std::memory_order_release); }
    // Written but not consumed, unmasked: more than GetRingSize() - 1 means
    // the producer overwrote some of them.
    std::int64_t GetUnread() const { return GetWritePos() - GetReadPos(); }
    // How many samples from index on are overwritten or being overwritten
    // (0: all intact). Call it after reading to validate what was read.
    std::int64_t GetLost(std::int64_t index) const;
    // Moves the own read position past lost samples, by whole frames;
    // returns the number of samples skipped.
    std::int64_t SkipLost();

    const QString& GetLabel() const { return m_strLabel; }
    int GetRingSize() const { return m_ring ? int(m_nMask + 1) : 0; }
    int GetChannels() const { return m_nChannels; }
    double GetRate() const { return m_dRate; }

protected:
    float Sample(std::int64_t index) const
    {
        return std::atomic_ref<float>(m_ring[index & m_nMask]).load(std::memory_order_relaxed);
    }

    QString m_strLabel;
    std::unique_ptr<float[]> m_ring;
    std::atomic<std::int64_t> m_nWrite{0};
    std::atomic<std::int64_t> m_nRead{0};
    std::int64_t m_nMask = 0;
    int m_nChannels = 0;
    double m_dRate = 0.0;
};
