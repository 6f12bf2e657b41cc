#pragma once
// Keeps the screen saver and system sleep away while the workstation
// monitors or records. Calls nest: the first "disallow" inhibits, the
// matching last "allow" lets go. The inhibit itself is the backend's.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class CPowerInhibitor
{
public:
    virtual ~CPowerInhibitor() = default;
    virtual void Inhibit(const QString& reason) = 0;
    virtual void Uninhibit() = 0;
};

/// The desktop's org.freedesktop.ScreenSaver service on the session bus,
/// reached at the first inhibit (or on \a bus, a connection the caller
/// made). Calls never block: the answer to an inhibit arrives on the event
/// loop, and a release asked for meanwhile is carried out when it does.
/// Without a bus nothing happens, and the main log says so once.
class CScreenSaverInhibitor final : public QObject, public CPowerInhibitor
{
    Q_OBJECT
public:
    explicit CScreenSaverInhibitor(const QString& applicationName, QObject* parent = nullptr);
    CScreenSaverInhibitor(const QString& applicationName, const QDBusConnection& bus, QObject* parent = nullptr);
    ~CScreenSaverInhibitor() override;

    void Inhibit(const QString& reason) override;
    void Uninhibit() override;

    /// True while the service holds our inhibit.
    bool IsHeld() const { return m_state == Held; }

private:
    enum State { Idle, Requesting, Held };

    bool HaveBus();
    void SendUninhibit(uint cookie);

    QString m_application;
    std::optional<QDBusConnection> m_bus;
    State m_state = Idle;
    bool m_wanted = false;
    uint m_cookie = 0;
    bool m_toldNoBus = false;
};

class CPowerSaving
{
public:
    /// Takes \a backend (null: nothing is inhibited).
    explicit CPowerSaving(std::unique_ptr<CPowerInhibitor> backend);
    ~CPowerSaving();

    /// false: one more user needs the screen awake; true: one fewer. An
    /// "allow" without a matching "disallow" is ignored, so that one stray
    /// call cannot leave the next monitoring unprotected.
    void AllowPowerSaving(bool allow);
    int GetCount() const { return m_count; }

private:
    std::unique_ptr<CPowerInhibitor> m_backend;
    int m_count = 0;
};
