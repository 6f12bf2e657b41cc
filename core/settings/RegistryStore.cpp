/*
 * Holds a tree of keys and typed values in memory and mirrors it as text in one file. Handles
 * point at tree nodes; the store's methods lock m_mutex and check a node's deleted flag, so a
 * handle may outlive its key. A change raises m_changes and wakes a saver thread, which waits for
 * a pause and calls Flush; m_saved is the count the file has reached. m_saveMutex keeps file
 * writes and reloads apart and is taken before m_mutex, not after it. Load rebuilds the tree line
 * by line and has KeepAside move a damaged file away.
 */
#include "core/settings/RegistryStore.h"

#include "core/FileUtils.h"
#include "platform/CFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <chrono>
#include <map>
#include <utility>
#include <vector>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tells one file at \a path from any that replaced it; empty when none is.
QByteArray fileStamp(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // Size and modification time are there for a file rewritten in place, which keeps its device
    // and inode number.
    return QByteArray::number(qulonglong(st.st_dev)) + ' ' + QByteArray::number(qulonglong(st.st_ino)) + ' '
         + QByteArray::number(qlonglong(st.st_size)) + ' ' + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + ' '
         + QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
}

} // namespace

// One key of the tree, owned jointly by its parent's map and the handles open on it. Once it is in
// the shared tree, it is read and changed under the store's m_mutex.
class RegNode
{
public:
    struct Entry
    {
        QString name;
        // The name as fold gives it, kept so that Find need not fold each stored name again.
        QString folded;
        RegValue value;
    };

    explicit RegNode(QString nodeName) : name(std::move(nodeName)) {}

    // Takes a name that is already folded. The pointer is into the vector, so it holds only until
    // an entry is added or erased.
    Entry* Find(const QString& folded)
    {
        for (Entry& e : values)
            if (e.folded == folded)
                return &e;
        return nullptr;
    }

    QString name;
    // Set when the key leaves the tree and not cleared again. A key created later under the same
    // name is a new node, so old handles stay dead.
    bool deleted = false;
    std::map<QString, RegKeyHandle> children; // by case-folded name, so sorted without case
    std::vector<Entry> values;                // in the order first written
};

namespace {

using namespace std::chrono_literals;

// The saver waits for this long a pause in the writes, but never longer than
// the second figure after the first unsaved change.
constexpr auto kSavePause = 200ms;
constexpr auto kSaveAtMost = 2s;

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
// Temporary files of a save are named "<file>.saving-XXXXXX".
const QString kSavingSuffix = QStringLiteral(".saving-");

// Names that differ only in case fold to the same text and so address the same key or value.
QString fold(const QString& name)
{
    return name.toCaseFolded();
}

// Key names are written between brackets without escapes, so a line break in one would split its
// line in the file.
bool validKeyName(const QString& name)
{
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

// Descendants are marked too, because a handle may be open directly on one of them.
void markDeleted(RegNode& node)
{
    node.deleted = true;
    for (auto& [folded, child] : node.children)
        markDeleted(*child);
}

// Quoted text: backslash, quote and control characters escaped, so that a
// value or a name always stays on one line.
void appendQuoted(QString& out, const QString& text)
{
    out += u'"';
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'"') {
            out += u'\\';
            out += c;
        } else if (u == u'\n') {
            out += QLatin1String("\\n");
        } else if (u == u'\r') {
            out += QLatin1String("\\r");
        } else if (u < 0x20 || u == 0x7f) {
            // Exactly two digits, since the parser reads two: a tab becomes \x09.
            out += QStringLiteral("\\x%1").arg(unsigned(u), 2, 16, QChar(u'0'));
        } else {
            out += c;
        }
    }
    out += u'"';
}

// Bytes 1 and 255 give "01,ff"; no bytes give an empty text, which HexBytes accepts.
void appendHex(QString& out, const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i)
            out += u',';
        out += QStringLiteral("%1").arg(uchar(bytes[i]), 2, 16, QChar(u'0'));
    }
}

