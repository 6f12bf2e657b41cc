#pragma once
// A compound file (OLE structured storage), read only: the streams and
// sub-storages of a storage by name, each stream a read-only CFile. Names are
// matched without regard to case, as the format wants.
//
// The file stays open with writes by others denied while the storage or any
// stream taken from it lives. Streams share one descriptor, so a record with
// thousands of streams needs no more files than one.

#include <QString>
#include <QStringList>

#include <memory>

class CFile;

class CCompoundStream;

class CCompoundStorage
{
public:
    ~CCompoundStorage();
    CCompoundStorage(const CCompoundStorage&) = delete;
    CCompoundStorage& operator=(const CCompoundStorage&) = delete;

    /// True when \a path names a readable file that starts with the compound
    /// file signature.
    static bool IsCompoundFile(const QString& path);
    /// The same for a file already open for reading.
    static bool IsCompoundFile(const CFile& file);
    /// Opens the root storage of \a path; throws CFileException when the file
    /// cannot be opened or is no compound file.
    static std::shared_ptr<CCompoundStorage> Open(const QString& path);

    /// The file the storage lies in.
    const QString& GetPath() const;
    /// The names of the streams, respectively the sub-storages, in stored
    /// order.
    QStringList GetStreamNames() const;
    QStringList GetStorageNames() const;
    /// The stream \a name, positioned at its start; null when there is no
    /// stream of that name. Throws CFileException when it cannot be read.
    std::unique_ptr<CCompoundStream> OpenStream(const QString& name) const;
    /// The sub-storage \a name; null when there is none.
    std::shared_ptr<CCompoundStorage> OpenStorage(const QString& name) const;

    struct Impl;

private:
    explicit CCompoundStorage(std::unique_ptr<Impl> impl);
    QStringList ChildNames(bool storages) const;

    std::unique_ptr<Impl> m_impl;
};
