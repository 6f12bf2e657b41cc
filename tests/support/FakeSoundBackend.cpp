/*
 * Plays the part of a sound device in memory, with a test on one side and the code that uses the
 * stream on the other. Open makes a FakeSoundState that the stream and the backend's "last" share;
 * its mutex guards what both sides touch, and its condition variable wakes whoever waits for a
 * change. Pushed items go through "input" to Read, and written bytes gather in "output". The
 * methods from Push on act on "last", so they need an Open that succeeded before them.
 */
#include "tests/support/FakeSoundBackend.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace vmtest {

namespace {

class FakeSoundStream final : public SoundStream
{
public:
    FakeSoundStream(std::shared_ptr<FakeSoundState> state, SoundDirection direction)
        : m_state(std::move(state)), m_direction(direction)
    {
    }
    ~FakeSoundStream() override
    {
        // The backend still holds the state, so a test can see "closed" after the stream itself is
        // gone.
        std::lock_guard lock(m_state->mutex);
        m_state->closed = true;
        m_state->changed.notify_all();
    }

    // Never blocks: with nothing queued it returns at once, and waiting is left to Wait. A call
    // serves one item at most, so bytes of two pushes are not joined and an error keeps its place
    // between them.
    SoundIo Read(void* data, LONGLONG frames) override
    {
        std::lock_guard lock(m_state->mutex);
        SoundIo io;
        if (m_state->input.empty())
            return io;
        FakeSoundState::Input& item = m_state->input.front();
        if (item.error) {
            io.error = item.error;
            io.lostFrames = item.lostFrames;
        } else {
            // With 2-byte frames, a 10-byte item and a request for 3 frames, 6 bytes are copied
            // and 4 stay; the next call returns the other 2 frames.
            const qsizetype bytes =
                std::min<qsizetype>(item.bytes.size(), frames * m_state->format.nBlockAlign);
            std::memcpy(data, item.bytes.constData(), size_t(bytes));
            item.bytes.remove(0, bytes);
            io.frames = bytes / m_state->format.nBlockAlign;
            // What is left stays at the front of the queue, so InputTaken remains false until the
            // item is used up.
            if (!item.bytes.isEmpty())
                return io;
        }
        m_state->input.pop_front();
        m_state->changed.notify_all();
        return io;
    }

    SoundIo Write(const void* data, LONGLONG frames) override
    {
        std::lock_guard lock(m_state->mutex);
        SoundIo io;
        // A queued failure answers one call; it stores no bytes and uses up no room.
        if (!m_state->writeErrors.empty()) {
            io = m_state->writeErrors.front();
            m_state->writeErrors.pop_front();
            return io;
        }
        // Negative room means no limit. With room for 100 frames, a write of 160 takes 100, and
        // the next one takes 0 until there is room again.
        io.frames = m_state->writeRoom < 0 ? frames : std::min(frames, m_state->writeRoom);
        if (m_state->writeRoom >= 0)
            m_state->writeRoom -= io.frames;
        m_state->output.append(static_cast<const char*>(data),
                               qsizetype(io.frames * m_state->format.nBlockAlign));
        m_state->changed.notify_all();
        return io;
    }

    LONGLONG Position() override
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->position;
    }

    void Drop() override
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->drops;
        // The position starts again from 0, but "output" keeps what was written before the drop.
        m_state->position = 0;
    }

    void Wait(int timeoutMs, bool device) override
    {
        std::unique_lock lock(m_state->mutex);
        const auto ready = [&] {
            // An interrupt ends every kind of wait; the state of the device counts only if the
            // caller asked for it.
            if (m_state->interrupted)
                return true;
            if (!device)
                return false;
            // A queued error wakes capture just as bytes do. For playback, -1 is not 0, so a
            // stream without limit is ready at once.
            return m_direction == SoundDirection::Capture ? !m_state->input.empty()
                                                          : m_state->writeRoom != 0;
        };
        // A negative timeout waits without end, and 0 only checks the condition.
        if (timeoutMs < 0)
            m_state->changed.wait(lock, ready);
        else
            m_state->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        // Cleared however the wait ended. An Interrupt that comes before Wait is kept until then
        // and ends it at once, and several in a row count as one.
        m_state->interrupted = false;
    }

    void Interrupt() override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->interrupted = true;
        m_state->changed.notify_all();
    }

private:
    std::shared_ptr<FakeSoundState> m_state;
    SoundDirection m_direction;
};

} // namespace

QList<SoundDeviceInfo> FakeSoundBackend::Devices(SoundDirection direction)
{
    return direction == SoundDirection::Capture ? captureDevices : playbackDevices;
}

std::unique_ptr<SoundStream> FakeSoundBackend::Open(SoundDirection direction, const QString& device,
                                                    const WAVEFORMATEX& format, DWORD periodFrames,
                                                    QString* error)
{
    // A refused open is counted too, but leaves "last" on the stream opened before it, or null if
    // there was none.
    if (refusals > 0) {
        ++opens;
        --refusals;
        if (error)
            *error = QStringLiteral("refused");
        return nullptr;
    }
    // A new state for each stream: an earlier stream keeps its own, which the test no longer
    // reaches through "last".
    last = std::make_shared<FakeSoundState>();
    last->device = device;
    last->format = format;
    last->periodFrames = periodFrames;
    // Copied at opening, so a later change of the backend's value does not reach this stream.
    last->writeRoom = writeRoom;
    // Counted once the stream is there, for a test that waits on the count
    // and then looks at the stream.
    std::atomic_thread_fence(std::memory_order_release);
    ++opens;
    return std::make_unique<FakeSoundStream>(last, direction);
}

void FakeSoundBackend::Push(const QByteArray& bytes)
{
    std::lock_guard lock(last->mutex);
    last->input.push_back({bytes});
    last->changed.notify_all();
}

void FakeSoundBackend::PushError(int error, LONGLONG lostFrames)
{
    std::lock_guard lock(last->mutex);
    // Queued behind the bytes pushed earlier, so the error shows only after those have been read.
    last->input.push_back({{}, error, lostFrames});
    last->changed.notify_all();
}

void FakeSoundBackend::FailWrite(int error, LONGLONG lostFrames)
{
    std::lock_guard lock(last->mutex);
    last->writeErrors.push_back({0, error, lostFrames});
    last->changed.notify_all();
}

void FakeSoundBackend::SetPosition(LONGLONG frames)
{
    std::lock_guard lock(last->mutex);
    last->position = frames;
    last->changed.notify_all();
}

QByteArray FakeSoundBackend::Output() const
{
    std::lock_guard lock(last->mutex);
    return last->output;
}

bool FakeSoundBackend::InputTaken() const
{
    std::lock_guard lock(last->mutex);
    // Also true before anything was pushed; an error not yet read counts as input.
    return last->input.empty();
}

} // namespace vmtest
