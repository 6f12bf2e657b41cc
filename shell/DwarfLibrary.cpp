// The libdw functions with which the report of a fault names the functions,
// files and lines of its frames, opening libdw at the first call: only a
// fault needs them. The report runs outside the signal handler, where the
// dynamic loader may be called.

#include "platform/LazyLibrary.h"

#include <elfutils/libdwfl.h>

namespace {

constinit LazyLibrary dwLibrary("libdw.so.1");

} // namespace

VM_LAZY_FUNCTION(dwLibrary, Dwfl_Module*, dwfl_addrmodule, (Dwfl* a, Dwarf_Addr b), (a, b))
VM_LAZY_FUNCTION(dwLibrary, Dwfl*, dwfl_begin, (const Dwfl_Callbacks* a), (a))
VM_LAZY_FUNCTION(dwLibrary, void, dwfl_end, (Dwfl* a), (a))
VM_LAZY_FUNCTION(dwLibrary, int, dwfl_errno, (), ())
VM_LAZY_FUNCTION(dwLibrary, ptrdiff_t, dwfl_getmodules,
                 (Dwfl* a, int (*b)(Dwfl_Module*, void**, const char*, Dwarf_Addr, void*), void* c, ptrdiff_t d),
                 (a, b, c, d))
VM_LAZY_FUNCTION(dwLibrary, const char*, dwfl_lineinfo,
                 (Dwfl_Line* a, Dwarf_Addr* b, int* c, int* d, Dwarf_Word* e, Dwarf_Word* f), (a, b, c, d, e, f))
VM_LAZY_FUNCTION(dwLibrary, int, dwfl_linux_proc_find_elf,
                 (Dwfl_Module* a, void** b, const char* c, Dwarf_Addr d, char** e, Elf** f), (a, b, c, d, e, f))
VM_LAZY_FUNCTION(dwLibrary, int, dwfl_linux_proc_report, (Dwfl* a, pid_t b), (a, b))
VM_LAZY_FUNCTION(dwLibrary, const char*, dwfl_module_addrinfo,
                 (Dwfl_Module* a, GElf_Addr b, GElf_Off* c, GElf_Sym* d, GElf_Word* e, Elf** f, Dwarf_Addr* g),
                 (a, b, c, d, e, f, g))
VM_LAZY_FUNCTION(dwLibrary, Dwarf*, dwfl_module_getdwarf, (Dwfl_Module* a, Dwarf_Addr* b), (a, b))
VM_LAZY_FUNCTION(dwLibrary, Dwfl_Line*, dwfl_module_getsrc, (Dwfl_Module* a, Dwarf_Addr b), (a, b))
VM_LAZY_FUNCTION(dwLibrary, const char*, dwfl_module_info,
                 (Dwfl_Module* a, void*** b, Dwarf_Addr* c, Dwarf_Addr* d, Dwarf_Addr* e, Dwarf_Addr* f,
                  const char** g, const char** h),
                 (a, b, c, d, e, f, g, h))
VM_LAZY_FUNCTION(dwLibrary, int, dwfl_report_end,
                 (Dwfl* a, int (*b)(Dwfl_Module*, void*, const char*, Dwarf_Addr, void*), void* c), (a, b, c))
VM_LAZY_FUNCTION(dwLibrary, int, dwfl_standard_find_debuginfo,
                 (Dwfl_Module* a, void** b, const char* c, Dwarf_Addr d, const char* e, const char* f, GElf_Word g,
                  char** h),
                 (a, b, c, d, e, f, g, h))
