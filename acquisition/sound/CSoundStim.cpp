/*
 * Turns the stimulus settings into one period of sound and loops it on an output device.
 * Synthesize builds the buffer for the chosen kind, and ApplyEars then attenuates it and mutes the
 * unused ear. Start plays that buffer as often as GetLoopCount says and enters an event; Stop ends
 * it and enters another. The end of the last loop is only posted to the host, and m_playing stays
 * set until Stop runs. Sizes and totals count single samples, two to a frame, unless a variable is
 * named for frames.
 */
#include "acquisition/sound/CSoundStim.h"

#include "acquisition/sound/SoundStimHost.h"
#include "acquisition/sound/SoundStimStrings.h"
#include "acquisition/sound/WavStimulus.h"
#include "core/messages/UserPrompts.h"
#include "core/settings/ProductSection.h"
#include "core/settings/Profile.h"
#include "core/strings/StringTable.h"
#include "core/text/TextFormat.h"
#include "model/CVmEvent.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <numbers>

// Resources of a static library are registered by name, from outside any namespace.
static void InitSoundResources()
{
    Q_INIT_RESOURCE(sounds);
}

namespace {

constexpr int kToneAmplitude = 32000;
constexpr int kClickAmplitude = 27000;
constexpr int kRiseFrames = 48;
// Interleaved samples of one second at 48 kHz, and per millisecond.
constexpr std::int64_t kSamplesPerSecond = 2 * CSoundStim::kToneRate;
constexpr std::int64_t kSamplesPerMs = kSamplesPerSecond / 1000;

// Samples of one period at \a rate (0.1 Hz) for a buffer of \a sampleRate,
// whole frames only so that left and right never swap between loops.
std::int64_t PeriodSamples(std::int64_t sampleRate, int rate)
{
    // Two samples a frame and ten rate units a hertz make the 20. At 48000 and rate 100 (10 Hz) a
    // period is 9600 samples, or 100 ms; at 44100 and rate 240 the quotient 3675 is odd and
    // becomes 3674. HoldRate never gives 0, so the division is sound for any setting.
    return (sampleRate * 20 / CSoundStim::HoldRate(rate)) & ~std::int64_t(1);
}

std::int64_t TotalOf(std::int64_t n, int amount)
{
    // An amount of 0 or less means without end, which is the largest total: about 6.2 hours at 48
    // kHz.
    if (amount <= 0)
        return CSoundStim::kMaxTotal;
    return std::min(n * amount, CSoundStim::kMaxTotal);
}

// "1/8" .. "2" for the five lengths of the lists, else \a otherId's form.
QString DurationText(int value, UINT otherId)
{
    // The same numbers serve both units: 125 is an eighth of a second for a tone in ms and an
    // eighth of a millisecond for a click in µs.
    switch (value) {
    case 125: return QStringLiteral("1/8");
    case 250: return QStringLiteral("1/4");
    case 500: return QStringLiteral("1/2");
    case 1000: return QStringLiteral("1");
    case 2000: return QStringLiteral("2");
    default: return FormatString(LoadStr(otherId).toUtf8().constData(), value);
    }
}

} // namespace

CSoundStim::CSoundStim(SoundBackend* backend)
    : m_player(backend), m_backend(backend ? *backend : DefaultSoundBackend())
{
    InitSoundResources();
}

CSoundStim::~CSoundStim()
{
    // Exit stops quietly: the host may be gone already.
    m_host = nullptr;
    m_player.Stop();
}

void CSoundStim::LoadSettings()
{
    // A fresh object supplies the defaults, so the initialisers in the class are the one place
    // that holds them.
    const CSoundStim defaults(&m_backend);
    const auto get = [](const char* entry, int value) {
        return GetProfileInt(kSection, QString::fromLatin1(entry), value);
    };
    Application = get("Application", defaults.Application);
    Type = get("Type", defaults.Type);
    Intensity = get("Intensity", defaults.Intensity);
    Freq = get("Freq", defaults.Freq);
    ToneDuration = get("ToneDuration", defaults.ToneDuration);
    Rise = get("Rise", defaults.Rise);
    ToneRate = HoldRate(get("ToneRate", defaults.ToneRate));
    ToneAmount = get("ToneAmount", defaults.ToneAmount);
    // The entry holds the opposite of the member, so both the default and the value read are
    // inverted. SaveSettings must invert in the same way.
    Compression = get("Rarefaction", !defaults.Compression) ? 0 : 1;
    Bipolar = get("Unipolar", !defaults.Bipolar) ? 0 : 1;
    ClickDuration = get("ClickDuration", defaults.ClickDuration);
    ClickRate = HoldRate(get("ClickRate", defaults.ClickRate));
    ClickAmount = get("ClickAmount", defaults.ClickAmount);
    File = GetProfileString(kSection, QStringLiteral("File"), defaults.File);
    FileRate = HoldRate(get("FileRate", defaults.FileRate));
    FileAmount = get("FileAmount", defaults.FileAmount);
}

