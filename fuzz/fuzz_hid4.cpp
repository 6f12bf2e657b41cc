// Report sequences as the HID amplifier's driver takes them: ADC reports
// in and out of order, memory transfers (read and write acknowledges) and
// flash reports of the stimulator, on a driver brought up once against the
// simulated amplifier. Any sequence gives frames or nothing, never a crash
// or a read or write past a buffer.

#include "acquisition/drivers/CDrvHid4.h"
#include "fuzz/FuzzHidBench.h"
#include "fuzz/FuzzScratch.h"
#include "simulators/SimHid4Amplifier.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("VELMORA_REGISTRY", (ScratchFolder() + QStringLiteral("/registry.reg")).toLocal8Bit());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzHidBench<CDrvHid4, SimHid4Amplifier> bench(std::make_shared<SimHid4Amplifier>(25));
    if (size == 0)
        return 0;
    CDrvHid4& driver = *bench.driver;
    const std::uint8_t flags = data[0];
    if (flags & 1)
        driver.ReadEeprom();
    if (flags & 2) {
        const ImpedanceValue* values = nullptr;
        driver.SetCalibrator(1, &values);
    }
    // Each record: one byte saying whose report it is, then up to 64 bytes.
    for (size_t at = 1; at < size; at += 65) {
        BYTE report[64] = {};
        std::memcpy(report, data + at + 1, std::min<size_t>(64, size - at - 1));
        if (data[at] & 0x80)
            driver.OnPhoticReport(report);
        else
            driver.OnReport(report);
    }
    if (flags & 2)
        driver.SetCalibrator(0, nullptr);
    int mask[128];
    driver.GetOverscaleMask(mask);
    double marks[256];
    driver.ReadSyncMarks(marks, 256);
    return 0;
}
