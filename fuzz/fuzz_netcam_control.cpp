// A network camera's replies and sound of any bytes: the position and the
// preset list replies as the control reads them, and the sound stream's
// blocks of both kinds through the receiver's ring and its reader; never a
// crash, a read past a buffer or a value out of its range.
//
// Byte 0 picks what the rest is: bit 0 the reply kind, bit 1 the sound
// kind, bit 2 whether the rest is sound.

#include "capture/AxisCameraControl.h"
#include "capture/AxisWaveIn.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (mode & 4) {
        static AxisWaveIn in;
        const bool secondKind = mode & 2;
        for (qsizetype at = 0; at < rest.size(); at += AxisWaveIn::kBlockBytes) {
            const QByteArray block = rest.mid(at, AxisWaveIn::kBlockBytes);
            in.Receive(block.constData(), block.size(), secondKind);
            if ((at / AxisWaveIn::kBlockBytes) % 3 == 0) {
                COleDateTime time;
                const QByteArray run = in.Get(time);
                if (run.size() % 2 != 0 || run.size() > AxisWaveIn::kRingSamples * 2)
                    std::abort();
            }
        }
        return 0;
    }
    AxisCameraControl control;
    if (mode & 1) {
        control.TakePresets(rest);
        for (int n = -1; n <= AxisCameraControl::kPresets + 4; ++n)
            (void)control.GetPresetZoom(n);
    } else {
        control.TakePosition(rest);
        (void)AtofAnyDecimalPoint(QString::fromLatin1(rest));
    }
    return 0;
}