void CSoundStim::SaveSettings() const
{
    const auto put = [](const char* entry, int value) {
        WriteProfileInt(kSection, QString::fromLatin1(entry), value);
    };
    put("Application", Application);
    put("Type", Type);
    put("Intensity", Intensity);
    put("Freq", Freq);
    put("ToneDuration", ToneDuration);
    put("Rise", Rise);
    put("ToneRate", ToneRate);
    put("ToneAmount", ToneAmount);
    put("Rarefaction", Compression ? 0 : 1);
    put("Unipolar", Bipolar ? 0 : 1);
    put("ClickDuration", ClickDuration);
    put("ClickRate", ClickRate);
    put("ClickAmount", ClickAmount);
    WriteProfileString(kSection, QStringLiteral("File"), File);
    put("FileRate", FileRate);
    put("FileAmount", FileAmount);
}

int CSoundStim::HoldRate(int rate)
{
    int best = kRates.front();
    for (const int entry : kRates) {
        // The table ascends and the comparison is strict, so a tie keeps the lower entry: 95 gives
        // 90. The 64-bit difference cannot overflow, whatever number the settings hold.
        if (std::abs(std::int64_t(entry) - rate) < std::abs(std::int64_t(best) - rate))
            best = entry;
    }
    return best;
}

QString CSoundStim::FindDevice(const QList<SoundDeviceInfo>& devices, const QString& wanted)
{
    if (wanted.isEmpty())
        return {};
    for (const SoundDeviceInfo& device : devices) {
        if (device.name == wanted || (!device.description.isEmpty() && device.description == wanted))
            return device.name;
    }
    return {};
}

LONGLONG CSoundStim::GetLoopCount() const
{
    if (m_buffer.empty())
        return 0;
    // Five periods of 9600 samples total 48000 and give 5 loops; without end the same period gives
    // 2147483647 / 9600 = 223696. The quotient is 0 only when one period is longer than the total.
    const LONGLONG loops = m_total / LONGLONG(m_buffer.size());
    return loops ? loops : kUnendingLoops;
}

bool CSoundStim::Synthesize()
{
    // Cleared first, so a build that fails leaves no earlier stimulus behind.
    m_buffer.clear();
    m_total = 0;
    m_rate = kToneRate;
    switch (Type) {
    case kTone: SynthesizeTone(); break;
    case kClicks: SynthesizeClicks(); break;
    case kFile:
        if (!SynthesizeFile())
            return false;
        break;
    default: return false;
    }
    ApplyEars();
    return !m_buffer.empty();
}

void CSoundStim::SynthesizeTone()
{
    const std::int64_t n = PeriodSamples(kToneRate, ToneRate);
    m_buffer.assign(size_t(n), 0);
    m_total = TotalOf(n, ToneAmount);
    // A burst longer than the period fills it: 250 ms are 24000 samples, held to 9600 at 10 Hz,
    // which leaves no pause. The result is even, so the loop below always has a right sample to
    // write.
    const std::int64_t d = std::clamp<std::int64_t>(kSamplesPerMs * ToneDuration, 0, n);
    // The step is per sample, not per frame: s advances by 2 each frame, which matches the 96000
    // samples in a second.
    const double step = 2.0 * std::numbers::pi * Freq / double(kSamplesPerSecond);
    for (std::int64_t s = 0; s < d; s += 2) {
        const auto v = std::int16_t(std::sin(step * double(s)) * kToneAmplitude);
        m_buffer[size_t(s)] = m_buffer[size_t(s + 1)] = v;
    }
    // Counted in frames, like half below: a Rise of 10 is 480 frames, or 10 ms. A Rise of 0 skips
    // the loop and with it the division by r.
    const std::int64_t r = std::int64_t(std::clamp(Rise, 0, 100)) * kRiseFrames;
    const std::int64_t half = d / 2;
    for (std::int64_t a = 0; a < r && a < half; ++a) {
        const double factor = double(a) / double(r);
        // Fades the start and the end in one pass; the factor is 0 at a = 0, so the first and last
        // frames are silent. In a burst shorter than two ramps the middle frames take both
        // factors.
        for (const std::int64_t frame : {a, half - 1 - a}) {
            for (const std::int64_t s : {2 * frame, 2 * frame + 1})
                m_buffer[size_t(s)] = std::int16_t(m_buffer[size_t(s)] * factor);
        }
    }
}

