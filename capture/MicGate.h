#pragma once
// The doctor's microphone towards a network camera's loudspeaker: a ring
// of the last 32 blocks that opens when a block is louder than the
// threshold and lets through from two blocks before it to eight after the
// last loud one, one block per block pushed, so speech reaches the camera
// two blocks late and quiet blocks outside that span are dropped. The
// lead-in never reaches before the first block, so a loud first block is
// heard too, nor back over blocks already sent.

#include <QByteArray>

#include <array>

class MicGate
{
public:
    static constexpr int kSlots = 32;
    static constexpr int kLeadIn = 2;
    static constexpr int kTail = 8;
    static constexpr int kDefaultThreshold = 8;

    explicit MicGate(int threshold = kDefaultThreshold) : m_threshold(threshold) {}

    void SetThreshold(int threshold) { m_threshold = threshold; }
    int GetThreshold() const { return m_threshold; }

    /// Takes a block of 16-bit samples and returns the block to send now,
    /// empty when none.
    QByteArray Push(const QByteArray& block);
    bool IsOpen() const { return m_read < m_end; }
    /// The bit length of the loudest sample of the last block pushed.
    int GetLevel() const { return m_level; }
    qint64 GetCount() const { return m_count; }

private:
    struct Slot
    {
        QByteArray block;
        int level = 0;
    };

    std::array<Slot, kSlots> m_ring;
    int m_threshold;
    int m_level = 0;
    qint64 m_count = 0;
    qint64 m_read = 0;
    qint64 m_end = 0;
};
