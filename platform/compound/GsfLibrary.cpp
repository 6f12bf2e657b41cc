// The libgsf and GObject functions the compound-file reader calls, opening
// the libraries at the first call: only an older record file needs them,
// and with them GIO, libxml2 and their company. GLib itself is Qt's as well.

#include "platform/LazyLibrary.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf.h>

#include <cstdarg>

namespace {

constinit LazyLibrary gsfLibrary("libgsf-1.so.114");
constinit LazyLibrary gobjectLibrary("libgobject-2.0.so.0");

} // namespace

VM_LAZY_FUNCTION(gobjectLibrary, void, g_object_unref, (gpointer a), (a))
VM_LAZY_FUNCTION(gobjectLibrary, GTypeClass*, g_type_check_class_cast, (GTypeClass* a, GType b), (a, b))
VM_LAZY_FUNCTION(gobjectLibrary, GTypeInstance*, g_type_check_instance_cast, (GTypeInstance* a, GType b),
                 (a, b))
VM_LAZY_FUNCTION(gobjectLibrary, gboolean, g_type_check_instance_is_a, (GTypeInstance* a, GType b), (a, b))
VM_LAZY_FUNCTION(gobjectLibrary, gpointer, g_type_class_peek_parent, (gpointer a), (a))
VM_LAZY_FUNCTION(gobjectLibrary, GType, g_type_register_static_simple,
                 (GType a, const gchar* b, guint c, GClassInitFunc d, guint e, GInstanceInitFunc f, GTypeFlags g),
                 (a, b, c, d, e, f, g))
VM_LAZY_FUNCTION(gsfLibrary, GsfInput*, gsf_infile_child_by_index, (GsfInfile* a, int b), (a, b))
VM_LAZY_FUNCTION(gsfLibrary, GType, gsf_infile_get_type, (), ())
VM_LAZY_FUNCTION(gsfLibrary, GsfInfile*, gsf_infile_msole_new, (GsfInput* a, GError** b), (a, b))
VM_LAZY_FUNCTION(gsfLibrary, const char*, gsf_infile_name_by_index, (GsfInfile* a, int b), (a, b))
VM_LAZY_FUNCTION(gsfLibrary, int, gsf_infile_num_children, (GsfInfile* a), (a))
VM_LAZY_FUNCTION(gsfLibrary, void, gsf_init, (), ())
VM_LAZY_FUNCTION(gsfLibrary, GsfInput*, gsf_input_dup, (GsfInput* a, GError** b), (a, b))
VM_LAZY_FUNCTION(gsfLibrary, GType, gsf_input_get_type, (), ())
VM_LAZY_FUNCTION(gsfLibrary, const char*, gsf_input_name, (GsfInput* a), (a))
VM_LAZY_FUNCTION(gsfLibrary, const guint8*, gsf_input_read, (GsfInput* a, size_t b, guint8* c), (a, b, c))
VM_LAZY_FUNCTION(gsfLibrary, gboolean, gsf_input_seek, (GsfInput* a, gsf_off_t b, GSeekType c), (a, b, c))
VM_LAZY_FUNCTION(gsfLibrary, gboolean, gsf_input_set_name, (GsfInput* a, const char* b), (a, b))
VM_LAZY_FUNCTION(gsfLibrary, gboolean, gsf_input_set_size, (GsfInput* a, gsf_off_t b), (a, b))
VM_LAZY_FUNCTION(gsfLibrary, gsf_off_t, gsf_input_size, (GsfInput* a), (a))

// The one function with a variable argument list has a form that takes it
// as a list.
extern "C" gpointer g_object_new(GType type, const gchar* first, ...)
{
    static const auto real = reinterpret_cast<GObject* (*)(GType, const gchar*, va_list)>(
        gobjectLibrary.Symbol("g_object_new_valist"));
    if (!real)
        return nullptr;
    va_list args;
    va_start(args, first);
    GObject* object = real(type, first, args);
    va_end(args);
    return object;
}