// Writes the key, then its subkeys, each under its full path. A key without values still gets its
// line, so empty keys survive a save.
void appendKey(QString& out, const RegNode& node, const QString& path)
{
    out += u'[' + path + QLatin1String("]\n");
    for (const RegNode::Entry& e : node.values) {
        // The nameless value is a bare @. A value really named "@" is written in quotes, so the
        // two stay distinct.
        if (e.name.isEmpty())
            out += u'@';
        else
            appendQuoted(out, e.name);
        out += u'=';
        switch (e.value.type) {
        case REG_SZ:
            appendQuoted(out, e.value.text);
            break;
        case REG_DWORD:
            // Padded to eight digits: 10 becomes dword:0000000a.
            out += QStringLiteral("dword:%1").arg(e.value.number, 8, 16, QChar(u'0'));
            break;
        case REG_BINARY:
            out += QLatin1String("hex:");
            appendHex(out, e.value.bytes);
            break;
        default:
            // The type number itself is in hex, so type 16 is written as hex(10): and parseValue
            // reads it back the same way.
            out += QStringLiteral("hex(%1):").arg(e.value.type, 0, 16);
            appendHex(out, e.value.bytes);
            break;
        }
        out += u'\n';
    }
    out += u'\n';
    for (const auto& [folded, child] : node.children)
        appendKey(out, *child, path + u'\\' + child->name);
}

// The reading side of the file form. Each function takes text at pos and
// advances it; false means the line is not in the form.
class LineParser
{
public:
    explicit LineParser(const QString& line) : m_line(line) {}

    // Consumes nothing when there is no opening quote, so the caller can try another form. A
    // backslash before a character other than n, r or x stands for that character, which covers
    // the escaped backslash and quote. Text without a closing quote fails.
    bool Quoted(QString* out)
    {
        if (!Take(u'"'))
            return false;
        out->clear();
        while (m_pos < m_line.size()) {
            QChar c = m_line[m_pos++];
            if (c == u'"')
                return true;
            if (c != u'\\') {
                *out += c;
                continue;
            }
            if (m_pos >= m_line.size())
                return false;
            c = m_line[m_pos++];
            if (c == u'n') {
                *out += u'\n';
            } else if (c == u'r') {
                *out += u'\r';
            } else if (c == u'x') {
                bool ok = false;
                const uint code = m_line.mid(m_pos, 2).toUInt(&ok, 16);
                // The length test is needed because mid returns a single digit at the end of the
                // line, which would still convert.
                if (!ok || m_pos + 2 > m_line.size())
                    return false;
                *out += QChar(char16_t(code));
                m_pos += 2;
            } else {
                *out += c;
            }
        }
        return false;
    }

    bool Take(QChar c)
    {
        if (m_pos < m_line.size() && m_line[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    bool Take(QLatin1String word)
    {
        if (QStringView(m_line).mid(m_pos).startsWith(word)) {
            m_pos += word.size();
            return true;
        }
        return false;
    }

    // Needs at least one digit and stops after maxDigits; what follows is left for the caller to
    // check.
    bool HexNumber(int maxDigits, DWORD* out)
    {
        qsizetype end = m_pos;
        while (end < m_line.size() && end - m_pos < maxDigits && isxdigit(m_line[end].toLatin1()))
            ++end;
        if (end == m_pos)
            return false;
        *out = QStringView(m_line).mid(m_pos, end - m_pos).toUInt(nullptr, 16);
        m_pos = end;
        return true;
    }

    // An empty list is valid and gives no bytes. Each byte needs two digits, and a comma must be
    // followed by another byte, so "01,ff" passes while "1,ff" and "01," fail.
    bool HexBytes(QByteArray* out)
    {
        out->clear();
        if (AtEnd())
            return true;
        do {
            DWORD byte = 0;
            const qsizetype start = m_pos;
            if (!HexNumber(2, &byte) || m_pos - start != 2)
                return false;
            out->append(char(byte));
        } while (Take(u','));
        return AtEnd();
    }

    // Also moves past white space, so trailing blanks do not make a line damaged.
    bool AtEnd()
    {
        while (m_pos < m_line.size() && m_line[m_pos].isSpace())
            ++m_pos;
        return m_pos == m_line.size();
    }

private:
    // A reference, so the line must outlive the parser and stay unchanged meanwhile.
    const QString& m_line;
    qsizetype m_pos = 0;
};

// Tries the forms in turn, which works because a form whose first characters do not match leaves
// the position alone. On failure, name and value may be partly filled and must not be used.
bool parseValue(const QString& line, QString* name, RegValue* value)
{
    LineParser p(line);
    if (p.Take(u'@'))
        name->clear();
    else if (!p.Quoted(name))
        return false;
    if (!p.Take(u'='))
        return false;
    *value = RegValue();
    if (p.Quoted(&value->text)) {
        value->type = REG_SZ;
        return p.AtEnd();
    }
    if (p.Take(QLatin1String("dword:"))) {
        value->type = REG_DWORD;
        return p.HexNumber(8, &value->number) && p.AtEnd();
    }
    if (p.Take(QLatin1String("hex:")))
        value->type = REG_BINARY;
    else if (!(p.Take(QLatin1String("hex(")) && p.HexNumber(8, &value->type) && p.Take(QLatin1String("):"))))
        return false;
    return p.HexBytes(&value->bytes);
}

} // namespace

RegValue RegValue::Dword(DWORD value)
{
    RegValue v;
    v.type = REG_DWORD;
    v.number = value;
    return v;
}

RegValue RegValue::String(const QString& value)
{
    RegValue v;
    v.type = REG_SZ;
    v.text = value;
    return v;
}

RegValue RegValue::Binary(const QByteArray& value)
{
    RegValue v;
    v.type = REG_BINARY;
    v.bytes = value;
    return v;
}

RegistryStore& RegistryStore::Instance()
{
    // Built on the first call, once even when several threads arrive together; that call also
    // reads the file.
    static RegistryStore store(DefaultFilePath());
    // Saved again as the application object goes, while its folders are
    // surely still there; the destructor catches what changes later.
    static const bool flushAtQuit = [] {
        qAddPostRoutine([] { Instance().Flush(); });
        return true;
    }();
    Q_UNUSED(flushAtQuit);
    return store;
}

QString RegistryStore::DefaultFilePath()
{
    // A variable that is set but empty counts as not set.
    const QString path = qEnvironmentVariable("VELMORA_REGISTRY");
    if (!path.isEmpty())
        return path;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
         + QStringLiteral("/Tarvik/registry.reg");
}

// An empty path makes a store in memory only: Load, Changed and Flush then leave the disk alone.
RegistryStore::RegistryStore(const QString& path) : m_path(path), m_root(std::make_shared<RegNode>(QString()))
{
    Load();
}

// The flag is set under the lock so that the saver cannot miss it between its test and its sleep.
// The thread is joined first; Flush then writes whatever the saver was still holding back.
RegistryStore::~RegistryStore()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_saver.joinable())
        m_saver.join();
    Flush();
}

