// The libsndfile functions the sound stimulator calls, opening libsndfile
// and its codecs at the first call: only when a stimulus file is played.

#include "platform/LazyLibrary.h"

#include <sndfile.h>

namespace {

constinit LazyLibrary sndfileLibrary("libsndfile.so.1");

} // namespace

VM_LAZY_FUNCTION(sndfileLibrary, int, sf_close, (SNDFILE* a), (a))
VM_LAZY_FUNCTION(sndfileLibrary, SNDFILE*, sf_open_virtual, (SF_VIRTUAL_IO* a, int b, SF_INFO* c, void* d),
                 (a, b, c, d))
VM_LAZY_FUNCTION(sndfileLibrary, sf_count_t, sf_readf_short, (SNDFILE* a, short* b, sf_count_t c), (a, b, c))
