// The libcurl functions the program calls, opening libcurl and the
// libraries it pulls in at the first call: only when a network camera is
// used.

#include "platform/LazyLibrary.h"

#include <curl/curl.h>

#include <cstdarg>

namespace {

constinit LazyLibrary curlLibrary("libcurl.so.4");

} // namespace

VM_LAZY_FUNCTION(curlLibrary, void, curl_easy_cleanup, (CURL* a), (a))
VM_LAZY_FUNCTION(curlLibrary, CURL*, curl_easy_init, (), ())
VM_LAZY_FUNCTION(curlLibrary, CURLcode, curl_easy_pause, (CURL* a, int b), (a, b))
VM_LAZY_FUNCTION(curlLibrary, const char*, curl_easy_strerror, (CURLcode a), (a))
VM_LAZY_FUNCTION(curlLibrary, CURLcode, curl_global_init, (long a), (a))
VM_LAZY_FUNCTION(curlLibrary, CURLMcode, curl_multi_add_handle, (CURLM* a, CURL* b), (a, b))
VM_LAZY_FUNCTION(curlLibrary, CURLMcode, curl_multi_cleanup, (CURLM* a), (a))
VM_LAZY_FUNCTION(curlLibrary, CURLMsg*, curl_multi_info_read, (CURLM* a, int* b), (a, b))
VM_LAZY_FUNCTION(curlLibrary, CURLM*, curl_multi_init, (), ())
VM_LAZY_FUNCTION(curlLibrary, CURLMcode, curl_multi_perform, (CURLM* a, int* b), (a, b))
VM_LAZY_FUNCTION(curlLibrary, CURLMcode, curl_multi_poll,
                 (CURLM* a, struct curl_waitfd* b, unsigned int c, int d, int* e), (a, b, c, d, e))
VM_LAZY_FUNCTION(curlLibrary, CURLMcode, curl_multi_remove_handle, (CURLM* a, CURL* b), (a, b))
VM_LAZY_FUNCTION(curlLibrary, CURLMcode, curl_multi_wakeup, (CURLM* a), (a))
VM_LAZY_FUNCTION(curlLibrary, struct curl_slist*, curl_slist_append, (struct curl_slist* a, const char* b), (a, b))
VM_LAZY_FUNCTION(curlLibrary, void, curl_slist_free_all, (struct curl_slist* a), (a))

// The two functions with a variable argument take exactly one: its type
// follows from the option's number range, and every kind of information is
// asked for through a pointer.
extern "C" CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...)
{
    static const auto real =
        reinterpret_cast<CURLcode (*)(CURL*, CURLoption, ...)>(curlLibrary.Symbol("curl_easy_setopt"));
    if (!real)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = real(curl, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = real(curl, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = real(curl, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB)
        result = real(curl, option, va_arg(args, curl_off_t));
    else
        result = real(curl, option, va_arg(args, void*));
    va_end(args);
    return result;
}

extern "C" CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...)
{
    static const auto real =
        reinterpret_cast<CURLcode (*)(CURL*, CURLINFO, ...)>(curlLibrary.Symbol("curl_easy_getinfo"));
    if (!real)
        return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    const CURLcode result = real(curl, info, va_arg(args, void*));
    va_end(args);
    return result;
}
