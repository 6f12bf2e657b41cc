// The serial amplifier's byte stream as its driver takes it: the first
// byte picks an amplifier of either sample format (and whether impedances
// are measured), the rest arrives in reads of up to 16 bytes, as from the
// port. Any stream gives frames or nothing, never a crash or a read past a
// frame.

#include "acquisition/drivers/CDrvRs.h"
#include "acquisition/drivers/RsProtocol.h"
#include "fuzz/FuzzScratch.h"
#include "platform/SerialPort.h"

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The channel schemas go to a settings file of this run.
    qputenv("VELMORA_REGISTRY", (ScratchFolder() + QStringLiteral("/registry.reg")).toLocal8Bit());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const BYTE kAmplifiers[][2] = {{0x80, 8}, {0x81, 16}, {0x90, 12}, {0x91, 14}, {0x92, 14}};
    const BYTE* amplifier = kAmplifiers[data[0] % 5];
    CDrvRs* driver = CDrvRs::Create(nullptr, nullptr, std::make_unique<TermiosSerialPort>(), false);
    const QByteArray info = RsProtocol::MakeFrame(RsProtocol::kInfo, amplifier, 2);
    driver->Receive(reinterpret_cast<const BYTE*>(info.constData()), int(info.size()));
    if (data[0] & 0x80) {
        const ImpedanceValue* values = nullptr;
        driver->SetCalibrator(1, &values);
    }
    for (size_t at = 1; at < size; at += 16)
        driver->Receive(data + at, int(std::min<size_t>(16, size - at)));
    int mask[CDrvRs::kMaxChannels];
    driver->GetOverscaleMask(mask);
    double marks[256];
    driver->ReadSyncMarks(marks, 256);
    driver->Release();
    return 0;
}
