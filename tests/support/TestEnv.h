#pragma once
// Per-process test isolation and small helpers shared by the suites.

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <clocale>
#include <functional>
#include <string>

namespace vmtest {

// Fails the running test with \a message: what a scripted prompt or dialog
// calls when the code asks something the test did not expect.
void FailTest(const QString& message);

// Polls \a done every millisecond, without the event loop, until it holds;
// false after \a ms.
bool WaitUntil(const std::function<bool()>& done, int ms = 5000);

// Runs the event loop until \a done holds; false after \a ms.
bool PumpEventsUntil(const std::function<bool()>& done, int ms = 30000);

// Points HOME, XDG_* and VELMORA_REGISTRY at a fresh folder of this process.
void IsolateEnvironment();
// Points HOME and XDG_* at fresh folders before every test, so that a test
// finds them as it would in a process of its own, and runs it in an empty
// folder, which it fails if it leaves anything there.
void GiveEachTestFreshFolders();
// Removes the folder made by IsolateEnvironment and goes back to the folder
// the process started in.
void CleanUpEnvironment();
// The folder made by IsolateEnvironment.
QString TestRoot();
// A new empty folder below TestRoot().
QString MakeTempFolder(const QString& name = QStringLiteral("tmp"));

// Switches the C library's locale (one category or all) and Qt's default
// locale for one scope, and puts both back as they were when it ends, so
// that the tests after it in the same process see what they saw before.
class ScopedLocale
{
public:
    ScopedLocale(const char* name, const QLocale& qtLocale, int category = LC_ALL);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    // False when the C library does not know the locale (not installed).
    bool IsSet() const { return m_set; }

private:
    std::string m_oldC;
    QLocale m_oldQt;
    bool m_set = false;
};

// Sets an environment variable for one scope (a null value unsets it) and
// puts back what was there when it ends.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_wasSet;
};

// The whole file at \a path; empty when it cannot be read.
QByteArray ReadFile(const QString& path);
// Writes \a bytes to \a path, making its folder; fails the test when it cannot.
void WriteFile(const QString& path, const QByteArray& bytes);

// Bytes written as hex text ("0b 00 01 6d"), blanks and line breaks ignored.
QByteArray FromHex(const char* text);
QString ToHex(const QByteArray& bytes);

} // namespace vmtest
