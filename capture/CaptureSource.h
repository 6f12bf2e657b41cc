#pragma once
// What a capture window takes its pictures and sound from: a local camera
// now, a network camera later. A source fills its own ring on its own
// threads and posts WM_CAMERA_FRAME (and WM_AUDIO_BLOCK for its sound) to
// the owner given at its start; the window drains it on the
// user-interface thread. Pictures are shared byte arrays that nobody
// changes once delivered, so a writer may hold one after a restart.

#include "capture/DsFilter.h"
#include "platform/COleDateTime.h"

#include <QByteArray>
#include <QString>

class WaveIn;

/// One picture: top-down BGR24 rows of format.width × 3 bytes, stamped
/// with the application clock when it arrived.
struct CaptureFrame
{
    QByteArray bgr;
    COleDateTime date;
    FrameFormat format;
};

class CaptureSource
{
public:
    /// A network camera's recording waits for its stream to settle.
    enum class Kind { local, network };

    virtual ~CaptureSource() = default;

    virtual Kind GetKind() const = 0;
    /// (Re)starts; 1 when running, 0 with the reason in the status text.
    virtual int Start() = 0;
    /// Ends the source's threads; nothing is delivered after it.
    virtual void Stop() = 0;
    /// The next unread picture; false when none waits.
    virtual bool GetFrame(CaptureFrame& frame) = 0;
    /// The pictures' form; zero before the first.
    virtual FrameFormat GetFormat() const = 0;
    /// Why the source gives nothing (a failed start, a lost connection);
    /// empty while it works.
    virtual QString GetStatusText() const = 0;
    /// The source's own sound, or null.
    virtual WaveIn* GetSoundSource() = 0;
    /// Pictures delivered since the last start.
    virtual qint64 GetFramesSinceStart() const = 0;
    /// A device event announced by WM_GRAPH_NOTIFY, once; 0 when none.
    virtual long TakeDeviceEvent() { return 0; }
    /// Switches the camera's autofocus, where it has one.
    virtual void SetAutofocus(bool) {}
};
