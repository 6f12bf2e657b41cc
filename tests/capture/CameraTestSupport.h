#pragma once
// Shared by the local camera tests: a receiver that counts the messages a
// camera and its sink post, and VideoCamera.log in a file of the test.

#include "capture/VideoCameraLog.h"
#include "core/log/CLogFile.h"
#include "core/messages/AppMessage.h"
#include "core/messages/AppMessages.h"
#include "tests/support/FakeSoundBackend.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>

#include <map>

namespace cameratest {

class Messages : public CMessageReceiver<QObject>
{
public:
    Messages()
    {
        for (UINT message : {WM_CAMERA_FRAME, WM_AUDIO_BLOCK, WM_AUDIO_FORMAT, WM_GRAPH_NOTIFY})
            m_messages.On(message, [this, message](const AppMessageEvent& event) {
                ++counts[message];
                lastWParam[message] = event.wParam();
                return 0;
            });
    }
    // Handles posted messages until \a done holds.
    bool PumpUntil(const std::function<bool()>& done, int ms = 20000)
    {
        return vmtest::WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                return done();
            },
            ms);
    }
    void Pump() { QCoreApplication::processEvents(); }

    std::map<UINT, int> counts;
    std::map<UINT, WPARAM> lastWParam;
};

class CameraLogFile
{
public:
    CameraLogFile() : m_path(vmtest::MakeTempFolder() + QStringLiteral("/VideoCamera.log"))
    {
        VideoCameraLog().Open(m_path);
        VideoCameraLog().SetEnabled(true);
    }
    ~CameraLogFile()
    {
        VideoCameraLog().SetEnabled(false);
        VideoCameraLog().Close();
    }
    QString Text() const
    {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }

private:
    QString m_path;
};

} // namespace cameratest
