#pragma once
// A shared library that only some of the program's work needs, opened at
// its first call instead of at start: the loader then maps and relocates
// it, and the libraries it pulls in, only for a user who asks for that
// work. Each function of such a library that the program calls is defined
// once with VM_LAZY_FUNCTION, in the folder that uses the library, and the
// program does not link the library itself.

#include <mutex>
#include <type_traits>

class LazyLibrary
{
public:
    /// \a soname: the library's file name as the dynamic loader finds it.
    constexpr explicit LazyLibrary(const char* soname) noexcept : m_soname(soname) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    /// The address of the function \a name, the library opened on first
    /// use; null, said once on standard error, when either is missing.
    void* Symbol(const char* name);
    /// True once the library is open; opens it.
    bool Load();

    /// Called, on the thread that opened a library, once it is open: the
    /// fault handler takes note of the code that came with it. One for the
    /// process; null for none.
    static void SetOpenedHook(void (*hook)());

private:
    const char* m_soname;
    std::once_flag m_once;
    void* m_handle = nullptr;
};

/// What a function of a library that cannot be opened returns: a call that
/// could not be carried out (null, -1, or nothing), which its callers
/// already handle as FFmpeg's or libcurl's own failures.
template <typename Result>
Result LazyFailure()
{
    if constexpr (std::is_void_v<Result>)
        return;
    else if constexpr (std::is_pointer_v<Result>)
        return nullptr;
    else if constexpr (std::is_arithmetic_v<Result> || std::is_enum_v<Result>)
        return static_cast<Result>(-1);
    else
        return Result{};
}

/// Defines the C function \a name of \a library, taking \a params and
/// passing them on as \a args, so that its first call opens the library.
#define VM_LAZY_FUNCTION(library, result, name, params, args)                                   \
    extern "C" result name params                                                               \
    {                                                                                           \
        static const auto real = reinterpret_cast<result(*) params>(library.Symbol(#name));      \
        if (!real)                                                                              \
            return LazyFailure<result>();                                                       \
        return real args;                                                                       \
    }
