#pragma once
// The settings store: a tree of keys holding typed values, kept in one text
// file in the syntax of a registry export (UTF-8, mode 0600).
//
// Key and value names compare without regard to case (Cyrillic too) and keep
// the case they were first written with. Subkeys enumerate sorted without
// regard to case; values in the order they were first written. One mutex
// guards the tree, so any thread may read and write.
//
// Changes reach the file shortly after they are made (a saver thread waits
// for a pause in the writes) and when the store is destroyed. Every save
// writes a temporary file, syncs it and renames it over the old one, so a
// crash leaves either the old or the new file. A file that cannot be read
// is renamed aside, never overwritten, and reported.

#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// Value types as the registry numbers them.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

// One typed value. REG_DWORD uses number, REG_SZ text, every other type
// bytes.
struct RegValue
{
    DWORD type = REG_NONE;
    DWORD number = 0;
    QString text;
    QByteArray bytes;

    static RegValue Dword(DWORD value);
    static RegValue String(const QString& value);
    static RegValue Binary(const QByteArray& value);
    bool operator==(const RegValue&) const = default;
};

// An open key. A handle stays safe to use after its key was deleted: reads
// then find nothing and writes are refused.
class RegNode;
using RegKeyHandle = std::shared_ptr<RegNode>;

class RegistryStore
{
public:
    // The store of the process, loaded on first use from DefaultFilePath().
    static RegistryStore& Instance();
    // $VELMORA_REGISTRY when set, else $XDG_CONFIG_HOME/Tarvik/registry.reg.
    static QString DefaultFilePath();

    // Loads the file (a missing file is an empty store). An empty path
    // keeps the store in memory only.
    explicit RegistryStore(const QString& path);
    // Writes pending changes.
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // The top of the tree; its subkeys are the hives ("HKEY_CURRENT_USER").
    RegKeyHandle Root() const;
    // The key at path (levels separated by "\") below parent, created when
    // missing and create is set. Null when it does not exist and is not
    // created, when the parent was deleted, or when a level name holds a
    // control character. An empty path gives the parent itself.
    RegKeyHandle OpenKey(const RegKeyHandle& parent, const QString& path, bool create);
    // Deletes the key at path below parent with everything below it. False
    // when there is no such key (an empty path deletes nothing).
    bool DeleteKey(const RegKeyHandle& parent, const QString& path);

    bool GetValue(const RegKeyHandle& key, const QString& name, RegValue* out) const;
    // False when the key is null or deleted.
    bool SetValue(const RegKeyHandle& key, const QString& name, const RegValue& value);
    bool DeleteValue(const RegKeyHandle& key, const QString& name);
    // The index-th subkey's and value's name; empty past the end.
    QString SubkeyName(const RegKeyHandle& key, int index) const;
    QString ValueName(const RegKeyHandle& key, int index) const;
    int SubkeyCount(const RegKeyHandle& key) const;
    int ValueCount(const RegKeyHandle& key) const;

    // Writes pending changes now. False when the file could not be written
    // (or is not written this run, see WasDamaged).
    bool Flush();
    // Forgets the tree and loads the file again (pending changes are saved
    // first). Handles opened before refer to keys no longer in the tree.
    void Reload();
    // Loads the file again when another program replaced it since this
    // store last read or wrote it, and nothing changed here meanwhile: a
    // program that was ending saved its settings after this one read them.
    // True when it loaded.
    bool ReloadIfReplaced();
    // Changes from now on stay in memory, until ResumeSaving or Reload: a
    // program started later owns the file (an exit that let it go while it
    // waits for the disk).
    void StopSaving();
    void ResumeSaving();
    // The whole tree in its file form.
    QByteArray ToText() const;
    const QString& FilePath() const { return m_path; }

    // True when the file found at loading was damaged or unreadable; it was
    // also reported on standard error. DamageReport() says what was wrong and
    // where the file was kept, for the main log and a message at start-up.
    // When the file could not be moved aside, the store does not save during
    // this run.
    bool WasDamaged() const;
    QString DamageReport() const;

private:
    void Load();
    void KeepAside(const QString& reason);
    void Changed();
    void SaverLoop();
    bool WriteFile(const QByteArray& text) const;

    const QString m_path;
    RegKeyHandle m_root;
    mutable std::mutex m_mutex;
    std::mutex m_saveMutex; // one writer of the file at a time
    std::condition_variable m_wake;
    std::thread m_saver;
    bool m_stop = false;
    quint64 m_changes = 0;   // changes made
    quint64 m_saved = 0;     // changes in the file
    quint64 m_failedAt = ~0ull; // a failed save is retried after the next change
    bool m_readOnly = false;
    bool m_stopped = false;  // StopSaving
    QString m_damage;
    QByteArray m_fileStamp; // what was at the path when last read or written
};
