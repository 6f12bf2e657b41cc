#include "storage/JournalWriter.h"

#include "core/log/CLogFile.h"
#include "platform/CFile.h"
#include "platform/DurableQueue.h"
#include "storage/FolderEntries.h"
#include "storage/JournalFormat.h"

#include <QFileInfo>

#include <utility>

JournalWriter::JournalWriter(std::unique_ptr<CFile> file, ULONGLONG length, std::shared_ptr<DurableQueue> queue)
    : m_pFile(std::move(file)),
      m_pQueue(queue ? std::move(queue) : std::make_shared<DurableQueue>()),
      m_nLength(length),
      m_bHeader(journal::FirstEntryStart(*m_pFile) != 0)
{
}

JournalWriter::~JournalWriter()
{
    m_pQueue->Post([file = std::move(m_pFile)] { file->Abort(); });
}

const QString& JournalWriter::GetFilePath() const
{
    return m_pFile->GetFilePath();
}

ULONGLONG JournalWriter::Append(const QByteArray& entry)
{
    const ULONGLONG start = m_nLength;
    try {
        m_pFile->WriteAt(start, entry.constData(), entry.size());
    } catch (const CFileException&) {
        try {
            m_pFile->SetLength(start);
        } catch (const CFileException&) {
            // What was written past the end is no whole entry.
        }
        throw;
    }
    m_nLength = start + ULONGLONG(entry.size());
    ClaimUpTo(m_nLength);
    return start;
}

void JournalWriter::ClaimUpTo(ULONGLONG end)
{
    {
        const std::lock_guard lock(m_pState->mutex);
        // Nothing was posted since the last step, which has not begun: no
        // step that this entry follows can run after it.
        if (m_pPending && !m_pPending->begun && m_pQueue->LastPosted() == m_nPendingStep) {
            m_pPending->end = end;
            return;
        }
    }
    m_pPending = std::make_shared<Claim>(Claim{end, false});
    m_nPendingStep = m_pQueue->Post([file = m_pFile, state = m_pState, claim = m_pPending, header = m_bHeader] {
        ULONGLONG upTo = 0;
        {
            const std::lock_guard lock(state->mutex);
            if (state->failed)
                return;
            claim->begun = true;
            upTo = claim->end;
        }
        // The claim only once what it claims is durable: after a restart
        // it is all that counts.
        try {
            file->Flush();
            if (header)
                journal::WriteClaim(*file, upTo);
        } catch (const CFileException& e) {
            MainLog().Printf("Undo journal %s not made durable: %s\n", file->GetFilePath().toUtf8().constData(),
                             e.GetErrorMessage().toUtf8().constData());
            const std::lock_guard lock(state->mutex);
            state->failed = true;
        }
    });
}

void JournalWriter::FlushFolderEntry()
{
    // The journal is what recovers the record after a power cut.
    MakeFolderEntriesDurable(*m_pQueue, QFileInfo(m_pFile->GetFilePath()).absolutePath());
}

void JournalWriter::TakeUp(ULONGLONG length)
{
    const ULONGLONG claimed = journal::ReadClaim(*m_pFile);
    const bool cut = length < m_pFile->GetLength();
    // Should the cut fail, the next entries still follow the last one kept.
    m_nLength = length;
    if (cut)
        m_pFile->SetLength(length);
    if (m_bHeader) {
        // A claim past what is kept would cover the entries written next
        // before they are durable: it comes back first, as durable.
        if (claimed > length)
            journal::WriteClaim(*m_pFile, length);
        journal::WriteBoot(*m_pFile);
    }
    // Entries a killed run wrote but did not claim; a journal of an older
    // build trusts its whole entries, the cut among them.
    if (claimed < length || (!m_bHeader && cut))
        ClaimUpTo(length);
}

void JournalWriter::Remove()
{
    m_pQueue->Post([file = m_pFile] {
        const QString path = file->GetFilePath();
        // Removed while still held: a program starting meanwhile finds it
        // in use or gone, never let go and free to rebuild. Flushed, or a
        // power cut could bring the journal back and the next start would
        // rebuild a record that was saved and closed.
        try {
            CFile::Remove(path);
            file->Abort();
            CFile::FlushFolder(QFileInfo(path).absolutePath());
        } catch (const CFileException&) {
            file->Abort();
        }
    });
}

void JournalWriter::Wait()
{
    m_pQueue->Wait();
}