RegKeyHandle RegistryStore::Root() const
{
    std::lock_guard lock(m_mutex);
    return m_root;
}

// Walks the path level by level; empty levels are skipped, and an empty path gives the parent
// itself.
RegKeyHandle RegistryStore::OpenKey(const RegKeyHandle& parent, const QString& path, bool create)
{
    if (!parent)
        return {};
    std::lock_guard lock(m_mutex);
    RegKeyHandle node = parent;
    bool created = false;
    for (const QString& level : path.split(u'\\', Qt::SkipEmptyParts)) {
        if (node->deleted || !validKeyName(level))
            return {};
        const QString folded = fold(level);
        auto it = node->children.find(folded);
        if (it == node->children.end()) {
            if (!create)
                return {};
            // The first spelling is kept: a key created as "Fonts" and opened as "FONTS" still
            // lists as "Fonts".
            it = node->children.emplace(folded, std::make_shared<RegNode>(level)).first;
            created = true;
        }
        node = it->second;
    }
    // Needed for an empty path, where the loop has not tested the parent.
    if (node->deleted)
        return {};
    if (created)
        Changed();
    return node;
}

// Needs at least one level, so the parent itself cannot be deleted through this.
bool RegistryStore::DeleteKey(const RegKeyHandle& parent, const QString& path)
{
    const QStringList levels = path.split(u'\\', Qt::SkipEmptyParts);
    if (!parent || levels.isEmpty())
        return false;
    std::lock_guard lock(m_mutex);
    RegNode* node = parent.get();
    for (qsizetype i = 0; i < levels.size(); ++i) {
        if (node->deleted)
            return false;
        auto it = node->children.find(fold(levels[i]));
        if (it == node->children.end())
            return false;
        if (i + 1 == levels.size()) {
            // Marked before the erase, which may release the last reference to the node.
            markDeleted(*it->second);
            node->children.erase(it);
            Changed();
            return true;
        }
        node = it->second.get();
    }
    return false;
}

// Leaves out untouched when there is no such value; a null out only asks whether it exists.
bool RegistryStore::GetValue(const RegKeyHandle& key, const QString& name, RegValue* out) const
{
    if (!key)
        return false;
    std::lock_guard lock(m_mutex);
    const RegNode::Entry* e = key->deleted ? nullptr : key->Find(fold(name));
    if (e && out)
        *out = e->value;
    return e != nullptr;
}

