// The model A amplifier's driver on the reports it takes: a 328-byte memory
// image delivered in 32-byte chunks (either layout, any damage), followed
// by any reports (ADC frames, memory data and acknowledges at any address
// and count), on a driver brought up once against the simulated amplifier.
// Any input gives a record, frames or nothing, never a crash or a read or
// write past a buffer.

#include "acquisition/drivers/CDrvHidA2.h"
#include "fuzz/FuzzHidBench.h"
#include "fuzz/FuzzScratch.h"
#include "simulators/SimModelAAmplifier.h"

#include <algorithm>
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
    static FuzzHidBench<CDrvHidA2, SimModelAAmplifier> bench(std::make_shared<SimModelAAmplifier>(2, 20));
    if (size == 0)
        return 0;
    CDrvHidA2& driver = *bench.driver;
    const std::uint8_t flags = data[0];
    ++data;
    --size;

    // The image, as the amplifier would send it in answer to a read.
    ModelAEeprom::Image image{};
    const size_t imageBytes = std::min<size_t>(size, image.size());
    std::memcpy(image.data(), data, imageBytes);
    data += imageBytes;
    size -= imageBytes;
    driver.ReadEeprom();
    for (int address = 0; address < ModelAEeprom::kImageSize; address += kModelAEepromChunk) {
        BYTE report[64] = {};
        const int count = std::min(kModelAEepromChunk, ModelAEeprom::kImageSize - address);
        report[0] = 2;
        report[2] = BYTE(address & 0xFF);
        report[3] = BYTE(address >> 8);
        report[4] = BYTE(count);
        std::memcpy(report + kModelAEepromDataOffset, image.data() + address, size_t(count));
        driver.OnReport(report);
    }
    driver.Pass();
    if (flags & 1) {
        const ImpedanceValue* values = nullptr;
        driver.SetCalibrator(1, &values);
    }
    if (flags & 2)
        driver.WriteConfig();
    for (size_t at = 0; at < size; at += 64) {
        BYTE report[64] = {};
        std::memcpy(report, data + at, std::min<size_t>(64, size - at));
        driver.OnReport(report);
    }
    if (flags & 1)
        driver.SetCalibrator(0, nullptr);
    int mask[128];
    driver.GetOverscaleMask(mask);
    return 0;
}
