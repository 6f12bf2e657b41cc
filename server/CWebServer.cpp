/*
 * Answers a browser's GET requests with the impedance page, a long poll for new impedance values,
 * or an endless text stream of samples. The base class's connection threads cut the received bytes
 * into requests with IsRequestComplete and pass each to ProcessRequest, which chooses the answer
 * by path; false from a handler closes the connection. Handlers run on several threads at once, so
 * the impedance source is copied out under a mutex and the poll limit is atomic. The driver is
 * fetched anew for each use, because it may change or vanish while a connection lives.
 */
#include "server/CWebServer.h"

#include "acquisition/ImpedanceSource.h"
#include "core/log/CLogFile.h"
#include "core/settings/CResourceMemFile.h"
#include "core/settings/Profile.h"
#include "server/HttpRequest.h"
#include "server/ImpedancePage.h"
#include "server/LiveFrameReader.h"
#include "server/LiveText.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <cstring>

namespace {

// The body and HTML tags are left open, since sample rows follow until the connection ends.
const QByteArray kStreamHead =
    "<HTML><HEAD><META NAME=\"GENERATOR\" Content=\"Microsoft Developer Studio\">"
    "<META HTTP-EQUIV=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
    "<TITLE>Velomra adc data</TITLE></HEAD><BODY>";
const char kNoDevice[] = "No device connected<br>";
// Matched as a prefix, with the client's last count directly behind it: "/impedance_values7" means
// that count 7 is already known.
const char kValuesPath[] = "/impedance_values";
// The stream's length, which no client will reach.
constexpr std::int64_t kEndlessLength = 999999999;
// Frames formatted into one send at most.
constexpr int kStreamBatchFrames = 512;
// The counter is polled, so a new measurement may be noticed about this much late.
constexpr int kLongPollStepMs = 50;
// The answer to a stream or long poll beyond the connections they may hold.
const char kBusy[] = "503 Service Unavailable";

// Must be UTC, because HttpDate prints the fields unchanged and labels them GMT.
QDateTime Now()
{
    return QDateTime::currentDateTimeUtc();
}

void AddMimeTypes(std::map<QString, QString>& map)
{
    struct Entry {
        const char* extensions;
        const char* type;
    };
    // In order: a later entry replaces an earlier one of the same extension.
    static const Entry entries[] = {
        {"doc", "application/msword"},
        {"bin dll exe", "application/octet-stream"},
        {"pdf", "application/pdf"},
        {"p7c", "application/pkcs7-mime"},
        {"ai eps ps", "application/postscript"},
        {"rtf", "application/rtf"},
        {"fdf", "application/vnd.fdf"},
        {"arj", "application/x-arj"},
        {"gz", "application/x-gzip"},
        {"class", "application/x-java-class"},
        {"js", "application/x-javascript"},
        {"lzh", "application/x-lzh"},
        {"lnk", "application/x-ms-shortcut"},
        {"tar", "application/x-tar"},
        {"hlp", "application/x-winhelp"},
        {"cert", "application/x-x509-ca-cert"},
        {"zip", "application/zip"},
        {"cab", "application/x-compressed"},
        {"arj", "application/x-compressed"},
        {"aif aifc aiff", "audio/aiff"},
        {"au snd", "audio/basic"},
        {"mid rmi", "audio/midi"},
        {"mp3", "audio/mpeg"},
        {"vox", "audio/voxware"},
        {"wav", "audio/wav"},
        {"ra ram", "audio/x-pn-realaudio"},
        {"bmp", "image/bmp"},
        {"gif", "image/gif"},
        {"jpeg jpg", "image/jpeg"},
        {"tif tiff", "image/tiff"},
        {"xbm", "image/xbm"},
        {"wrl", "model/vrml"},
        {"htm html", "text/html"},
        {"c cpp def h txt", "text/plain"},
        {"rtx", "text/richtext"},
        {"rtf", "text/richtext"},
        {"java", "text/x-java-source"},
        {"css", "text/css"},
        {"mpeg mpg mpe", "video/mpeg"},
        {"avi", "video/msvideo"},
        {"mov qt", "video/quicktime"},
        {"shtml", "wwwserver/html-ssi"},
        {"asa asp cfm dbm isa plx url cgi php wcgi", "wwwserver/isapi"},
    };
    // Because assignment overwrites, "arj" ends as application/x-compressed and "rtf" as
    // text/richtext. Keys must be lower case to match the lookup in ProcessRequest.
    for (const Entry& e : entries)
        for (const QString& extension : QString::fromLatin1(e.extensions).split(u' '))
            map[extension] = QString::fromLatin1(e.type);
}

} // namespace

