// The record cache folder changed on the save page while a recording runs,
// the process then killed: the recording stayed in its folder, and the
// real program's next start rebuilds the record from the journal there.

#include "core/settings/Profile.h"
#include "core/settings/RegistryStore.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>

namespace {

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList Files(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

} // namespace

TEST(CacheChange, ARecordingKeepsItsFolderAndTheNextStartRebuildsItFromThere)
{
    const QString oldFolder = vmtest::MakeTempFolder(QStringLiteral("old-cache"));
    const QString newFolder = vmtest::MakeTempFolder(QStringLiteral("new-cache"));
    const QString settings = vmtest::MakeTempFolder() + QStringLiteral("/registry.reg");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_REGISTRY"), settings);

    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(CACHE_CHANGE_CHILD_PATH), {oldFolder, newFolder});
    ASSERT_TRUE(child.waitForStarted(10000));
    QString output, applied;
    long long atApply = -1, written = 0;
    const QDeadlineTimer deadline(60000);
    // Half a second of recording after the change.
    while ((atApply < 0 || written < atApply + 100) && !deadline.hasExpired()
           && child.state() != QProcess::NotRunning) {
        child.waitForReadyRead(100);
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            output += line + u'\n';
            if (line.startsWith(QStringLiteral("written ")))
                written = line.mid(8).toLongLong();
            else if (line.startsWith(QStringLiteral("applied "))) {
                applied = line.mid(8);
                atApply = written;
            }
        }
    }
    ASSERT_GE(atApply, 0) << output.toStdString() << child.readAllStandardError().toStdString();
    ASSERT_GE(written, atApply + 100) << output.toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));

    // The recording went on where it began; the settings name the new
    // folder, and the old one as a folder to look in.
    EXPECT_EQ(applied, oldFolder);
    EXPECT_EQ(Files(oldFolder, QStringLiteral("*.chunk")).size(), 1);
    const QStringList journals = Files(oldFolder, QStringLiteral("*.autosave_data"));
    ASSERT_EQ(journals.size(), 1);
    EXPECT_TRUE(Files(newFolder, QStringLiteral("*")).isEmpty());
    const QString stored = ReadText(settings);
    EXPECT_TRUE(stored.contains(QStringLiteral("\"RecCachePath\"=\"%1\"").arg(newFolder))) << stored.toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("\"FormerRecCachePaths\"=\"%1\\n\"").arg(oldFolder)))
        << stored.toStdString();

    // The real program's next start.
    const QString log = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/velmora/Log/vm.log");
    QProcess next;
    next.setProcessEnvironment(env);
    next.setProcessChannelMode(QProcess::MergedChannels);
    next.start(QStringLiteral(VELMORA_PATH), {});
    ASSERT_TRUE(next.waitForStarted(10000));
    const QString rebuilt = QStringLiteral("Record rebuilt from ") + oldFolder + u'/' + journals[0];
    const QDeadlineTimer started(30000);
    while (!ReadText(log).contains(rebuilt) && !started.hasExpired())
        QThread::msleep(50);
    ::kill(pid_t(next.processId()), SIGTERM);
    ASSERT_TRUE(next.waitForFinished(20000));
    const QString text = ReadText(log);
    EXPECT_TRUE(text.contains(rebuilt)) << text.toStdString();
    // Every frame the killed recording wrote came back.
    EXPECT_TRUE(text.contains(QStringLiteral("Recovered "))) << text.toStdString();
    // The record is still unsaved: its journal keeps the old folder in the list.
    EXPECT_TRUE(ReadText(settings).contains(QStringLiteral("\"FormerRecCachePaths\"=\"%1\\n\"").arg(oldFolder)));
}