void CSoundStim::SynthesizeClicks()
{
    const std::int64_t n = PeriodSamples(kToneRate, ClickRate);
    m_buffer.assign(size_t(n), 0);
    m_total = TotalOf(n, ClickAmount);
    // The duration is in µs: 250 gives 250 * 96 / 1000 = 24 samples, or 12 frames.
    const std::int64_t d = std::clamp<std::int64_t>(std::int64_t(ClickDuration) * kSamplesPerMs / 1000, 0, n);
    // A bipolar click turns its sign halfway, so 24 samples are 6 frames each way. For a monopolar
    // one h equals d and the sign never turns.
    const std::int64_t h = Bipolar ? d / 2 : d;
    const int a = Compression ? kClickAmplitude : -kClickAmplitude;
    for (std::int64_t s = 0; s < d; s += 2) {
        const auto v = std::int16_t(s < h ? a : -a);
        m_buffer[size_t(s)] = v;
        // d may be odd: 100 µs gives 9 samples, and the last pass writes samples 8 and 9, so both
        // ears still get the whole frame.
        if (s + 1 < n)
            m_buffer[size_t(s + 1)] = v;
    }
}

bool CSoundStim::SynthesizeFile()
{
    const QString name = File;
    if (!QFile::exists(name)) {
        AfxMessageBox(FormatString(LoadStr(IDS_SOUND_FILE_MISSING).toUtf8().constData(),
                                   name.toUtf8().constData()));
        return false;
    }
    WavStimulus wav;
    switch (ReadWavStimulus(name, wav)) {
    case WavStimulus::Result::Ok: break;
    case WavStimulus::Result::Missing:
        AfxMessageBox(FormatString(LoadStr(IDS_SOUND_FILE_MISSING).toUtf8().constData(),
                                   name.toUtf8().constData()));
        return false;
    case WavStimulus::Result::Unsupported: AfxMessageBox(IDS_SOUND_FILE_NOT_PCM); return false;
    }
    m_rate = wav.rate;
    const std::int64_t frames = wav.Frames();
    std::int64_t n = 0;
    if (FileAmount == 1) {
        // Played once, the file keeps its full length and the rate is not used. The cap is
        // kMaxTotal - 1 because that is even and ends on a whole frame.
        n = std::min<std::int64_t>(2 * frames, kMaxTotal - 1);
        m_total = n;
    } else {
        // Repeated, the file is fitted to the period: a longer one is cut, a shorter one is
        // followed by the zeros of the buffer. Rate 5 at 48000 gives 192000 samples, or 2 seconds.
        n = PeriodSamples(wav.rate, FileRate);
        m_total = TotalOf(n, FileAmount);
    }
    m_buffer.assign(size_t(n), 0);
    const std::int64_t copied = std::min(frames, n / 2);
    for (std::int64_t f = 0; f < copied; ++f) {
        const size_t at = size_t(f) * size_t(wav.channels);
        m_buffer[size_t(2 * f)] = wav.samples[at];
        // The right ear takes the last channel, which for a mono file is the same sample as the
        // left.
        m_buffer[size_t(2 * f + 1)] = wav.samples[at + size_t(wav.channels - 1)];
    }
    return true;
}

void CSoundStim::ApplyEars()
{
    // The setting is attenuation, hence the minus: 0 dB leaves the samples as they are, and 5 dB
    // gives a factor of about 0.562, which takes 32000 to 17994.
    const double g = std::pow(10.0, -Intensity / 20.0);
    const bool left = Application & kLeft;
    const bool right = Application & kRight;
    for (size_t s = 0; s + 1 < m_buffer.size(); s += 2) {
        m_buffer[s] = left ? std::int16_t(m_buffer[s] * g) : 0;
        m_buffer[s + 1] = right ? std::int16_t(m_buffer[s + 1] * g) : 0;
    }
}

bool CSoundStim::Start()
{
    return Start(GetProfileString(kProductSection, QStringLiteral("AudioDevice")));
}

