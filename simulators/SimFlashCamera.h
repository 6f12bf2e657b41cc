#pragma once
// The pictures of the simulated "Flash camera": dark, and white on the
// first picture at or after each whole second of the application clock
// (the device's clock while one runs), paced to the frame rate by the
// steady clock, without catching up on pictures missed while late. Raw BGR
// packets, decoded as a camera's are.

#include "platform/media/CameraSystem.h"

#include <chrono>
#include <functional>

class SimFlashPackets final : public CameraPacketSource
{
public:
    static constexpr char kDark = 0x10;
    static constexpr char kWhite = char(0xF0);

    /// The steady clock that paces the pictures and the wait on it; empty
    /// ones are the real ones. A test drives its own.
    struct Pacing
    {
        std::function<std::chrono::steady_clock::time_point()> now;
        std::function<void(std::chrono::steady_clock::duration)> sleep;
    };

    SimFlashPackets(int width, int height, int framesPerSecond, Pacing pacing = {});

    QString Codec() const override { return QStringLiteral("rawvideo"); }
    QString PixelFormat() const override { return QStringLiteral("bgr24"); }
    int Width() const override { return m_width; }
    int Height() const override { return m_height; }
    bool Next(QByteArray& packet, const std::atomic<bool>& stop) override;

    /// True for a picture made at \a ms (application clock, ms) after one
    /// made at \a lastMs: a whole second lies after \a lastMs, at or before \a ms.
    static bool IsFlash(qint64 lastMs, qint64 ms);

private:
    int m_width;
    int m_height;
    Pacing m_pacing;
    std::chrono::steady_clock::duration m_period;
    std::chrono::steady_clock::time_point m_due;
    qint64 m_frames = 0;
    qint64 m_lastMs = 0;
};
