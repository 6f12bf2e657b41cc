/*
 * Streams the driver's samples as text to one connected socket per Pipe, and starts and stops the
 * single server the program holds. Dispatch runs on the Pipe's own thread: it attaches a frame
 * reader, sends the header, then on each tick drains the ring, scales the frames and sends them
 * through Write. The Pipe owns the descriptor until the end of that thread, and m_bDone tells the
 * server that the Pipe can be reaped. StartPipeServer and StopPipeServers share g_PipeServer under
 * s_pipeLock.
 */
#include "server/Pipe.h"

#include "core/log/CLogFile.h"
#include "core/strings/ResFormat.h"
#include "core/text/TextFormat.h"
#include "platform/Cp1251.h"
#include "server/LiveFrameReader.h"
#include "server/LiveText.h"
#include "server/PipeServer.h"
#include "server/ServerStrings.h"
#include "server/SocketIo.h"

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <system_error>

namespace {

// Frames formatted into one write at most.
constexpr int kBatchFrames = 4096;
constexpr char kNoHardware[] = "No hardware\n";

// The program's one socket.
std::mutex s_pipeLock;
std::unique_ptr<PipeServer> g_PipeServer;

} // namespace

// The descriptor belongs to the Pipe from here on. When no thread can start, it is closed at once
// and the Pipe is marked done, so the server reaps it like a reader that ended.
Pipe::Pipe(PipeServer& server, int fd) : m_server(server), m_fd(fd)
{
    try {
        m_thread = std::thread(&Pipe::Dispatch, this);
    } catch (const std::system_error& e) {
        PipeLog().Printf("Thread start failure Pipe %d\n", e.code().value());
        ::close(m_fd);
        m_bDone.store(true, std::memory_order_release);
    }
}

// A std::thread destroyed while joinable ends the program, hence the join. It waits as long as the
// reader stays unless the stop descriptor was signalled first.
Pipe::~Pipe()
{
    if (m_thread.joinable())
        m_thread.join();
}

// For a rate of 250 and the names Fp1 and Fp2 the text is "FS=250.000000\nnChnl=2\nFp1\tFp2\t\n":
// the last name has its TAB too.
QByteArray Pipe::FormatHeader(double rate, const QStringList& names)
{
    QByteArray header = FormatString("FS=%f\nnChnl=%d\n", rate, int(names.size())).toLatin1();
    for (const QString& name : names)
        header += cp1251::fromUnicode(name) + '\t';
    header += '\n';
    return header;
}

// Any result but Sent gives false and ends the stream. Only a stall is logged.
bool Pipe::Write(const QByteArray& data)
{
    const socketio::SendResult result = socketio::SendAll(m_fd, m_server.m_stopFd, data.constData(), data.size(),
                                                          PipeServer::kStallLimitMs, PipeServer::kSendBuffer);
    if (result == socketio::SendResult::Stalled)
        PipeLog().Printf("A reader took nothing for %d ms and was dropped\n", PipeServer::kStallLimitMs);
    return result == socketio::SendResult::Sent;
}

int Pipe::Dispatch()
{
    const int size = PipeServer::kSendBuffer;
    ::setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    LiveFrameReader reader(LiveFrameReader::Limit::Written);
    // An empty m_driver gives an empty reference and so the "No hardware" answer, which is why the
    // loop below can call m_driver without testing it.
    CDrvPtr driver = m_server.m_driver ? m_server.m_driver() : CDrvPtr();
    if (!driver || !driver->IsReady() || !reader.Attach(driver)) {
        // The array's size counts its closing zero, which is not sent.
        Write(QByteArray::fromRawData(kNoHardware, sizeof kNoHardware - 1));
    } else {
        QStringList names;
        for (const LiveFrameReader::Channel& c : reader.GetChannels())
            names << c.name;
        std::vector<float> frames;
        QByteArray text;
        bool open = Write(FormatHeader(reader.GetRate(), names));
        while (open && socketio::WaitWhilePeerStays(m_fd, m_server.m_stopFd, PipeServer::kTickMs)) {
            // A driver the program let go of ends the stream: the reader's
            // reference would keep it, and its device, alive.
            if (m_server.m_driver().get() != reader.GetDriver())
                break;
            // A full batch means more frames may be waiting, so the loop reads again; a shorter
            // one ends this tick's pass.
            for (;;) {
                const int n = reader.Read(frames, kBatchFrames);
                if (n < 0) {
                    // A new chain: the header's columns hold only while
                    // the channels stay as they were.
                    const std::vector<LiveFrameReader::Channel> before = reader.GetChannels();
                    open = reader.Attach(driver) && reader.GetChannelCount() == int(before.size());
                    if (!open)
                        break;
                    continue;
                }
                if (n == 0)
                    break;
                // Fetched for each batch, since attaching again above can bring other gains and
                // offsets.
                const std::vector<LiveFrameReader::Channel>& channels = reader.GetChannels();
                const size_t width = channels.size();
                // Room for the longest text: 100 frames of 2 channels take 100 * (2 * 49 + 1) =
                // 9900 bytes. WriteFixed1 checks no bounds, so this size is what keeps it inside;
                // the text is cut to the used length afterwards.
                text.resize(qsizetype(n) * (qsizetype(width) * (livetext::kMaxFixed1 + 1) + 1));
                char* out = text.data();
                for (int f = 0; f < n; ++f) {
                    const float* frame = frames.data() + size_t(f) * width;
                    for (size_t c = 0; c < width; ++c) {
                        out = livetext::WriteFixed1(out, frame[c] * channels[c].gain + channels[c].offset);
                        *out++ = '\t';
                    }
                    *out++ = '\n';
                }
                text.resize(out - text.constData());
                open = Write(text);
                if (!open || n < kBatchFrames)
                    break;
            }
        }
        if (reader.GetLostFrames() > 0)
            PipeLog().Printf("A reader missed %lld frames overwritten in the ring\n",
                             static_cast<long long>(reader.GetLostFrames()));
    }
    ::close(m_fd);
    // The last use of the object on this thread: the server may destroy the Pipe as soon as it
    // sees the flag.
    m_bDone.store(true, std::memory_order_release);
    return 0;
}

// A server that already runs gives false and leaves why as it was. The new server takes its place
// in g_PipeServer only after Start succeeded, so a failed start leaves the old pointer alone.
bool StartPipeServer(std::function<CDrvPtr()> driver, QString* why)
{
    std::lock_guard lock(s_pipeLock);
    if (g_PipeServer && g_PipeServer->IsRunning())
        return false;
    QString folderWhy;
    const QString path = PipeServer::DefaultPath(&folderWhy);
    if (path.isEmpty()) {
        PipeLog().Printf("No live data is served: %s\n", folderWhy.toLocal8Bit().constData());
        if (why)
            *why = FormatResString(IDS_PIPE_NO_FOLDER, folderWhy);
        return false;
    }
    auto server = std::make_unique<PipeServer>(std::move(driver));
    if (!server->Start(path)) {
        if (why)
            *why = server->GetLastError();
        return false;
    }
    g_PipeServer = std::move(server);
    return true;
}

// The server is moved out under the lock but stopped after the lock is released, so joining its
// threads holds up no other caller of s_pipeLock.
void StopPipeServers()
{
    std::unique_ptr<PipeServer> server;
    {
        std::lock_guard lock(s_pipeLock);
        server = std::move(g_PipeServer);
    }
    if (server)
        server->Stop();
}
