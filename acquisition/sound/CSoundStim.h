#pragma once
// The sound stimulator: repeated tone bursts, clicks or a sound file, to
// the left ear, the right or both, attenuated in 5 dB steps. One period of
// the stimulus is synthesised into a 16-bit stereo buffer and played the
// number of times asked for (without end: as long as 2^31 - 1 samples
// last). Every start and stop is entered into the recording as an event.
//
// States: idle -> playing (Start) -> idle (Stop: the toggle, the end of the
// last loop through the toggle, or exit).

#include "platform/sound/SoundLoopPlayer.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class SoundBackend;
class SoundStimHost;

class CSoundStim
{
public:
    enum Kind { kTone = 0, kClicks = 1, kFile = 2 };
    enum Ear { kLeft = 1, kRight = 2 };

    /// Repetition rates in 0.1 Hz.
    static constexpr std::array<int, 34> kRates{1,  2,  3,   4,   5,   6,   7,   8,   9,
                                                10, 20, 30,  40,  50,  60,  70,  80,  90,
                                                100, 110, 120, 130, 140, 150, 160, 170, 180,
                                                190, 200, 210, 220, 230, 240, 250};
    static constexpr int kToneRate = 48000;
    static constexpr std::int64_t kMaxTotal = 0x7FFFFFFF;
    static constexpr int kUnendingLoops = 65535;
    static inline const QString kSection = QStringLiteral("Audio Stimulation");
    /// A sound made for the program; the resource plays as a file does.
    static inline const QString kDefaultFile = QStringLiteral(":/sounds/stimulus.wav");

    /// \a backend: where devices come from; null for the program's (ALSA).
    explicit CSoundStim(SoundBackend* backend = nullptr);
    ~CSoundStim();
    CSoundStim(const CSoundStim&) = delete;
    CSoundStim& operator=(const CSoundStim&) = delete;

    /// Where the output devices come from.
    SoundBackend& GetBackend() const { return m_backend; }
    /// The application; without one no event is entered and no end posted.
    void SetHost(SoundStimHost* host) { m_host = host; }

    void LoadSettings();
    void SaveSettings() const;

    /// Stops, synthesises, finds the device named by "AudioDevice" and plays
    /// the buffer looped; records the start event. False (a message says
    /// why) when nothing plays.
    bool Start();
    /// The same on the output device \a device names, as "AudioDevice" would.
    bool Start(const QString& device);
    /// When playing: stops and records the stop event.
    void Stop();
    /// Builds the buffer of the current settings; false (a message says
    /// why) when there is none.
    bool Synthesize();
    /// The one-line text of the stimulus that the events carry.
    QString Describe() const;

    bool IsPlaying() const { return m_playing.load(std::memory_order_acquire); }
    /// True while \a stimulus (a number of PostStimulusEnd) is the one playing.
    bool IsCurrent(ULONGLONG stimulus) const { return IsPlaying() && stimulus == m_stimulus; }
    /// Whole loops the device has played of the current stimulus.
    LONGLONG GetLoopsPlayed() const { return m_player.GetLoopsPlayed(); }

    /// The synthesised period: interleaved left and right samples.
    const std::vector<std::int16_t>& GetBuffer() const { return m_buffer; }
    int GetSampleCount() const { return int(m_buffer.size()); }
    std::int64_t GetTotal() const { return m_total; }
    int GetSampleRate() const { return m_rate; }
    /// Times the period is played: total / n (0 stands for 65535).
    LONGLONG GetLoopCount() const;

    /// \a rate held to the rate table: the nearest entry, the lower on a tie.
    static int HoldRate(int rate);
    /// The output device that \a wanted names: a device's name, or the first
    /// line of its description; empty when none does.
    static QString FindDevice(const QList<SoundDeviceInfo>& devices, const QString& wanted);

    // The settings of "Audio Stimulation".
    int Application = kLeft | kRight;
    int Type = kTone;
    int Intensity = 0;       // dB of attenuation
    int Freq = 1000;         // Hz
    int ToneDuration = 250;  // ms
    int Rise = 10;           // 48 frames a unit
    int ToneRate = 100;
    int ToneAmount = 0;      // 0: without end
    int Compression = 1;     // stored inverted as "Rarefaction"
    int Bipolar = 0;         // stored inverted as "Unipolar"
    int ClickDuration = 250; // µs
    int ClickRate = 100;
    int ClickAmount = 0;
    QString File = kDefaultFile;
    int FileRate = 5;
    int FileAmount = 0;

private:
    void SynthesizeTone();
    void SynthesizeClicks();
    bool SynthesizeFile();
    void ApplyEars();
    void AddEvent(int value);

    SoundStimHost* m_host = nullptr;
    SoundLoopPlayer m_player;
    SoundBackend& m_backend;
    std::atomic<bool> m_playing{false};
    ULONGLONG m_stimulus = 0;
    std::vector<std::int16_t> m_buffer;
    std::int64_t m_total = 0;
    int m_rate = kToneRate;
};
