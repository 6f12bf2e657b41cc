/*
 * Moves the memory image between amplifier and host one report at a time. StartRead or StartWrite
 * sets the phase and returns the opening command; after that the caller passes incoming reports to
 * OnReport and sends whatever the returned Step holds. The position is taken from the address and
 * count in each report, not from a counter kept here, while m_image and m_length are shared by
 * both directions.
 */
#include "acquisition/amplifier/CHid4EepromTransfer.h"

#include "acquisition/amplifier/AmpStrings.h"
#include "core/log/CLogFile.h"

#include <algorithm>
#include <cstring>

Hid4Report CHid4EepromTransfer::StartRead()
{
    // Clears the device area too, so a write started before the first chunk is back would store
    // zeros there.
    m_image.Clear();
    m_length = 0;
    m_phase = Phase::Reading;
    return MakeHid4Report(HID4_READ_EEPROM, kHid4EepromChunk, 0);
}

std::optional<Hid4Report> CHid4EepromTransfer::StartWrite(const CHid4Config& config, QString* error)
{
    // Build keeps bytes 0 to 15 of m_image, which is how the device area of the last read gets
    // written back.
    const int length = m_image.Build(config, error);
    if (length == 0)
        return std::nullopt;
    m_length = length;
    m_phase = Phase::Writing;
    return MakeHid4Report(HID4_BEGIN_WRITE);
}

CHid4EepromTransfer::Step CHid4EepromTransfer::OnReport(const std::uint8_t* payload, std::size_t size)
{
    if (size < std::size_t(kHid4EepromDataOffset))
        return {};
    if (payload[0] == HID4_EEPROM_DATA && m_phase == Phase::Reading)
        return OnData(payload, size);
    if (payload[0] == HID4_EEPROM_ACK && m_phase == Phase::Writing)
        return OnAcknowledge(payload);
    return {};
}

CHid4EepromTransfer::Step CHid4EepromTransfer::OnData(const std::uint8_t* payload, std::size_t size)
{
    const int count = payload[1];
    const int address = Hid4ReportAddress(payload);
    if (count > kHid4EepromChunk || address + count > CHid4EepromImage::kSize
        || std::size_t(kHid4EepromDataOffset + count) > size) {
        if (m_log)
            m_log->Printf("EEPROM chunk of %d bytes at %d lies outside the image\n", count, address);
        return FinishRead(CHid4EepromImage::Check::BadLength);
    }
    std::memcpy(m_image.Data() + address, payload + kHid4EepromDataOffset, size_t(count));
    // The header lies in the chunk at address 0, so the length is known from then on. With a
    // length of 130 the requests are 60 bytes at 0, 60 at 60 and 10 at 120; a bad header gives 0
    // and ends the read below.
    if (address == 0)
        m_length = m_image.HeaderLength();
    const int next = address + count;
    if (next < m_length) {
        Step step;
        step.send = MakeHid4Report(HID4_READ_EEPROM, std::min(m_length - next, kHid4EepromChunk), next);
        return step;
    }
    return FinishRead(m_length == 0 ? CHid4EepromImage::Check::BadLength : m_image.Parse(m_config));
}

// Ends the read either way with ReadDone; the caller tells failure by messageId. On Ok, Parse has
// already filled m_config.
CHid4EepromTransfer::Step CHid4EepromTransfer::FinishRead(CHid4EepromImage::Check check)
{
    m_phase = Phase::Idle;
    Step step;
    step.outcome = Outcome::ReadDone;
    if (check != CHid4EepromImage::Check::Ok) {
        m_config.InitConfig(25);
        step.messageId = check == CHid4EepromImage::Check::WrongFormat ? IDS_EEPROM_WRONG_FORMAT
                                                                       : IDS_EEPROM_ERROR;
    }
    return step;
}

// Address plus count is where the next chunk starts. For a length of 130, sums of 0, 60 and 120
// send 60, 60 and 10 bytes, and 130 sends the burn.
CHid4EepromTransfer::Step CHid4EepromTransfer::OnAcknowledge(const std::uint8_t* payload)
{
    const int next = Hid4ReportAddress(payload) + payload[1];
    Step step;
    if (next > m_length) {
        // An acknowledge of bytes the image does not have: burning now
        // would leave a broken image in the amplifier.
        if (m_log)
            m_log->Printf("EEPROM acknowledge up to %d ignored: the image ends at %d\n", next,
                          m_length);
        return step;
    }
    if (next < m_length) {
        const int count = std::min(m_length - next, kHid4EepromChunk);
        Hid4Report report = MakeHid4Report(HID4_WRITE_EEPROM, count, next);
        std::memcpy(report.data() + kHid4EepromDataOffset, m_image.Data() + next, size_t(count));
        step.send = report;
        if (m_log)
            m_log->Printf("write eeprom %d\n", next);
        return step;
    }
    step.send = MakeHid4Report(HID4_BURN_EEPROM);
    step.outcome = Outcome::Burned;
    // Idle makes OnReport ignore a repeated acknowledge, so one write burns once.
    m_phase = Phase::Idle;
    if (m_log)
        m_log->Printf("BURN EEPROM sent\n");
    return step;
}