bool RegistryStore::SetValue(const RegKeyHandle& key, const QString& name, const RegValue& value)
{
    if (!key)
        return false;
    std::lock_guard lock(m_mutex);
    if (key->deleted)
        return false;
    const QString folded = fold(name);
    if (RegNode::Entry* e = key->Find(folded)) {
        // Writing the value already there succeeds without counting as a change, so it causes no
        // save.
        if (e->value == value)
            return true;
        // Only the value is replaced; the entry keeps its place and the spelling of its first
        // write.
        e->value = value;
    } else {
        key->values.push_back({name, folded, value});
    }
    Changed();
    return true;
}

bool RegistryStore::DeleteValue(const RegKeyHandle& key, const QString& name)
{
    if (!key)
        return false;
    std::lock_guard lock(m_mutex);
    const QString folded = fold(name);
    auto& values = key->values;
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const RegNode::Entry& e) { return e.folded == folded; });
    if (key->deleted || it == values.end())
        return false;
    values.erase(it);
    Changed();
    return true;
}

QString RegistryStore::SubkeyName(const RegKeyHandle& key, int index) const
{
    if (!key || index < 0)
        return {};
    std::lock_guard lock(m_mutex);
    if (key->deleted || size_t(index) >= key->children.size())
        return {};
    // Indices follow the folded names, not the order of creation, and shift when a subkey is added
    // or deleted.
    return std::next(key->children.begin(), index)->second->name;
}

QString RegistryStore::ValueName(const RegKeyHandle& key, int index) const
{
    if (!key || index < 0)
        return {};
    std::lock_guard lock(m_mutex);
    if (key->deleted || size_t(index) >= key->values.size())
        return {};
    return key->values[size_t(index)].name;
}

int RegistryStore::SubkeyCount(const RegKeyHandle& key) const
{
    if (!key)
        return 0;
    std::lock_guard lock(m_mutex);
    return key->deleted ? 0 : int(key->children.size());
}

int RegistryStore::ValueCount(const RegKeyHandle& key) const
{
    if (!key)
        return 0;
    std::lock_guard lock(m_mutex);
    return key->deleted ? 0 : int(key->values.size());
}

QByteArray RegistryStore::ToText() const
{
    QString out = kHeader + QLatin1String("\n\n");
    std::lock_guard lock(m_mutex);
    // The nameless root gets no line of its own; its children begin the paths.
    for (const auto& [folded, hive] : m_root->children)
        appendKey(out, *hive, hive->name);
    return out.toUtf8();
}

// Called with m_mutex held.
void RegistryStore::Changed()
{
    ++m_changes;
    if (m_path.isEmpty())
        return;
    // The first change starts the thread, so a program that only reads has none. Once m_stop is
    // set no new one starts, as nothing would join it.
    if (!m_saver.joinable() && !m_stop)
        m_saver = std::thread([this] { SaverLoop(); });
    m_wake.notify_all();
}

void RegistryStore::SaverLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // A failed save is not tried again until m_changes moves past m_failedAt; without that
        // test the loop would retry without rest.
        m_wake.wait(lock, [this] { return m_stop || (m_changes != m_saved && m_changes != m_failedAt); });
        if (m_stop)
            return;
        // One lone change is saved about 200 ms later. With a change every 100 ms the pause never
        // comes, and the save starts 2 s after this point.
        const auto deadline = std::chrono::steady_clock::now() + kSaveAtMost;
        for (;;) {
            const quint64 seen = m_changes;
            const auto until = std::min(deadline, std::chrono::steady_clock::now() + kSavePause);
            m_wake.wait_until(lock, until, [&] { return m_stop || m_changes != seen; });
            if (m_stop)
                return; // the destructor saves
            // An unchanged count means that the pause has passed; otherwise a new change came, and
            // the wait starts over unless the deadline is reached.
            if (m_changes == seen || std::chrono::steady_clock::now() >= deadline)
                break;
        }
        // Flush takes m_saveMutex and then m_mutex, so the lock must be released here. Other
        // threads can also go on reading and writing settings while the file is written.
        lock.unlock();
        Flush();
        lock.lock();
    }
}

