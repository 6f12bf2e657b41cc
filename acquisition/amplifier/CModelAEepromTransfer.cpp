/*
 * Reads and writes the model A memory image as a chain of reports, each answer from the amplifier
 * prompting the next command. StartRead or StartWrite opens the chain and OnReport carries it on
 * until the image's end is reached, which returns the phase to Idle. The image has a fixed size,
 * so no length is taken from its contents, and its checksum is not examined here.
 */
#include "acquisition/amplifier/CModelAEepromTransfer.h"

#include "core/log/CLogFile.h"

#include <algorithm>
#include <cstring>

namespace {

// The address is low byte first: 0x3C then 0x01 gives 0x013C, 316.
int Address(const std::uint8_t* payload)
{
    return payload[2] | (payload[3] << 8);
}

} // namespace

Hid4Report CModelAEepromTransfer::StartRead()
{
    m_image.fill(0);
    m_phase = Phase::Reading;
    return MakeModelAReport(HID4_READ_EEPROM, kModelAEepromChunk, 0);
}

// The first data chunk itself opens the write; no begin command goes ahead of it.
Hid4Report CModelAEepromTransfer::StartWrite(const ModelAEeprom::Image& image)
{
    m_image = image;
    m_phase = Phase::Writing;
    return Chunk(0);
}

// Needs an address below kImageSize; the last chunk is cut to what remains.
Hid4Report CModelAEepromTransfer::Chunk(int address) const
{
    const int count = std::min(ModelAEeprom::kImageSize - address, kModelAEepromChunk);
    Hid4Report report = MakeModelAReport(HID4_WRITE_EEPROM, count, address);
    std::memcpy(report.data() + kHid4EepromDataOffset, m_image.data() + address, size_t(count));
    return report;
}

CModelAEepromTransfer::Step CModelAEepromTransfer::OnReport(const std::uint8_t* payload, std::size_t size)
{
    if (size < std::size_t(kModelAEepromDataOffset))
        return {};
    if (payload[0] == HID4_EEPROM_DATA && m_phase == Phase::Reading)
        return OnData(payload, size);
    if (payload[0] == HID4_EEPROM_ACK && m_phase == Phase::Writing)
        return OnAcknowledge(payload);
    return {};
}

CModelAEepromTransfer::Step CModelAEepromTransfer::OnData(const std::uint8_t* payload, std::size_t size)
{
    const int address = Address(payload);
    const int count = payload[4];
    Step step;
    // Checks both the image's end and the bytes really received before the copy. A bad chunk sets
    // dropped and sends nothing, and the phase stays Reading, so a later good chunk can still
    // continue the read.
    if (address + count > ModelAEeprom::kImageSize || std::size_t(kModelAEepromDataOffset + count) > size) {
        if (m_log)
            m_log->Printf("EEPROM chunk of %d bytes at %d lies outside the image\n", count, address);
        step.dropped = true;
        return step;
    }
    std::memcpy(m_image.data() + address, payload + kModelAEepromDataOffset, size_t(count));
    const int remaining = ModelAEeprom::kImageSize - (address + count);
    if (remaining > 0) {
        step.send = MakeModelAReport(HID4_READ_EEPROM, std::min(remaining, kModelAEepromChunk), address + count);
        return step;
    }
    m_phase = Phase::Idle;
    step.outcome = Outcome::ReadDone;
    return step;
}

// Address plus count of the acknowledged chunk is where the next one starts. The burn goes out
// when that sum equals the image size exactly; a larger one is dropped and the phase stays
// Writing.
CModelAEepromTransfer::Step CModelAEepromTransfer::OnAcknowledge(const std::uint8_t* payload)
{
    const int next = Address(payload) + payload[4];
    Step step;
    if (next > ModelAEeprom::kImageSize) {
        if (m_log)
            m_log->Printf("EEPROM acknowledge up to %d ignored: the image ends at %d\n", next,
                          ModelAEeprom::kImageSize);
        step.dropped = true;
        return step;
    }
    if (next < ModelAEeprom::kImageSize) {
        step.send = Chunk(next);
        if (m_log)
            m_log->Printf("write eeprom %d\n", next);
        return step;
    }
    step.send = MakeModelAReport(HID4_BURN_EEPROM);
    step.outcome = Outcome::Burned;
    // Further acknowledges are ignored from here on, so the burn is not sent twice.
    m_phase = Phase::Idle;
    if (m_log)
        m_log->Printf("BURN EEPROM sent\n");
    return step;
}
