#pragma once
// Reading and writing the model A amplifier's 328-byte memory. A read asks
// for 32-byte chunks from address 0 until the image is in; a write sends
// the image in 32-byte chunks, each after the amplifier acknowledged the
// one before, then burns; the driver reads the memory again after that.
//
// Model A reports carry [2..3] address and [4] count, and data from [5];
// a chunk that does not lie inside the image is dropped, so nothing the
// amplifier sends writes past the image or asks for a negative count.

#include "acquisition/amplifier/Hid4Protocol.h"
#include "acquisition/amplifier/ModelAEeprom.h"

#include <cstddef>
#include <optional>

class CLogFile;

/// The chunk the model A amplifier reads and writes at a time.
constexpr int kModelAEepromChunk = 32;
/// Where the data of a model A EEPROM report starts.
constexpr int kModelAEepromDataOffset = 5;

/// A model A command of \a kind with [1] count and [2..3] address.
inline Hid4Report MakeModelAReport(std::uint8_t kind, int count = 0, int address = 0)
{
    return MakeHid4Report(kind, count, address);
}

class CModelAEepromTransfer
{
public:
    enum class Phase { Idle, Reading, Writing };
    enum class Outcome {
        None,
        /// The whole image is in: Image() holds it.
        ReadDone,
        /// The last chunk was acknowledged and the burn sent.
        Burned,
    };
    struct Step {
        std::optional<Hid4Report> send;
        Outcome outcome = Outcome::None;
        /// The report lay outside the image and was dropped.
        bool dropped = false;
    };

    explicit CModelAEepromTransfer(CLogFile* log = nullptr) : m_log(log) {}

    /// Starts reading afresh: the request of the first chunk.
    Hid4Report StartRead();
    /// Starts writing \a image: its first chunk.
    Hid4Report StartWrite(const ModelAEeprom::Image& image);
    /// Handles one 64-byte report (EEPROM data or acknowledge); others, and
    /// those the phase does not expect, change nothing.
    Step OnReport(const std::uint8_t* payload, std::size_t size);

    Phase GetPhase() const { return m_phase; }
    const ModelAEeprom::Image& Image() const { return m_image; }

private:
    Step OnData(const std::uint8_t* payload, std::size_t size);
    Step OnAcknowledge(const std::uint8_t* payload);
    Hid4Report Chunk(int address) const;

    CLogFile* m_log;
    Phase m_phase = Phase::Idle;
    ModelAEeprom::Image m_image{};
};