// Writes the tree if it has unsaved changes, and returns true when there is nothing to write.
// Callers on several threads take turns, and one that waited finds the work done if the count has
// been reached.
bool RegistryStore::Flush()
{
    if (m_path.isEmpty())
        return true;
    std::lock_guard saving(m_saveMutex);
    quint64 changes = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_changes == m_saved)
            return true;
        if (m_readOnly || m_stopped) {
            // Noted as a failure so that the saver sleeps instead of calling again at once.
            m_failedAt = m_changes;
            return false;
        }
        // Read before ToText takes its snapshot. A change that slips in between is in the text but
        // not in the count, so it is merely saved twice; the other order could count a change that
        // was not written.
        changes = m_changes;
    }
    const bool ok = WriteFile(ToText());
    // The stamp of the store's own file, so that ReloadIfReplaced does not take it for a foreign
    // one.
    const QByteArray stamp = ok ? fileStamp(m_path) : QByteArray();
    std::lock_guard lock(m_mutex);
    if (ok) {
        m_saved = std::max(m_saved, changes);
        m_fileStamp = stamp;
    } else {
        m_failedAt = changes;
    }
    return ok;
}

// Compares the file with the one last read or written. Unsaved changes take precedence: the file
// is then not read. After a reload, handles opened before are dead and must be opened again.
bool RegistryStore::ReloadIfReplaced()
{
    if (m_path.isEmpty())
        return false;
    const QByteArray stamp = fileStamp(m_path);
    {
        std::lock_guard lock(m_mutex);
        if (stamp == m_fileStamp || m_changes != m_saved)
            return false;
    }
    Reload();
    return true;
}

void RegistryStore::StopSaving()
{
    // No save of before is still writing once this returns.
    std::lock_guard saving(m_saveMutex);
    std::lock_guard lock(m_mutex);
    // Changes are still made and counted in memory meanwhile, but Flush returns false for them.
    m_stopped = true;
}

void RegistryStore::ResumeSaving()
{
    {
        std::lock_guard lock(m_mutex);
        if (!std::exchange(m_stopped, false) || m_changes == m_saved)
            return;
        // A Flush during the stop may have set m_failedAt to the present count, which would keep
        // the saver asleep. This value is one the count does not reach in practice, so the saver
        // wakes for the waiting changes.
        m_failedAt = ~0ull;
    }
    m_wake.notify_all();
}

bool RegistryStore::WriteFile(const QByteArray& text) const
{
    QString error;
    // The suffix is the one Load searches for when it removes temporary files left behind.
    if (ReplaceFileDurably(m_path, text, kSavingSuffix, &error))
        return true;
    qWarning("Settings: cannot save %s: %s", qPrintable(m_path), qPrintable(error));
    return false;
}

void RegistryStore::Reload()
{
    // Comes before the lock because Flush takes m_saveMutex itself. While saving is stopped it
    // writes nothing, so the file is read as it stands and unsaved changes go with the old tree.
    Flush();
    std::lock_guard saving(m_saveMutex);
    {
        std::lock_guard lock(m_mutex);
        // Handles into the old tree would otherwise keep accepting writes that no save includes.
        markDeleted(*m_root);
        m_root = std::make_shared<RegNode>(QString());
        // The new tree comes from the file, so nothing counts as unsaved.
        m_saved = m_changes;
        m_readOnly = false;
        m_stopped = false;
        m_damage.clear();
    }
    Load();
}

bool RegistryStore::WasDamaged() const
{
    std::lock_guard lock(m_mutex);
    return !m_damage.isEmpty();
}

QString RegistryStore::DamageReport() const
{
    std::lock_guard lock(m_mutex);
    return m_damage;
}

