// A GsfInput that reads a CFile with pread: libgsf's own file inputs open the
// file again for every duplicate, and a record of many streams would run out
// of descriptors.

#include "platform/CFile.h"
#include "platform/compound/GsfSupport.h"

#include <gsf/gsf-input-impl.h>

#include <mutex>

namespace {

// The instance GObject allocates. The base must stay the first member, because Self and libgsf
// treat a pointer to one as a pointer to the other. GObject runs no C++ constructors, so the
// shared_ptr is held through a plain pointer and deleted by hand.
struct VmFileInput {
    GsfInput base;
    std::shared_ptr<const CFile>* file; // owned
    guint8* buffer;                     // for reads without a caller's buffer
    size_t bufferSize;
};

struct VmFileInputClass {
    GsfInputClass base;
};

GType VmFileInputType();

VmFileInput* Self(GsfInput* input)
{
    return reinterpret_cast<VmFileInput*>(input);
}

// Set by ClassInit, which runs before the first instance exists; Finalize needs it to pass the
// call on.
GObjectClass* g_parentClass = nullptr;

void Finalize(GObject* object)
{
    VmFileInput* self = Self(GSF_INPUT(object));
    delete self->file;
    self->file = nullptr;
    g_free(self->buffer);
    self->buffer = nullptr;
    // Last, so that the base class can clear its own part after the members added here are gone.
    g_parentClass->finalize(object);
}

// Fills the whole count or returns null, as libgsf expects; a short read is therefore a failure.
// The offset is only used here, libgsf advances it after a successful read. Without a caller's
// buffer, the result stays valid until the next such read or the end of the object.
const guint8* Read(GsfInput* input, size_t count, guint8* buffer)
{
    VmFileInput* self = Self(input);
    if (!self->file)
        return nullptr;
    if (!buffer) {
        // The buffer only grows: after a read of 4096 bytes, one of 512 reuses it. If the
        // allocation fails, the size drops to 0, so the next call tries again.
        if (self->bufferSize < count) {
            g_free(self->buffer);
            self->buffer = static_cast<guint8*>(g_try_malloc(count));
            self->bufferSize = self->buffer ? count : 0;
            if (!self->buffer)
                return nullptr;
        }
        buffer = self->buffer;
    }
    try {
        const qint64 got =
            (*self->file)->ReadAt(ULONGLONG(input->cur_offset), buffer, qint64(count));
        return got == qint64(count) ? buffer : nullptr;
    } catch (...) {
        // No exception may cross libgsf's C frames.
        return nullptr;
    }
}

gboolean Seek(GsfInput*, gsf_off_t, GSeekType)
{
    // FALSE means success to libgsf.
    return FALSE; // positioned reads: nothing to move
}

GsfInput* Dup(GsfInput* input, GError**)
{
    VmFileInput* self = Self(input);
    if (!self->file)
        return nullptr;
    // Copies the shared_ptr, not the file, so the CFile lives until the last duplicate is gone.
    return gsfsupport::NewFileInput(*self->file, QString::fromUtf8(gsf_input_name(input)));
}

void ClassInit(gpointer klass, gpointer)
{
    g_parentClass = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->finalize = Finalize;
    auto* inputClass = static_cast<GsfInputClass*>(klass);
    inputClass->Read = Read;
    inputClass->Seek = Seek;
    inputClass->Dup = Dup;
}

void InstanceInit(GTypeInstance* instance, gpointer)
{
    VmFileInput* self = reinterpret_cast<VmFileInput*>(instance);
    self->file = nullptr;
    self->buffer = nullptr;
    self->bufferSize = 0;
}

GType VmFileInputType()
{
    // The static initialiser runs once even when threads race here; GObject does not accept a
    // second type of the same name.
    static GType type = [] {
        return g_type_register_static_simple(
            GSF_INPUT_TYPE, g_intern_static_string("VmFileInput"), sizeof(VmFileInputClass),
            ClassInit, sizeof(VmFileInput), InstanceInit, GTypeFlags(0));
    }();
    return type;
}

} // namespace

namespace gsfsupport {

void Init()
{
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

GsfInput* NewFileInput(std::shared_ptr<const CFile> file, const QString& name)
{
    // Must come before the move below, which empties the pointer.
    const ULONGLONG length = file->GetLength();
    auto* self = static_cast<VmFileInput*>(g_object_new(VmFileInputType(), nullptr));
    self->file = new std::shared_ptr<const CFile>(std::move(file));
    GsfInput* input = GSF_INPUT(self);
    gsf_input_set_size(input, gsf_off_t(length));
    gsf_input_set_name(input, name.toUtf8().constData());
    return input;
}

QString ChildName(GsfInfile* parent, int index)
{
    const char* name = gsf_infile_name_by_index(parent, index);
    return name ? QString::fromUtf8(name) : QString();
}

bool IsStorage(GsfInput* child)
{
    // The type check alone is not enough: libgsf gives streams of a compound file the same class
    // and reports -1 children for them. A count of 0 is an empty storage.
    return GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0;
}

} // namespace gsfsupport