bool CSoundStim::Start(const QString& wanted)
{
    // A stimulus still playing is ended first, with its own stop event, before the buffer is
    // rebuilt. If a later step fails, nothing plays.
    Stop();
    if (!Synthesize())
        return false;
    const QString device = FindDevice(m_backend.Devices(SoundDirection::Playback), wanted);
    if (device.isEmpty()) {
        // Said as the system says it, then where to choose one.
        AfxMessageBox(LoadStr(IDS_AUDIO_DEVICE_NOT_SELECTED) + QStringLiteral("\n\n") + LoadStr(IDS_AUDIO_DEVICE_WHERE));
        return false;
    }
    const WAVEFORMATEX format = MakePcmFormat(DWORD(m_rate), 2, 16);
    // The byte array holds its own copy, so a later Synthesize can rebuild m_buffer without
    // touching these bytes.
    const QByteArray samples(reinterpret_cast<const char*>(m_buffer.data()),
                             qsizetype(m_buffer.size() * sizeof(std::int16_t)));
    // Playing before the start returns: a device that plays faster than
    // real time may end the loops before it does, and that end must count.
    m_playing.store(true, std::memory_order_release);
    const ULONGLONG number = m_player.Start(device, format, samples, GetLoopCount(), [this](ULONGLONG playing) {
        // The number goes along so that the host can ask IsCurrent whether the end belongs to the
        // stimulus now playing or to an earlier one.
        if (m_playing.load(std::memory_order_acquire) && m_host)
            m_host->PostStimulusEnd(playing);
    });
    if (number == 0) {
        m_playing.store(false, std::memory_order_release);
        AfxMessageBox(IDS_SOUND_OPEN_FAILED);
        return false;
    }
    m_stimulus = number;
    // Entered only once the player has started, and with m_playing set, as Describe would
    // otherwise give the text for "off".
    AddEvent(1);
    return true;
}

void CSoundStim::Stop()
{
    if (!IsPlaying())
        return;
    // Lowered before the player stops, so that an end reported from here on is not posted, and so
    // that the event below carries the "off" text.
    m_playing.store(false, std::memory_order_release);
    m_player.Stop();
    AddEvent(-1);
}

void CSoundStim::AddEvent(int value)
{
    if (!m_host)
        return;
    CVmEvent event;
    event.m_nStateGroup = CVmEvent::kSound;
    event.m_nStateValue = value;
    event.m_strComment = Describe();
    m_host->AddStimulusEvent(event);
}

QString CSoundStim::Describe() const
{
    if (!IsPlaying())
        return LoadStr(IDS_SOUND_OFF);
    QString text;
    switch (Type) {
    case kTone:
        // Rates are in 0.1 Hz and passed as whole and tenth: 5 goes in as 0 and 5, 100 as 10 and
        // 0.
        text = FormatString(LoadStr(IDS_SOUND_TONE).toUtf8().constData(), Freq,
                            DurationText(ToneDuration, IDS_SOUND_MILLISECONDS).toUtf8().constData(), Rise,
                            ToneRate / 10, ToneRate % 10, Intensity);
        break;
    case kClicks:
        text = FormatString(LoadStr(IDS_SOUND_CLICKS).toUtf8().constData(),
                            LoadStr(Compression ? IDS_SOUND_CONDENSATION : IDS_SOUND_RAREFACTION).toUtf8().constData(),
                            LoadStr(Bipolar ? IDS_SOUND_BIPOLAR : IDS_SOUND_MONOPOLAR).toUtf8().constData(),
                            DurationText(ClickDuration, IDS_SOUND_MICROSECONDS).toUtf8().constData(),
                            ClickRate / 10, ClickRate % 10, Intensity);
        break;
    case kFile: {
        // Names from the older settings carry backslashes.
        const qsizetype slash = std::max(File.lastIndexOf(QLatin1Char('\\')), File.lastIndexOf(QLatin1Char('/')));
        // Without a separator slash is -1, and mid(0) gives the whole name.
        text = FormatString(LoadStr(IDS_SOUND_FILE).toUtf8().constData(), File.mid(slash + 1).toUtf8().constData(),
                            FileRate / 10, FileRate % 10, Intensity);
        break;
    }
    default: break;
    }
    switch (Application) {
    case kLeft: text += QLatin1Char(' ') + LoadStr(IDS_SOUND_LEFT); break;
    case kRight: text += QLatin1Char(' ') + LoadStr(IDS_SOUND_RIGHT); break;
    case kLeft | kRight: break;
    // Reached when neither ear is chosen or the setting holds other bits; the mark makes that
    // visible in the event.
    default: text += QStringLiteral(" ?!"); break;
    }
    return text;
}
