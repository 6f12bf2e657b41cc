#pragma once
// A disk that loses power, for tests and measurements: every change the file layer makes under a root
// folder is logged, and the folder can be rebuilt as a power cut at any
// point of the log could have left it. What a file or folder sync made
// durable stays; what was pending is dropped, kept as a prefix (the last
// write torn at a 512-byte piece), or kept as a random subset of pieces,
// where a lost piece past the end may come back as zeros. A file's sync
// makes durable what was written to it before the sync began; writes that
// other threads make meanwhile stay pending. A write made durable as it
// returned is durable at once, and nothing else of its file with it.
// A rebuild is a restart of the machine: a boot id of its own, and a clock
// that came back behind, so that every file looks changed since the start.
// A rebuild without a cut is what a killed process leaves: every change in
// place, in the same boot. The root starts empty: what it held before is
// not the disk's, and a rebuild goes without it.

#include "platform/CFile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sys/time.h>
#include <vector>

// A new root for such a disk, in memory where the machine has it (the disk's
// own syncs cost nothing there), else among the temporary folders; goes
// with the object.
class PowerCutFolder
{
public:
    explicit PowerCutFolder(const QString& name) : m_memory(QStringLiteral("/dev/shm/vm-%1-XXXXXX").arg(name))
    {
        if (!m_memory.isValid())
            m_other.emplace(QDir::tempPath() + QStringLiteral("/vm-%1-XXXXXX").arg(name));
    }
    QString Path() const { return m_other ? m_other->path() : m_memory.path(); }

private:
    QTemporaryDir m_memory;
    std::optional<QTemporaryDir> m_other;
};

class SimPowerCutDisk
{
public:
    enum class Cut { dropped, prefix, subset, none };
    static constexpr qsizetype kPiece = 512;

    struct Op {
        CFile::Change::Kind kind;
        QString path;
        ULONGLONG offset = 0;
        QByteArray data;
        QString target;
        ULONGLONG sequence = 0;
    };

    explicit SimPowerCutDisk(const QString& root) : m_root(QFileInfo(root).absoluteFilePath())
    {
        CFile::SetChangeHook([this](const CFile::Change& change) {
            if (!change.path.startsWith(m_root))
                return;
            Op op{change.kind, change.path, change.offset, {}, change.target, change.sequence};
            if (change.kind == CFile::Change::Write || change.kind == CFile::Change::DurableWrite)
                op.data = QByteArray(static_cast<const char*>(change.data), qsizetype(change.size));
            const std::lock_guard lock(m_mutex);
            m_ops.push_back(std::move(op));
        });
    }
    ~SimPowerCutDisk()
    {
        Stop();
        CFile::SetBootId({});
    }
    SimPowerCutDisk(const SimPowerCutDisk&) = delete;
    SimPowerCutDisk& operator=(const SimPowerCutDisk&) = delete;

    void Stop() { CFile::SetChangeHook({}); }
    // After Stop.
    const std::vector<Op>& Ops() const { return m_ops; }
    qsizetype Position() const
    {
        const std::lock_guard lock(m_mutex);
        return qsizetype(m_ops.size());
    }
    bool IsSync(qsizetype i) const
    {
        const auto kind = m_ops[size_t(i)].kind;
        return kind == CFile::Change::Flush || kind == CFile::Change::FolderFlush
               || kind == CFile::Change::DurableWrite;
    }

