/*
 * Reads a compound file through libgsf and hands out its streams and sub-storages by name. Open
 * wraps the file in a GsfInput, lets libgsf parse the directory and keeps the result in Impl. Each
 * child opened from there gets an Impl with a reference of its own, so it does not depend on the
 * parent object staying alive.
 */
#include "platform/compound/CCompoundStorage.h"

#include "platform/CFile.h"
#include "platform/compound/GsfSupport.h"

#include <cerrno>
#include <cstring>

using gsfsupport::GRef;

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The child named \a name, ignoring case, and its index; null when none.
GRef<GsfInput> OpenChild(GsfInfile* parent, const QString& name, int& index)
{
    // The index tells two null results apart: -1 means no child has the name, while 0 or more
    // means the child is listed but libgsf could not open it. The first match wins.
    const int count = gsf_infile_num_children(parent);
    for (index = 0; index < count; ++index)
        if (gsfsupport::ChildName(parent, index).compare(name, Qt::CaseInsensitive) == 0)
            return GRef<GsfInput>(gsf_infile_child_by_index(parent, index));
    index = -1;
    return nullptr;
}

} // namespace

CCompoundStorage::CCompoundStorage(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// Defined here because Impl is incomplete in the public header, and unique_ptr needs the whole
// type to delete it.
CCompoundStorage::~CCompoundStorage() = default;

bool CCompoundStorage::IsCompoundFile(const QString& path)
{
    CFile file;
    return file.Open(path, CFile::modeRead | CFile::shareDenyNone) && IsCompoundFile(file);
}

bool CCompoundStorage::IsCompoundFile(const CFile& file)
{
    unsigned char head[sizeof kSignature] = {};
    try {
        if (file.ReadAt(0, head, sizeof head) != qint64(sizeof head))
            return false;
    } catch (const CFileException&) {
        return false;
    }
    return std::memcmp(head, kSignature, sizeof head) == 0;
}

std::shared_ptr<CCompoundStorage> CCompoundStorage::Open(const QString& path)
{
    gsfsupport::Init();
    auto file = std::make_shared<CFile>(path, CFile::modeRead | CFile::shareDenyWrite);
    const GRef<GsfInput> input(gsfsupport::NewFileInput(std::move(file), path));
    GError* error = nullptr;
    // libgsf keeps its own hold on the input, so the local reference may go at the end of this
    // function. The null result decides the failure; the GError only has to be freed.
    GRef<GsfInfile> infile(gsf_infile_msole_new(input.get(), &error));
    if (error)
        g_error_free(error);
    if (!infile)
        throw CFileException(CFileException::invalidFile, EINVAL, path);
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    impl->infile = std::move(infile);
    // The constructor is private, which rules out make_shared.
    return std::shared_ptr<CCompoundStorage>(new CCompoundStorage(std::move(impl)));
}

const QString& CCompoundStorage::GetPath() const
{
    return m_impl->path;
}

QStringList CCompoundStorage::ChildNames(bool storages) const
{
    QStringList names;
    GsfInfile* infile = m_impl->infile.get();
    const int count = gsf_infile_num_children(infile);
    for (int i = 0; i < count; ++i) {
        const GRef<GsfInput> child(gsf_infile_child_by_index(infile, i));
        // A child has to be opened to learn its kind; one that cannot be opened appears in neither
        // list.
        if (child && gsfsupport::IsStorage(child.get()) == storages)
            names.append(gsfsupport::ChildName(infile, i));
    }
    return names;
}

QStringList CCompoundStorage::GetStreamNames() const
{
    return ChildNames(false);
}

QStringList CCompoundStorage::GetStorageNames() const
{
    return ChildNames(true);
}

std::unique_ptr<CCompoundStream> CCompoundStorage::OpenStream(const QString& name) const
{
    int index = -1;
    GRef<GsfInput> child = OpenChild(m_impl->infile.get(), name, index);
    if (index < 0)
        return nullptr;
    if (!child) // listed but unreadable: a damaged directory or chain
        throw CFileException(CFileException::invalidFile, EIO, m_impl->path);
    if (gsfsupport::IsStorage(child.get()))
        return nullptr;
    auto impl = std::make_unique<CCompoundStream::Impl>();
    impl->path = m_impl->path;
    // The spelling stored in the file, which may differ in case from the name asked for.
    impl->name = gsfsupport::ChildName(m_impl->infile.get(), index);
    const gsf_off_t size = gsf_input_size(child.get());
    // libgsf reports an unknown size as a negative number, which would become a huge length if
    // converted directly.
    impl->size = size > 0 ? ULONGLONG(size) : 0;
    impl->input = std::move(child);
    return std::make_unique<CCompoundStream>(std::move(impl));
}

std::shared_ptr<CCompoundStorage> CCompoundStorage::OpenStorage(const QString& name) const
{
    int index = -1;
    GRef<GsfInput> child = OpenChild(m_impl->infile.get(), name, index);
    if (!child || !gsfsupport::IsStorage(child.get()))
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->path = m_impl->path;
    // The reference moves over without a change of count: release gives it up and the cast adds
    // none. IsStorage above has already established that the cast holds.
    impl->infile.reset(GSF_INFILE(child.release()));
    return std::shared_ptr<CCompoundStorage>(new CCompoundStorage(std::move(impl)));
}
