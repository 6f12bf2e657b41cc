#pragma once
// Reading and writing the HID amplifier's memory, as a state machine that
// a driver feeds with the amplifier's reports and that says what to send
// back. A read asks for 60-byte chunks until the length the image names
// is in; a write begins with command 8 and sends each chunk only when the
// amplifier has acknowledged the one before, then burns; the driver reads
// the memory again after the burn.
//
// Nothing the amplifier sends can make it write past the image or ask for
// bytes beyond it: a chunk of more than 60 bytes or one that ends past
// 4096, like a length outside the image's bounds, fails the read.

#include "acquisition/amplifier/CHid4Config.h"
#include "acquisition/amplifier/CHid4EepromImage.h"
#include "acquisition/amplifier/Hid4Protocol.h"
#include "platform/WinTypes.h"

#include <QString>

#include <cstddef>
#include <optional>

class CLogFile;

class CHid4EepromTransfer
{
public:
    enum class Phase { Idle, Reading, Writing };
    enum class Outcome {
        None,
        /// The read ended: Config() holds what was read or, when MessageId
        /// names a failure, the 25-channel preset.
        ReadDone,
        /// The last chunk was acknowledged and the burn sent: the memory
        /// should be read again.
        Burned,
    };
    struct Step {
        std::optional<Hid4Report> send;
        Outcome outcome = Outcome::None;
        /// IDS_EEPROM_ERROR or IDS_EEPROM_WRONG_FORMAT after a failed read.
        UINT messageId = 0;
    };

    /// \a log, when given, receives the driver's lines of the write.
    explicit CHid4EepromTransfer(CLogFile* log = nullptr) : m_log(log) {}

    /// Starts reading the image afresh: the request for its first chunk.
    Hid4Report StartRead();
    /// Builds the image of \a config (the device area as last read) and
    /// starts writing it: the begin-write command. None, with the reason in
    /// \a error, when the configuration does not fit; nothing changes then.
    std::optional<Hid4Report> StartWrite(const CHid4Config& config, QString* error = nullptr);
    /// Handles one report of the amplifier (EEPROM data or acknowledge);
    /// reports of other kinds, and those the current phase does not expect,
    /// change nothing.
    Step OnReport(const std::uint8_t* payload, std::size_t size);

    Phase GetPhase() const { return m_phase; }
    /// The configuration of the last completed read.
    const CHid4Config& Config() const { return m_config; }
    const CHid4EepromImage& Image() const { return m_image; }
    /// L of the image being read or written; 0 while unknown.
    int Length() const { return m_length; }

private:
    Step OnData(const std::uint8_t* payload, std::size_t size);
    Step OnAcknowledge(const std::uint8_t* payload);
    Step FinishRead(CHid4EepromImage::Check check);

    CLogFile* m_log;
    Phase m_phase = Phase::Idle;
    CHid4EepromImage m_image;
    CHid4Config m_config;
    int m_length = 0;
};