    /// Rebuilds the root as a cut before op \a at left it, the way \a cut
    /// says, and restarts the machine; Cut::none: as a kill before op \a at
    /// left it, the machine running on. The cuts asked for go forward
    /// through the log.
    void Rebuild(qsizetype at, Cut cut, std::mt19937& random)
    {
        const bool killed = cut == Cut::none;
        QByteArray boot(16, '\0');
        for (char& byte : boot)
            byte = char(random() & 0xFF);
        CFile::SetBootId(killed ? QByteArray() : boot);
        Model& model = m_model;
        for (; m_applied < at; ++m_applied)
            model.Apply(m_ops[size_t(m_applied)]);
        std::map<QString, int> names = killed ? model.current : model.durable;
        std::bernoulli_distribution half(0.5);
        const size_t pendingNames = killed ? 0 : model.pendingNames.size();
        const size_t keptNames = cut == Cut::prefix && pendingNames
                                     ? std::uniform_int_distribution<size_t>(0, pendingNames)(random)
                                     : 0;
        for (size_t i = 0; i < pendingNames; ++i) {
            const bool keep = cut == Cut::prefix ? i < keptNames : cut == Cut::subset && half(random);
            if (!keep)
                continue;
            const auto& [path, inode] = model.pendingNames[i];
            if (inode < 0)
                names.erase(path);
            else
                names[path] = inode;
        }

        QDir(m_root).removeRecursively();
        QDir().mkpath(m_root);
        for (const auto& [path, inode] : names) { // parents sort first
            if (!model.inodes[size_t(inode)].folder || !ParentsIn(path, names, model))
                continue;
            QDir().mkdir(path);
        }
        for (const auto& [path, inode] : names) {
            const Inode& node = model.inodes[size_t(inode)];
            if (node.folder || !ParentsIn(path, names, model))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                continue;
            file.write(killed ? node.current : Content(node, cut, random));
            file.close();
            if (killed)
                continue;
            // Changed a day ahead of the clock.
            struct timeval ahead[2] {};
            ::gettimeofday(&ahead[0], nullptr);
            ahead[0].tv_sec += 86400;
            ahead[1] = ahead[0];
            ::utimes(QFile::encodeName(path).constData(), ahead);
        }
    }

private:
    struct Pending {
        bool truncate = false;
        ULONGLONG offset = 0;
        QByteArray data;
        ULONGLONG sequence = 0;
    };
    struct Inode {
        bool folder = false;
        QByteArray durable, current;
        std::vector<Pending> pending;
    };
    struct Model {
        std::vector<Inode> inodes;
        std::map<QString, int> current, durable;
        std::vector<std::pair<QString, int>> pendingNames; // -1: removed

        int Make(const QString& path, bool folder)
        {
            inodes.push_back({folder, {}, {}, {}});
            const int inode = int(inodes.size()) - 1;
            current[path] = inode;
            pendingNames.emplace_back(path, inode);
            return inode;
        }
        int Find(const QString& path)
        {
            const auto it = current.find(path);
            return it != current.end() ? it->second : Make(path, false); // made outside the layer
        }
        void Apply(const Op& op)
        {
            switch (op.kind) {
            case CFile::Change::Create: Make(op.path, false); break;
            case CFile::Change::MakeFolder: Make(op.path, true); break;
            case CFile::Change::Write: {
                Inode& node = inodes[size_t(Find(op.path))];
                WriteInto(node.current, op.offset, op.data);
                node.pending.push_back({false, op.offset, op.data, op.sequence});
                break;
            }
            case CFile::Change::DurableWrite: {
                Inode& node = inodes[size_t(Find(op.path))];
                WriteInto(node.current, op.offset, op.data);
                WriteInto(node.durable, op.offset, op.data);
                Supersede(node.pending, op.offset, ULONGLONG(op.data.size()));
                break;
            }
            case CFile::Change::SetLength: {
                Inode& node = inodes[size_t(Find(op.path))];
                node.current.resize(qsizetype(op.offset), '\0');
                node.pending.push_back({true, op.offset, {}, op.sequence});
                break;
            }
            case CFile::Change::Flush: {
                // Pending changes are in the order told; op.offset ends those
                // told before the sync began.
                Inode& node = inodes[size_t(Find(op.path))];
                size_t covered = 0;
                for (; covered < node.pending.size() && node.pending[covered].sequence < op.offset; ++covered) {
                    const Pending& change = node.pending[covered];
                    if (change.truncate)
                        node.durable.resize(qsizetype(change.offset), '\0');
                    else
                        WriteInto(node.durable, change.offset, change.data);
                }
                node.pending.erase(node.pending.begin(), node.pending.begin() + std::ptrdiff_t(covered));
                break;
            }
            case CFile::Change::Rename: {
                const int inode = Find(op.path);
                current.erase(op.path);
                current[op.target] = inode;
                pendingNames.emplace_back(op.path, -1);
                pendingNames.emplace_back(op.target, inode);
                break;
            }
            case CFile::Change::Remove:
                current.erase(op.path);
                pendingNames.emplace_back(op.path, -1);
                break;
            case CFile::Change::FolderFlush: {
                std::vector<std::pair<QString, int>> left;
                for (const auto& entry : pendingNames) {
                    if (QFileInfo(entry.first).absolutePath() != op.path) {
                        left.push_back(entry);
                    } else if (entry.second < 0) {
                        durable.erase(entry.first);
                    } else {
                        durable[entry.first] = entry.second;
                    }
                }
                pendingNames = std::move(left);
                break;
            }
            }
        }
    };