// Called before the store is shared (construction) or under m_saveMutex.
void RegistryStore::Load()
{
    if (m_path.isEmpty())
        return;
    // What a save cut short by a crash left behind; the file itself is whole.
    const QFileInfo info(m_path);
    QDir folder = info.absoluteDir();
    for (const QString& name : folder.entryList({info.fileName() + kSavingSuffix + u'*'}, QDir::Files | QDir::Hidden)) {
        // One a save still writes, here or in another program (one that
        // ends as this one starts), is held; a left one goes while held.
        CFile held;
        if (held.Open(folder.filePath(name), CFile::modeReadWrite | CFile::shareExclusive))
            folder.remove(name);
    }
    // Before reading: a file that replaces it meanwhile is read again.
    {
        const QByteArray stamp = fileStamp(m_path);
        std::lock_guard lock(m_mutex);
        m_fileStamp = stamp;
    }
    // No file yet is no damage: the store starts empty and the first save creates it.
    if (!info.exists())
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        KeepAside(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        KeepAside(QStringLiteral("cannot be read (%1)").arg(file.errorString()));
        return;
    }
    file.close();

    // Stateless makes a character cut off at the end of the file an error, instead of being held
    // back for more input.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    QString problem;
    if (decode.hasError())
        problem = QStringLiteral("is not UTF-8 text");
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);

    // Every line that can be read is kept, even past a damaged one.
    RegKeyHandle root = std::make_shared<RegNode>(QString());
    const QStringList lines = text.split(u'\n');
    bool headerSeen = false;
    RegKeyHandle key;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Taken before continuation lines are joined, so a report names the line where the value
        // starts.
        const qsizetype lineNumber = i + 1;
        QString line = lines[i];
        // Long byte lists continue on the next line after a backslash.
        while (line.trimmed().endsWith(u'\\') && i + 1 < lines.size()) {
            // "hex:01,\" followed by an indented "02" becomes "hex:01,02"; the indent has to go
            // because HexBytes allows no blanks between bytes.
            line = line.trimmed();
            line.chop(1);
            line += lines[++i].trimmed();
        }
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u';'))
            continue;
        const auto bad = [&] {
            // Only the first problem is reported; later damaged lines are skipped silently.
            if (problem.isEmpty())
                problem = QStringLiteral("has a damaged line %1").arg(lineNumber);
        };
        if (!headerSeen) {
            headerSeen = line.trimmed() == kHeader;
            if (!headerSeen) {
                problem = QStringLiteral("does not start with \"%1\"").arg(kHeader);
                // Without the header nothing of the file is used.
                break;
            }
            continue;
        }
        if (line.startsWith(u'[')) {
            line = line.trimmed();
            // Until a good key line follows, values have no key and are skipped, so those below a
            // damaged key line do not land in the key before it.
            key.reset();
            if (!line.endsWith(u']') || line.startsWith(QLatin1String("[-"))) {
                bad();
                continue;
            }
            key = root;
            for (const QString& level : line.mid(1, line.size() - 2).split(u'\\', Qt::SkipEmptyParts)) {
                // Missing levels are created on the way, so [A\B] alone gives both A and B. A key
                // that appears twice, in whatever case, is one node that collects the values of
                // both.
                auto& child = key->children[fold(level)];
                if (!child)
                    child = std::make_shared<RegNode>(level);
                key = child;
            }
            // A line such as [] names no level and would put values on the root, which ToText does
            // not write.
            if (key == root)
                bad();
            continue;
        }
        QString name;
        RegValue value;
        if (!key || key == root || !parseValue(line, &name, &value)) {
            bad();
            continue;
        }
        const QString folded = fold(name);
        // When a name occurs twice in a key, the later value wins.
        if (RegNode::Entry* e = key->Find(folded))
            e->value = value;
        else
            key->values.push_back({name, folded, value});
    }
    if (problem.isEmpty() && !headerSeen)
        problem = QStringLiteral("is empty");
    {
        // The tree was built aside and is put in place in one step, so other threads do not see it
        // half read.
        std::lock_guard lock(m_mutex);
        m_root = root;
    }
    // Called after the lock is released, since KeepAside takes m_mutex itself.
    if (!problem.isEmpty())
        KeepAside(problem);
}

// Moves the damaged file away so that the next save cannot overwrite it, and records a report for
// DamageReport.
void RegistryStore::KeepAside(const QString& reason)
{
    QString report;
    bool readOnly = false;
    QString error;
    const QString aside = SetFileAside(m_path, &error);
    if (!aside.isEmpty()) {
        report = QStringLiteral("The settings file %1 %2; it was kept as %3 and the settings that could be read from it are used.")
                     .arg(m_path, reason, aside);
    } else {
        // The damaged file is still in place, so Flush must refuse to write over it until a Reload
        // clears the flag.
        readOnly = true;
        report = QStringLiteral("The settings file %1 %2 and could not be moved aside (%3); "
                                "settings are not saved during this run.")
                     .arg(m_path, reason, error);
    }
    qWarning("%s", qPrintable(report));
    // Taken after the move: normally no file is left and the stamp is empty, so a file that
    // appears later counts as a replacement.
    const QByteArray stamp = fileStamp(m_path);
    std::lock_guard lock(m_mutex);
    m_damage = report;
    m_readOnly = readOnly;
    m_fileStamp = stamp;
}
