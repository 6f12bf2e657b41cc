#include "storage/JournalWriter.h"

#include "core/log/CLogFile.h"
#include "platform/CFile.h"
#include "platform/DurableQueue.h"

#include <QFileInfo>

#include <utility>

JournalWriter::JournalWriter(std::unique_ptr<CFile> file, ULONGLONG length, std::shared_ptr<DurableQueue> queue,
                             std::function<void()> onTorn)
    : m_pFile(std::move(file)),
      m_pQueue(queue ? std::move(queue) : std::make_shared<DurableQueue>()),
      m_nLength(length)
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
    const qsizetype body = entry.size() - 8;
    try {
        m_pFile->WriteAt(start, entry.constData(), body);
    } catch (const CFileException&) {
        try {
            m_pFile->SetLength(start);
        } catch (const CFileException&) {
            // What was written past the end is no whole entry.
        }
        throw;
    }
    m_nLength = start + ULONGLONG(entry.size());
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(m_pState->mutex);
        generation = m_pState->generation;
    }
    m_pQueue->Post([file = m_pFile, state = m_pState, generation, start, trailer = entry.right(8),
                    at = start + ULONGLONG(body)] {
        {
            const std::lock_guard lock(state->mutex);
            if (state->generation != generation || state->torn)
                return;
        }
        // The trailer goes last, after the rest is durable: a power cut
        // cannot leave a trailer behind an entry whose pages did not reach
        // the disk.
        try {
            file->Flush();
            file->WriteAt(at, trailer.constData(), trailer.size());
            file->Flush();
        } catch (const CFileException& e) {
            MainLog().Printf("Undo journal %s not written: %s\n", file->GetFilePath().toUtf8().constData(),
                             e.GetErrorMessage().toUtf8().constData());
            const std::lock_guard lock(state->mutex);
            state->torn = start;
            if (state->onTorn)
                state->onTorn();
        }
    });
    return start;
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
    m_nLength = *torn;
    try {
        m_pFile->SetLength(*torn);
    } catch (const CFileException&) {
        // The next entry overwrites what is left.
    }
    return torn;
}

void JournalWriter::FlushFolderEntry()
{
    m_pQueue->Post([path = m_pFile->GetFilePath()] {
        // The journal is what recovers the record after a power cut.
        if (!CFile::FlushFolder(QFileInfo(path).absolutePath()))
            MainLog().Printf("Undo journal %s may not survive a power cut: its folder was not flushed\n",
                             path.toUtf8().constData());
    });
}

void JournalWriter::Truncate(ULONGLONG length)
{
    m_nLength = length;
    m_pFile->SetLength(length);
    m_pQueue->Post([file = m_pFile] {
        try {
            file->Flush();
        } catch (const CFileException&) {
        }
    });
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