    static void WriteInto(QByteArray& bytes, ULONGLONG offset, const QByteArray& data)
    {
        const qsizetype end = qsizetype(offset) + data.size();
        if (bytes.size() < end)
            bytes.resize(end, '\0');
        std::memcpy(bytes.data() + offset, data.constData(), size_t(data.size()));
    }

    // The bytes [offset, offset + size) of the pending writes are on the
    // disk as they stand now: a later sync or cut must not bring back an
    // older write's bytes there.
    static void Supersede(std::vector<Pending>& pending, ULONGLONG offset, ULONGLONG size)
    {
        const ULONGLONG end = offset + size;
        std::vector<Pending> left;
        for (const Pending& write : pending) {
            const ULONGLONG from = write.offset;
            const ULONGLONG to = write.offset + ULONGLONG(write.data.size());
            if (write.truncate || to <= offset || from >= end) {
                left.push_back(write);
                continue;
            }
            if (from < offset)
                left.push_back({false, from, write.data.left(qsizetype(offset - from)), write.sequence});
            if (to > end)
                left.push_back({false, end, write.data.mid(qsizetype(end - from)), write.sequence});
        }
        pending = std::move(left);
    }

    // Pieces of a pending write as 512-byte pieces of the file.
    static std::vector<std::pair<ULONGLONG, QByteArray>> Pieces(const Pending& write)
    {
        std::vector<std::pair<ULONGLONG, QByteArray>> pieces;
        ULONGLONG at = write.offset;
        const ULONGLONG end = write.offset + ULONGLONG(write.data.size());
        while (at < end) {
            const ULONGLONG next = std::min<ULONGLONG>(end, (at / kPiece + 1) * kPiece);
            pieces.emplace_back(at, write.data.mid(qsizetype(at - write.offset), qsizetype(next - at)));
            at = next;
        }
        return pieces;
    }

    static QByteArray Content(const Inode& node, Cut cut, std::mt19937& random)
    {
        QByteArray bytes = node.durable;
        const size_t count = node.pending.size();
        if (cut == Cut::dropped || count == 0)
            return bytes;
        std::bernoulli_distribution half(0.5);
        const size_t kept = cut == Cut::prefix ? std::uniform_int_distribution<size_t>(0, count)(random) : count;
        for (size_t i = 0; i < kept; ++i) {
            const Pending& op = node.pending[i];
            const bool torn = cut == Cut::prefix && i + 1 == kept;
            if (op.truncate) {
                if (cut == Cut::prefix || half(random))
                    bytes.resize(qsizetype(op.offset), '\0');
                continue;
            }
            const auto pieces = Pieces(op);
            const size_t tornAt = torn ? std::uniform_int_distribution<size_t>(0, pieces.size())(random) : pieces.size();
            for (size_t p = 0; p < pieces.size(); ++p) {
                const bool keep = cut == Cut::prefix ? p < tornAt : half(random);
                if (keep) {
                    WriteInto(bytes, pieces[p].first, pieces[p].second);
                } else if (cut == Cut::subset && half(random)) {
                    // The size reached the disk, the page did not.
                    const qsizetype end = qsizetype(pieces[p].first) + pieces[p].second.size();
                    if (bytes.size() < end)
                        bytes.resize(end, '\0');
                }
            }
        }
        return bytes;
    }

    bool ParentsIn(const QString& path, const std::map<QString, int>& names, const Model& model) const
    {
        for (QString parent = QFileInfo(path).absolutePath(); parent.size() > m_root.size();
             parent = QFileInfo(parent).absolutePath()) {
            const auto it = names.find(parent);
            if (it == names.end() || !model.inodes[size_t(it->second)].folder)
                return false;
        }
        return true;
    }

    QString m_root;
    mutable std::mutex m_mutex;
    std::vector<Op> m_ops;
    Model m_model;
    qsizetype m_applied = 0;
};

