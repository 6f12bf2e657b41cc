#pragma once
// What the sound tests share: the settable application clock, Wave.log in a
// temporary file, a receiver of sound block messages, and sample helpers.

#include "core/log/CLogFile.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "platform/sound/WaveFormat.h"
#include "platform/sound/WaveLog.h"
#include "tests/support/ClockApp.h"
#include "tests/support/FakeSoundBackend.h"
#include "tests/support/TempLogFile.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdint>
#include <cstring>
#include <vector>

namespace soundtest {

// 16-bit mono at 8 kHz.
inline const WAVEFORMATEX kMono8k = MakePcmFormat(8000, 1, 16);

using vmtest::ClockApp;

// Wave.log written to a file of the test while this lives.
class WaveLogFile : public vmtest::TempLogFile
{
public:
    WaveLogFile() : TempLogFile(WaveLog(), QStringLiteral("Wave.log")) {}
};

// Counts WM_AUDIO_BLOCK messages and the sources they name.
class BlockMessages : public CMessageReceiver<QObject>
{
public:
    BlockMessages()
    {
        m_messages.On(WM_AUDIO_BLOCK, [this](const AppMessageEvent& message) {
            sources.push_back(message.wParam());
            return 0;
        });
    }
    // Handles posted messages until \a count have come.
    bool WaitFor(size_t count)
    {
        return vmtest::WaitUntil([&] {
            QCoreApplication::processEvents();
            return sources.size() >= count;
        });
    }

    std::vector<WPARAM> sources;
};

inline QByteArray Samples(const std::vector<std::int16_t>& values)
{
    return QByteArray(reinterpret_cast<const char*>(values.data()), qsizetype(values.size() * 2));
}

inline std::vector<std::int16_t> Values(const QByteArray& bytes)
{
    std::vector<std::int16_t> values(size_t(bytes.size() / 2));
    std::memcpy(values.data(), bytes.constData(), values.size() * 2);
    return values;
}

// \a count 16-bit samples counting up from \a first, wrapping.
inline QByteArray Ramp(int first, int count)
{
    std::vector<std::int16_t> values(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values[size_t(i)] = std::int16_t(first + i);
    return Samples(values);
}

} // namespace soundtest
