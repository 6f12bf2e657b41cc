#pragma once
// A serial amplifier as its driver meets it on the line. It answers Reset
// with its announcement (BIOS version and channel count), streams sample
// frames from Adc Init on at its own rate (200 Hz, 400 Hz for BIOS 0x92),
// flashes on photic commands (format A marks the frame of each flash) and
// puts impedance test signals on its channels between the impedance
// commands. Faults make it misbehave for a while from a given time on.
//
// Time is given by the caller in seconds since the amplifier was powered,
// so that it can be paced by a real clock or stepped.

#include "acquisition/drivers/RsProtocol.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <random>
#include <vector>

class SimRs232Amplifier
{
public:
    enum class Fault {
        BadSum,  // every 4th frame with a wrong sum, for a second
        Garbage, // bytes of noise (sync bytes among them) before every 4th frame, for a second
        Len0,    // a sync byte with length 0 or 1 before every 4th frame, for a second
        Short,   // every 4th sample frame with half its words, for a second
        Silence, // nothing at all for two seconds
        Close,   // the line itself goes away for two seconds (the runner's part)
    };
    struct ScheduledFault {
        Fault kind;
        double at; // seconds since power-on
    };

    /// Seconds each fault lasts.
    static double FaultSeconds(Fault kind);
    /// "badsum", "garbage", "len0", "short", "silence", "close".
    static bool ParseFault(const QString& name, Fault& kind);
    static const char* FaultName(Fault kind);

    /// \a channels 0: the count the driver knows for \a bios (8 for format
    /// A, 14 for format B).
    explicit SimRs232Amplifier(int bios = 0x91, int channels = 0);

    int GetBios() const { return m_bios; }
    int GetChannels() const { return m_channels; }
    double GetRate() const { return m_bios == 0x92 ? 400.0 : 200.0; }

    void AddFault(Fault kind, double at) { m_faults.push_back({kind, at}); }
    /// True while a fault of \a kind lasts at \a seconds.
    bool InFault(Fault kind, double seconds) const;

    /// Bytes from the host, arrived at \a seconds.
    void Receive(const BYTE* data, int size, double seconds);
    /// What the amplifier sends from the last call up to \a seconds:
    /// answers first, then every frame due.
    QByteArray Output(double seconds);
    /// Power lost and back: the amplifier waits for a Reset again.
    void PowerCycle();

    bool IsStreaming() const { return m_bStreaming; }
    bool IsMeasuringImpedance() const { return m_bImpedance; }
    /// Sample frames sent whole and valid since power-on.
    std::int64_t GetFramesSent() const { return m_nFramesSent; }
    /// What happened since the last call, one line each ("Reset", "Adc
    /// Init", "photic mode 3 on 5 off 20 flag 0", ...).
    QStringList TakeEvents();

    /// The impedance (kOhm) the test signals of channel \a k stand for; the
    /// last value is the reference's.
    static double ChannelImpedance(int k) { return 5.0 + k; }
    static double ReferenceImpedance() { return 4.0; }

private:
    void OnCommand(BYTE command, const BYTE* payload, int size, double seconds);
    QByteArray SampleFrame(std::int64_t index, double seconds);
    // Channel \a k at \a t seconds of the stream, in the amplifier's units.
    double SampleValue(int k, double t);
    // Bytes of noise to put between two frames.
    QByteArray Noise();
    bool FormatA() const { return m_bios == 0x80 || m_bios == 0x81; }

    int m_bios;
    int m_channels;
    CRsFrameParser m_parser;
    std::vector<ScheduledFault> m_faults;
    QByteArray m_answers;
    QStringList m_events;
    bool m_bStreaming = false;
    bool m_bImpedance = false;
    double m_streamStart = 0;
    std::int64_t m_nextFrame = 0;
    std::int64_t m_nFramesSent = 0;
    std::int64_t m_nFaultCounter = 0;
    // Photic flashes: period and the tick of the next one, in 2.5 ms ticks
    // from the stream's start; period 0 is off.
    int m_flashPeriod = 0;
    std::int64_t m_nextFlashTick = 0;
    std::minstd_rand m_noise{20240612};
};
