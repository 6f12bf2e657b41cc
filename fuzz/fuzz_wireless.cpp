// The packets of the two wireless receivers as their drivers take them:
// the first byte picks the receiver, the rest arrives in reports of 64
// bytes (the last one padded). Any packets give frames, a state and a link
// level, or nothing, never a crash or a read past a report.

#include "acquisition/drivers/CDrvRadio.h"
#include "acquisition/drivers/CDrv_nRF24.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QString path = QStringLiteral("/nonexistent/hidraw");
    CDrvWireless* driver = nullptr;
    if (data[0] & 1)
        driver = CDrvRadio::Create(path, nullptr, DeviceNodeOpener::Instance(), nullptr, false);
    else
        driver = CDrv_nRF24::Create(path, nullptr, DeviceNodeOpener::Instance(), nullptr, false);
    if (data[0] & 2)
        CDrvRadio::SetPreviousCounter(0xFFFFFFF0u);
    for (size_t at = 1; at < size; at += 64) {
        std::array<BYTE, 64> report{};
        std::memcpy(report.data(), data + at, std::min<size_t>(64, size - at));
        driver->HandlePacket(report.data());
    }
    int mask[CDrvWireless::kChannels];
    driver->GetOverscaleMask(mask);
    driver->GetLinkLevel();
    driver->GetCurrentTime();
    driver->Release();
    return 0;
}
