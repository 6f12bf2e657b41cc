#pragma once
// Shared by the network camera tests: a receiver of the camera's messages,
// the settable application clock, Axis.log in a file of the test, and reading
// a picture's number and colours.

#include "capture/AxisLog.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "platform/media/synth/FrameNumberCode.h"
#include "tests/support/ClockApp.h"
#include "tests/support/TempLogFile.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdlib>
#include <functional>
#include <map>

namespace netcamtest {

class Messages : public CMessageReceiver<QObject>
{
public:
    Messages()
    {
        for (UINT message : {WM_CAMERA_FRAME, WM_CAMERA_IO, WM_CAMERA_DENIED, WM_AUDIO_BLOCK})
            m_messages.On(message, [this, message](const AppMessageEvent& event) {
                ++counts[message];
                lastWParam[message] = event.wParam();
                return 0;
            });
    }
    // Handles posted messages until \a done holds.
    bool PumpUntil(const std::function<bool()>& done, int ms = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (true) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            if (timer.elapsed() > ms)
                return false;
            QThread::msleep(2);
        }
    }

    std::map<UINT, int> counts;
    std::map<UINT, WPARAM> lastWParam;
};

using vmtest::ClockApp;

class AxisLogFile : public vmtest::TempLogFile
{
public:
    AxisLogFile() : TempLogFile(AxisLog(), QStringLiteral("Axis.log")) {}
};

// The number drawn across the middle of a camera picture; -1 when unreadable.
inline qint64 PictureNumber(const QByteArray& frame, int width, int height)
{
    const int stride = width * 3;
    const auto* rows = reinterpret_cast<const uint8_t*>(frame.constData()) +
                       qsizetype(height / 2 - FrameNumberCode::kBlock) * stride;
    return FrameNumberCode::Read(rows, width, 2 * FrameNumberCode::kBlock, stride);
}

// True when the pixel at \a at is within \a tolerance of B, G, R.
inline bool PixelNear(const QByteArray& frame, qsizetype at, int b, int g, int r, int tolerance = 40)
{
    const auto* p = reinterpret_cast<const uint8_t*>(frame.constData()) + at;
    return std::abs(p[0] - b) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - r) <= tolerance;
}

} // namespace netcamtest
