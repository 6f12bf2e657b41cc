// The HID amplifier's memory as the amplifier sends it: raw images through
// the parser, and reports of any content through the read and the write.
// Nothing may be written past the image, and no request may ask for bytes
// past it.

#include "acquisition/amplifier/CHid4EepromTransfer.h"
#include "simulators/SimEepromHid4.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void CheckRequest(const std::optional<Hid4Report>& send)
{
    const bool chunk = send && ((*send)[0] == HID4_READ_EEPROM || (*send)[0] == HID4_WRITE_EEPROM);
    if (chunk && ((*send)[1] > kHid4EepromChunk
                  || Hid4ReportAddress(send->data()) + (*send)[1] > CHid4EepromImage::kSize))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    if (mode % 3 == 0) {
        // The memory holds the input; the transfer reads it as the driver does.
        SimEepromHid4 memory(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        CHid4EepromTransfer transfer;
        RunEepromTransfer(transfer, memory, transfer.StartRead());
        return 0;
    }
    // The input is a stream of reports, answering a read or a write.
    CHid4EepromTransfer transfer;
    if (mode % 3 == 1) {
        transfer.StartRead();
    } else {
        CHid4Config config;
        config.InitConfig(50);
        transfer.StartWrite(config);
    }
    for (size_t at = 0; at < size; at += 64) {
        Hid4Report report{};
        std::memcpy(report.data(), data + at, std::min<size_t>(64, size - at));
        report[0] = (report[0] & 1) ? HID4_EEPROM_DATA : HID4_EEPROM_ACK;
        CheckRequest(transfer.OnReport(report.data(), std::min<size_t>(64, size - at)).send);
    }
    return 0;
}