// Outside any namespace, as the resource's initialiser is.
static QByteArray ReadImpedancePage()
{
    // A resource linked in from a static library is not registered unless its initialiser is
    // called.
    Q_INIT_RESOURCE(html);
    return CResourceMemFile(QStringLiteral("impedance.html"), QStringLiteral("html")).data();
}

// No thread runs until Run is called, so the map is complete before a handler reads it without a
// lock.
CWebServer::CWebServer(std::function<CDrvPtr()> driver)
    : CSocketServer(HttpServerLog()), m_driver(std::move(driver))
{
    AddMimeTypes(m_MimeTypes);
}

CWebServer::~CWebServer()
{
    // Connection threads call this class's overrides and use its members, which are gone once the
    // base destructor runs.
    Shutdown();
}

// A handler that already holds the former source keeps it alive until it has finished with it.
void CWebServer::SetImpedanceSource(std::shared_ptr<const ImpedanceSource> source)
{
    std::lock_guard lock(m_sourceLock);
    m_impedance = std::move(source);
}

// Returns a copy of the pointer, so callers query the source after the lock is released.
std::shared_ptr<const ImpedanceSource> CWebServer::GetImpedanceSource() const
{
    std::lock_guard lock(m_sourceLock);
    return m_impedance;
}

void CWebServer::OnConnect(const QString&, int) {}

void CWebServer::OnSent(std::int64_t) {}

bool CWebServer::IsRequestComplete(const QByteArray& text, std::int64_t* length) const
{
    // Fewer than four bytes cannot hold the closing blank line. "GET / HTTP/1.0" with its two line
    // ends gives 18.
    const std::int64_t n = text.size() < 4 ? 0 : HttpRequestLength(text);
    if (length)
        *length = n;
    return n > 0;
}

bool CWebServer::ProcessRequest(Connection& connection, const QByteArray& request, bool& keepAlive)
{
    const HttpRequest r = ParseHttpRequest(request);
    if (!r.valid)
        return false;
    if (r.method != "GET")
        return SendRefusal(connection, "501 Not Implemented");
    keepAlive = r.keepAlive;
    QByteArray contentType = "text/html";
    // The text after the last dot is the key, so "a.b.HTM" looks up "htm"; an unknown extension
    // keeps text/html.
    if (const qsizetype dot = r.path.lastIndexOf('.'); dot >= 0) {
        const auto it = m_MimeTypes.find(QString::fromLatin1(r.path.mid(dot + 1)).toLower());
        if (it != m_MimeTypes.end())
            contentType = it->second.toLatin1();
    }
    if (r.path == "/adc")
        return SendSampleStream(connection, keepAlive, contentType);
    if (r.path.isEmpty())
        return SendImpedancePage(connection, keepAlive, contentType);
    // A prefix test, unlike the exact ones above, because the count is part of the path.
    if (r.path.startsWith(kValuesPath))
        return SendImpedanceValues(connection, ParseCountAfter(r.path, kValuesPath), keepAlive);
    return SendRefusal(connection, "404 Not Found");
}

// Returns false whether or not the send succeeds, so a handler can return it directly and the
// connection closes, as the header announces.
bool CWebServer::SendRefusal(Connection& connection, const char* status)
{
    SendData(connection, HttpHeader(status, 0, false, "text/html", Now()));
    return false;
}

bool CWebServer::SendImpedancePage(Connection& connection, bool keepAlive, const QByteArray& contentType)
{
    std::vector<LiveFrameReader::Channel> electrodes;
    // Inactive electrodes are included here and in SendImpedanceValues alike; the page matches
    // values to cells by position, so both must use the same list. Without a driver the list stays
    // empty.
    if (const CDrvPtr driver = m_driver ? m_driver() : CDrvPtr())
        electrodes = LiveFrameReader::HookupChannels(*driver.get(), false);
    const QString section = QStringLiteral("ImpedanceSettings");
    const QByteArray page = BuildImpedancePage(ReadImpedancePage(), electrodes,
                                               GetProfileInt(section, QStringLiteral("Red"), 20),
                                               GetProfileInt(section, QStringLiteral("Yellow"), 10));
    return SendData(connection, HttpHeader("200 OK", page.size(), keepAlive, contentType, Now()) + page);
}

