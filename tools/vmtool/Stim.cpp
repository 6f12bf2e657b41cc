// vmtool stim sound: the sound stimulator run as the workstation runs it.
//   stim sound [--device NAME] [--type tone|clicks|file] [--file WAV] [--rate R] [--amount N]
//     synthesises the stimulus (rate in 0.1 Hz), plays it on NAME (else the
//     device "AudioDevice" names), waits for the end of the last loop and
//     stops as the toggle does; prints the samples of a period, the loops,
//     and the texts of the start and stop events.

#include "tools/vmtool/Commands.h"

#include "acquisition/sound/CSoundStim.h"
#include "acquisition/sound/SoundStimHost.h"
#include "core/settings/Profile.h"
#include "model/CVmEvent.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>

namespace {

int Fail(const char* message)
{
    std::fprintf(stderr,
                 "vmtool stim: %s\nusage: vmtool stim sound [--device NAME] [--type tone|clicks|file] "
                 "[--file WAV] [--rate R] [--amount N]\n",
                 message);
    return 2;
}

// Prints the events, and stops the stimulus on the loop's end as the
// application's toggle does.
class PrintingHost final : public SoundStimHost
{
public:
    explicit PrintingHost(CSoundStim& stim) : m_stim(stim) {}

    void AddStimulusEvent(CVmEvent& event) override
    {
        std::printf("event %d %s\n", event.m_nStateValue, qPrintable(event.m_strComment));
        std::fflush(stdout);
    }
    void PostStimulusEnd(ULONGLONG stimulus) override
    {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this, stimulus] {
            if (!m_stim.IsCurrent(stimulus))
                return;
            std::printf("loops played: %lld\n", static_cast<long long>(m_stim.GetLoopsPlayed()));
            m_stim.Stop();
            QCoreApplication::quit();
        });
    }

private:
    CSoundStim& m_stim;
};

} // namespace

int StimCommand(const QStringList& args)
{
    if (args.value(0) != QLatin1String("sound"))
        return Fail("only \"sound\" is known");
    CSoundStim stim;
    QString device = GetProfileString(QStringLiteral("Velmora"), QStringLiteral("AudioDevice"));
    int rate = -1;
    int amount = -1;
    for (int i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return Fail("every option takes a value");
        const QString& option = args[i];
        const QString& value = args[i + 1];
        bool ok = true;
        if (option == QLatin1String("--device")) {
            device = value;
        } else if (option == QLatin1String("--type")) {
            const int type = QStringList{QStringLiteral("tone"), QStringLiteral("clicks"), QStringLiteral("file")}
                                 .indexOf(value);
            if (type < 0)
                return Fail("the type is tone, clicks or file");
            stim.Type = type;
        } else if (option == QLatin1String("--file")) {
            stim.File = value;
            stim.Type = CSoundStim::kFile;
        } else if (option == QLatin1String("--rate")) {
            rate = value.toInt(&ok);
            ok = ok && rate > 0;
        } else if (option == QLatin1String("--amount")) {
            amount = value.toInt(&ok);
            ok = ok && amount >= 0;
        } else {
            return Fail("unknown option");
        }
        if (!ok)
            return Fail("bad number");
    }
    int* rates[] = {&stim.ToneRate, &stim.ClickRate, &stim.FileRate};
    int* amounts[] = {&stim.ToneAmount, &stim.ClickAmount, &stim.FileAmount};
    if (rate > 0)
        *rates[stim.Type] = rate;
    if (amount >= 0)
        *amounts[stim.Type] = amount;

    PrintingHost host(stim);
    stim.SetHost(&host);
    if (!stim.Synthesize())
        return 1;
    std::printf("samples of a period: %d\nsample rate: %d\nloops: %lld\n", stim.GetSampleCount(),
                stim.GetSampleRate(), static_cast<long long>(stim.GetLoopCount()));
    std::fflush(stdout);
    if (!stim.Start(device))
        return 1;
    QCoreApplication::exec();
    stim.SetHost(nullptr);
    return 0;
}
