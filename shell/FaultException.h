#pragma once
// A processor fault of the program's own code on the user-interface thread,
// turned into an exception by the fault handler (FaultSignals) so that the
// event dispatch abandons the event being handled and the program goes on.

#include <cstdint>
#include <exception>

// What the handler learnt of a fault, in plain data: it is filled where
// nothing may be allocated.
struct FaultRecord {
    static constexpr int kMaxFrames = 64;

    int signal = 0;              // SIGSEGV, SIGFPE, SIGBUS or SIGILL
    int code = 0;                // its si_code
    std::uintptr_t address = 0;  // the faulting address (si_addr)
    std::uintptr_t pc = 0;       // the instruction that faulted
    std::int64_t unixMs = 0;     // when, by the system clock
    int frameCount = 0;
    void* frames[kMaxFrames] = {}; // return addresses, the faulting instruction first
};

class FaultException : public std::exception
{
public:
    explicit FaultException(const FaultRecord& record) : m_record(record) {}
    const FaultRecord& Record() const { return m_record; }
    const char* what() const noexcept override { return "processor fault"; }

private:
    FaultRecord m_record;
};