// Answers as soon as the measurement count exceeds the one the client knows. With known 7, a count
// of 7 waits and 8 answers at once; a path without a number means 0, so any measurement will do.
// If the counter has fallen below the known value, the poll runs to its time limit and then
// reports the lower count.
bool CWebServer::SendImpedanceValues(Connection& connection, int known, bool keepAlive)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const std::shared_ptr<const ImpedanceSource> source = GetImpedanceSource();
        const int count = source ? source->GetMeasurementCount() : 0;
        if (count > known || waited.elapsed() >= m_nLongPollLimitMs)
            break;
        // Requested only when a wait is needed, so an answer that is ready takes no holding slot.
        // It is repeated on each pass, and therefore relies on a connection that already holds its
        // slot being granted it again.
        if (!connection.Hold())
            return SendRefusal(connection, kBusy);
        // A client that leaves or a shut-down ends the wait unanswered.
        if (!connection.Wait(kLongPollStepMs))
            return false;
    }
    const std::shared_ptr<const ImpedanceSource> source = GetImpedanceSource();
    // The count must be read before the values. If a measurement finishes in between, newer values
    // go out with the older count, and the client's next poll returns at once; the other order
    // could hide that measurement.
    const int count = source ? source->GetMeasurementCount() : 0;
    const std::vector<double> values = source ? source->GetValues() : std::vector<double>();
    // With no driver the body holds the count alone, such as "[7]".
    int electrodes = 0;
    if (const CDrvPtr driver = m_driver ? m_driver() : CDrvPtr())
        electrodes = int(LiveFrameReader::HookupChannels(*driver.get(), false).size());
    const QByteArray body = FormatImpedanceValues(values, electrodes, count);
    return SendData(connection, HttpHeader("200 OK", body.size(), keepAlive, "text/plain", Now()) + body);
}

// Has no successful end: it returns false when a slot is refused, a send or wait fails, or the
// columns change. The keep-alive wish therefore affects only the header.
bool CWebServer::SendSampleStream(Connection& connection, bool keepAlive, const QByteArray& contentType)
{
    // Must come before the header, as a 503 cannot follow a 200 that is already sent.
    if (!connection.Hold())
        return SendRefusal(connection, kBusy);
    if (!SendData(connection, HttpHeader("200 OK", kEndlessLength, keepAlive, contentType, Now()) + kStreamHead))
        return false;
    LiveFrameReader reader(LiveFrameReader::Limit::Drained);
    std::vector<float> frames;
    QByteArray text;
    for (;;) {
        CDrvPtr driver = m_driver ? m_driver() : CDrvPtr();
        if (driver && driver->IsReady()) {
            // Comparing addresses is enough, because the reader holds a reference and a new driver
            // cannot reuse the address meanwhile. If Attach fails, the reader is detached, Read
            // gives 0, and the next pass tries again.
            if (reader.GetDriver() != driver.get()) {
                // The stream goes on with the device that came up, from the
                // recorder's current frame.
                reader.Attach(driver);
            }
            for (;;) {
                const int n = reader.Read(frames, kStreamBatchFrames);
                if (n < 0) {
                    // The driver rebuilt its chain: the same columns go on
                    // from its new ring, others end the stream.
                    const int columns = reader.GetChannelCount();
                    // The old column count had to be saved first, since Attach replaces the
                    // channel list.
                    if (!reader.Attach(driver) || reader.GetChannelCount() != columns)
                        return false;
                    continue;
                }
                if (n == 0)
                    break;
                const int channels = reader.GetChannelCount();
                const int shown = std::min(channels, kMaxStreamChannels);
                // Room for the worst case, since the writes below are unchecked: 3 frames of 2
                // channels need 3 * (2 * (kMaxFixed1 + 1) + 4) bytes, the 1 being the blank and
                // the 4 the "<br>".
                text.resize(qsizetype(n) * (qsizetype(shown) * (livetext::kMaxFixed1 + 1) + 4));
                char* out = text.data();
                for (int f = 0; f < n; ++f) {
                    // Steps by all channels, not just those shown. With 300 channels, frame 2
                    // starts at value 600 and its last 44 values are left out.
                    const float* frame = frames.data() + size_t(f) * size_t(channels);
                    for (int c = 0; c < shown; ++c) {
                        out = livetext::WriteFixed1(out, frame[c]);
                        *out++ = ' ';
                    }
                    std::memcpy(out, "<br>", 4);
                    out += 4;
                }
                // Cuts the unused tail, which would otherwise be sent as well.
                text.resize(out - text.constData());
                if (!SendData(connection, text))
                    return false;
                // A short batch means the reader has caught up: 1200 waiting frames go out as 512,
                // 512 and 176 without a pause.
                if (n < kStreamBatchFrames)
                    break;
            }
        } else {
            // Releases the driver, and makes even the same one attach afresh at its current frame
            // once it is ready again.
            reader.Detach();
            // The size excludes the terminating zero. The message repeats on every pass until a
            // device is ready.
            if (!SendData(connection, kNoDevice, sizeof kNoDevice - 1))
                return false;
        }
        if (!connection.Wait(kStreamPassMs))
            return false;
    }
}
