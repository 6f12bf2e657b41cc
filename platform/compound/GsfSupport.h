#pragma once
// Internal to this folder: the libgsf objects behind the compound-file
// classes. Only this folder's sources include it, so GLib's headers reach
// nothing else.

#include "platform/compound/CCompoundStorage.h"
#include "platform/compound/CCompoundStream.h"

#include <gsf/gsf.h>

#include <QString>

#include <memory>
#include <mutex>

class CFile;

namespace gsfsupport {

/// Holds one GObject reference.
template <class T>
struct Unref {
    void operator()(T* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <class T>
using GRef = std::unique_ptr<T, Unref<T>>;

/// Initialises libgsf once per process.
void Init();

/// A GsfInput over \a file read with positioned reads: duplicates share the
/// descriptor and keep the file open. Returns a new reference.
GsfInput* NewFileInput(std::shared_ptr<const CFile> file, const QString& name);

/// The child's name, or empty.
QString ChildName(GsfInfile* parent, int index);
/// True when a child is a storage (a directory), not a stream.
bool IsStorage(GsfInput* child);

} // namespace gsfsupport

struct CCompoundStorage::Impl {
    QString path;
    gsfsupport::GRef<GsfInfile> infile;
};

struct CCompoundStream::Impl {
    QString path; // of the compound file, for messages
    QString name;
    gsfsupport::GRef<GsfInput> input;
    ULONGLONG size = 0;
    ULONGLONG position = 0;
    // A libgsf input seeks before it reads: one reader at a time.
    mutable std::mutex mutex;
};
