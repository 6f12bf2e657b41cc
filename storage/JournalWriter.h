#pragma once
// The undo journal's file: entries are appended whole on the user-interface
// thread, so that a crash of the program keeps every one, and claimed
// durable on the application's durable queue: a step syncs the journal,
// then claims its length in the header, durably too. A journal entry that
// names a record's chunk file so is claimed only after the chunk's own
// steps, which went to the queue before it; entries appended while their
// step has not begun, with nothing posted since, are claimed by it too. A
// step that fails says so in the main log, and the journal claims nothing
// more: a later sync that succeeds does not tell what the failed one lost.
// Its entries stay whole in the file for undo and for a rebuild while the
// machine runs. The file closes after its last step; the writer never
// waits for one.

#include "platform/WinTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

class CFile;
class DurableQueue;

class JournalWriter
{
public:
    /// Writes \a file (open for reading and writing, its header and \a length
    /// bytes of whole entries) through \a queue, or through a queue of its
    /// own when none is given.
    JournalWriter(std::unique_ptr<CFile> file, ULONGLONG length, std::shared_ptr<DurableQueue> queue);
    /// The file closes once its steps ran.
    ~JournalWriter();
    JournalWriter(const JournalWriter&) = delete;
    JournalWriter& operator=(const JournalWriter&) = delete;

    /// For reading the entries (positioned reads only).
    CFile& File() const { return *m_pFile; }
    const QString& GetFilePath() const;
    /// Where the next entry goes.
    ULONGLONG GetLength() const { return m_nLength; }

    /// Writes \a entry (its last 8 bytes the trailer) whole at the journal's
    /// end and returns where it starts; throws CFileException when its bytes
    /// cannot be written, leaving nothing of it.
    ULONGLONG Append(const QByteArray& entry);
    /// Makes the journal's entry in its folder durable.
    void FlushFolderEntry();
    /// Takes up a journal that a run which ended left behind, its entries
    /// used up to \a length: what follows is cut off, the header names this
    /// boot, and what is left is claimed durable.
    void TakeUp(ULONGLONG length);
    /// Removes the journal once its steps ran, the removal durable (a
    /// document closed normally leaves none behind).
    void Remove();
    /// Waits until the steps asked for ran (tools, tests).
    void Wait();

private:
    // What a step claims: the journal up to \a end.
    struct Claim {
        ULONGLONG end = 0;
        bool begun = false;
    };
    struct State {
        std::mutex mutex;
        bool failed = false; // a step failed: nothing more is claimed
    };

    void ClaimUpTo(ULONGLONG end);

    std::shared_ptr<CFile> m_pFile;
    std::shared_ptr<DurableQueue> m_pQueue;
    std::shared_ptr<State> m_pState = std::make_shared<State>();
    ULONGLONG m_nLength = 0;
    bool m_bHeader = false;           // a journal of an older build claims nothing
    std::shared_ptr<Claim> m_pPending; // the last step's claim
    std::uint64_t m_nPendingStep = 0;
};
