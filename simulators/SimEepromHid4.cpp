/*
 * Plays the EEPROM side of a HID amplifier against a CHid4EepromTransfer. Two arrays carry a
 * write: chunks land in m_pending and reach m_memory at the burn, while reads are served from
 * m_memory, so an unburnt write stays invisible. Answers pass through the filter, and
 * RunEepromTransfer carries reports between the two sides until the transfer ends.
 */
#include "simulators/SimEepromHid4.h"

#include <algorithm>
#include <cstring>

SimEepromHid4::SimEepromHid4(const QByteArray& contents)
{
    m_memory.fill(0xFF);
    std::memcpy(m_memory.data(), contents.constData(), size_t(std::min<qsizetype>(contents.size(), kSize)));
    m_pending = m_memory;
}

std::vector<Hid4Report> SimEepromHid4::Answer(Hid4Report report)
{
    if (m_filter)
        m_filter(report);
    return {report};
}

std::vector<Hid4Report> SimEepromHid4::OnOutput(const Hid4Report& command)
{
    const int kind = command[0];
    if (kind != HID4_READ_EEPROM && kind != HID4_BEGIN_WRITE && kind != HID4_WRITE_EEPROM
        && kind != HID4_BURN_EEPROM)
        return {};
    const int count = command[1];
    const int address = Hid4ReportAddress(command.data());
    // Logged as asked, before clamping. A request for 60 bytes at address 4090 is answered with 6,
    // and one beyond the end gives a negative difference, so 0 bytes.
    m_commands.push_back({kind, count, address});
    // What one report can carry of what lies inside the memory.
    const int n = std::clamp(std::min(count, kSize - address), 0, kHid4EepromChunk);
    switch (kind) {
    case HID4_READ_EEPROM: {
        Hid4Report data = MakeHid4Report(HID4_EEPROM_DATA, n, address);
        if (n > 0)
            std::memcpy(data.data() + kHid4EepromDataOffset, m_memory.data() + address, size_t(n));
        return Answer(data);
    }
    case HID4_BEGIN_WRITE:
        // Starts from the present contents, so bytes the write leaves out survive the burn and
        // chunks of an abandoned write are dropped.
        m_pending = m_memory;
        return Answer(MakeHid4Report(HID4_EEPROM_ACK, 0, 0));
    case HID4_WRITE_EEPROM:
        if (n > 0)
            std::memcpy(m_pending.data() + address, command.data() + kHid4EepromDataOffset, size_t(n));
        return Answer(MakeHid4Report(HID4_EEPROM_ACK, n, address));
    default: // the burn
        m_memory = m_pending;
        ++m_burns;
        return {};
    }
}

CHid4EepromTransfer::Step RunEepromTransfer(CHid4EepromTransfer& transfer, SimEepromHid4& memory,
                                            const Hid4Report& first)
{
    CHid4EepromTransfer::Step last;
    std::optional<Hid4Report> next = first;
    for (int sent = 0; next && sent < 1000; ++sent) {
        // Copied because next is cleared before the answers are handled; if none sets it again,
        // the loop ends.
        const Hid4Report command = *next;
        next.reset();
        for (const Hid4Report& answer : memory.OnOutput(command)) {
            last = transfer.OnReport(answer.data(), answer.size());
            if (last.send)
                next = last.send;
            if (last.outcome != CHid4EepromTransfer::Outcome::None) {
                // The burn that ends a write still goes out.
                if (next)
                    memory.OnOutput(*next);
                return last;
            }
        }
    }
    return last;
}
