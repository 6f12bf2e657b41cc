#pragma once
// The memory of a simulated HID amplifier: 4096 bytes that answer the
// amplifier's EEPROM commands with the reports the device sends. A read
// request gets one data report of at most 60 bytes; a write begins with
// command 8 (acknowledged with count 0 at address 0), each chunk is
// acknowledged, and only the burn moves the written bytes into the memory.
// Faults are injected by rewriting the answers before they go out.

#include "acquisition/amplifier/CHid4EepromTransfer.h"
#include "acquisition/amplifier/Hid4Protocol.h"

#include <QByteArray>

#include <array>
#include <functional>
#include <vector>

class SimEepromHid4
{
public:
    static constexpr int kSize = 4096;

    /// One command as the memory received it.
    struct Command {
        int kind;
        int count;
        int address;
    };

    /// \a contents fills the memory from address 0; the rest reads 0xFF,
    /// as an erased memory does. Longer contents are cut at 4096 bytes.
    explicit SimEepromHid4(const QByteArray& contents = {});

    /// Handles one output report; returns the reports the device answers
    /// with (none for commands that are not about the memory, and for the
    /// burn).
    std::vector<Hid4Report> OnOutput(const Hid4Report& command);

    /// Called on every answer before it is sent, to inject faults.
    void SetAnswerFilter(std::function<void(Hid4Report&)> filter) { m_filter = std::move(filter); }

    const std::array<std::uint8_t, kSize>& Memory() const { return m_memory; }
    const std::vector<Command>& Commands() const { return m_commands; }
    int BurnCount() const { return m_burns; }

private:
    std::vector<Hid4Report> Answer(Hid4Report report);

    std::array<std::uint8_t, kSize> m_memory;
    std::array<std::uint8_t, kSize> m_pending;
    std::vector<Command> m_commands;
    std::function<void(Hid4Report&)> m_filter;
    int m_burns = 0;
};

/// Passes \a first and everything the transfer asks for next to \a memory,
/// and the answers back, until the transfer reports an outcome (what it
/// sends with it still goes out), nothing is left to send, or 1000
/// commands went out. Returns the last step.
CHid4EepromTransfer::Step RunEepromTransfer(CHid4EepromTransfer& transfer, SimEepromHid4& memory,
                                            const Hid4Report& first);
