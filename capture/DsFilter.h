#pragma once
// The capture sink: where a local camera's capture threads put what they
// take. Pictures go into a ring of 32 frames, each stamped with the
// application clock when it arrives; sound goes through the decimating
// sound ring. Every arrival is announced to the owner (WM_CAMERA_FRAME,
// WM_AUDIO_BLOCK, WM_AUDIO_FORMAT). Receiving never blocks for long; the
// user-interface thread reads.

#include "capture/DsSoundRing.h"
#include "capture/FrameFormat.h"
#include "platform/COleDateTime.h"

#include <QByteArray>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class QObject;

class DsFilter
{
public:
    static constexpr int kFrames = 32;

    /// \a soundRate: the wanted sound rate, 0 for no sound ring; \a stereo:
    /// keep two channels when the sound has two.
    DsFilter(QObject* owner, DWORD soundRate, bool stereo);
    ~DsFilter();
    DsFilter(const DsFilter&) = delete;
    DsFilter& operator=(const DsFilter&) = delete;

    /// Stores a picture of \a width x \a height. The first picture fixes the
    /// stream's form; a picture of another size is dropped (with a log
    /// line), and one shorter than its size is filled out with black.
    void ReceiveVideo(QByteArray picture, int width, int height);
    /// Passes 16-bit samples in \a format to the sound ring; a format other
    /// than the last one rebuilds the ring first.
    void ReceiveSound(const WAVEFORMATEX& format, const short* samples, size_t count);

    /// The next unread frame with its stamp; null when none is unread. A
    /// reader more than 32 frames behind skips to the oldest frame kept.
    QByteArray Get(COleDateTime& stamp);
    /// The stream's form; zero before the first picture.
    FrameFormat GetFormat() const;
    /// The sound ring; null without sound.
    DsSoundRing* GetSoundRing() { return m_sound.get(); }

    LONGLONG GetWrittenFrames() const { return m_written.load(std::memory_order_acquire); }
    LONGLONG GetDroppedFrames() const { return m_dropped.load(std::memory_order_acquire); }

private:
    struct Slot
    {
        QByteArray frame; // shared, never changed once stored
        COleDateTime stamp;
    };

    QObject* m_owner;
    DWORD m_soundRate;
    bool m_stereo;
    std::unique_ptr<DsSoundRing> m_sound;
    WAVEFORMATEX m_soundFormat{};

    mutable std::mutex m_mutex; // the slots and the stream's form
    std::array<Slot, kFrames> m_slots;
    FrameFormat m_format;
    std::atomic<LONGLONG> m_written{0};
    std::atomic<LONGLONG> m_read{0};
    std::atomic<LONGLONG> m_dropped{0};
};
