#pragma once
// The workstation's HTTP/1.0 server for browsers at the bedside: the
// impedance page, the impedance values as a long poll, and the live samples
// as an endless stream. Nothing is served from files.

#include "acquisition/CDrvPtr.h"
#include "server/CSocketServer.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

class ImpedanceSource;

class CWebServer : public CSocketServer
{
public:
    /// The resource of the impedance page.
    static constexpr int kImpedancePageId = 373;
    /// A long poll answers with the current values after this at most.
    static constexpr int kLongPollLimitMs = 25000;
    /// Values in one line of the sample stream at most.
    static constexpr int kMaxStreamChannels = 256;
    /// Pause between two passes of the sample stream.
    static constexpr int kStreamPassMs = 300;

    /// \a driver gives a held reference to the current driver (none
    /// without one), from any thread.
    explicit CWebServer(std::function<CDrvPtr()> driver);
    ~CWebServer() override;

    /// Where the impedance counter and values come from; none until the
    /// impedance window gives one (every electrode then has no value).
    void SetImpedanceSource(std::shared_ptr<const ImpedanceSource> source);
    void SetLongPollLimit(int ms) { m_nLongPollLimitMs = ms; }

    /// Lower-case file extension to media type.
    std::map<QString, QString> m_MimeTypes;
    QString m_strDocumentRoot; // never set: no file is served
    QString m_strDefaultPage;

protected:
    void OnConnect(const QString& address, int port) override;
    void OnSent(std::int64_t bytes) override;
    bool IsRequestComplete(const QByteArray& text, std::int64_t* length) const override;
    bool ProcessRequest(Connection& connection, const QByteArray& request, bool& keepAlive) override;

private:
    bool SendImpedancePage(Connection& connection, bool keepAlive, const QByteArray& contentType);
    bool SendImpedanceValues(Connection& connection, int known, bool keepAlive);
    bool SendSampleStream(Connection& connection, bool keepAlive, const QByteArray& contentType);
    bool SendRefusal(Connection& connection, const char* status);
    std::shared_ptr<const ImpedanceSource> GetImpedanceSource() const;

    std::function<CDrvPtr()> m_driver;
    mutable std::mutex m_sourceLock;
    std::shared_ptr<const ImpedanceSource> m_impedance;
    std::atomic<int> m_nLongPollLimitMs{kLongPollLimitMs};
};
