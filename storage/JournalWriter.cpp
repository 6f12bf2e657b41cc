#include "storage/JournalWriter.h"

#include "core/log/CLogFile.h"
#include "platform/CFile.h"
#include "platform/DurableQueue.h"
#include "storage/FolderEntries.h"
#include "storage/JournalFormat.h"

#include <QFileInfo>

#include <utility>

JournalWriter::JournalWriter(std::unique_ptr<CFile> file, ULONGLONG length, std::shared_ptr<DurableQueue> queue,
                             std::function<void()> onTorn)
    : m_pFile(std::move(file)),
      m_pQueue(queue ? std::move(queue) : std::make_shared<DurableQueue>()),
      m_nLength(length),
      m_bHeader(journal::FirstEntryStart(*m_pFile) != 0),
      m_nClaimAsked(length)
{
    m_pState->onTorn = std::move(onTorn);
}

JournalWriter::~JournalWriter()
{
    {
        const std::lock_guard lock(m_pState->mutex);
        m_pState->onTorn = nullptr;
    }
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
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(m_pState->mutex);
        // Nothing was posted since the last step, which has not begun: no
        // step that this entry follows can run after it.
        if (m_pPending && !m_pPending->begun && m_pQueue->LastPosted() == m_nPendingStep) {
            m_pPending->end = end;
            m_nClaimAsked = end;
            return;
        }
        generation = m_pState->generation;
    }
    auto claim = std::make_shared<Claim>(Claim{m_nClaimAsked, end, false});
    m_nClaimAsked = end;
    m_pPending = claim;
    m_nPendingStep = m_pQueue->Post([file = m_pFile, state = m_pState, generation, claim, header = m_bHeader] {
        ULONGLONG upTo = 0;
        {
            const std::lock_guard lock(state->mutex);
            if (state->generation != generation || state->torn)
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
            MainLog().Printf("Undo journal %s not written: %s\n", file->GetFilePath().toUtf8().constData(),
                             e.GetErrorMessage().toUtf8().constData());
            const std::lock_guard lock(state->mutex);
            state->torn = claim->from;
            if (state->onTorn)
                state->onTorn();
        }
    });
}

std::optional<ULONGLONG> JournalWriter::TakeTornEntry()
{
    std::optional<ULONGLONG> torn;
    {
        const std::lock_guard lock(m_pState->mutex);
        torn = std::exchange(m_pState->torn, std::nullopt);
        if (!torn)
            return torn;
        // The steps of the entries after it wrote nothing; they never will.
        ++m_pState->generation;
    }
    m_pPending.reset();
    m_nLength = *torn;
    m_nClaimAsked = *torn;
    try {
        m_pFile->SetLength(*torn);
    } catch (const CFileException&) {
        // The next entry overwrites what is left.
    }
    return torn;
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
    m_nClaimAsked = std::min(claimed, length);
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
        file->Abort();
        // Flushed, or a power cut could bring the journal back and the next
        // start would rebuild a record that was saved and closed.
        try {
            CFile::Remove(path);
            CFile::FlushFolder(QFileInfo(path).absolutePath());
        } catch (const CFileException&) {
        }
    });
}

void JournalWriter::Wait()
{
    m_pQueue->Wait();
}
