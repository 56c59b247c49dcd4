#pragma once

#include <csetjmp>
#include <cstddef>

namespace Tivor::Util {

// Turns a SIGBUS on one mapping into a jump back to the caller, for reads of a file that may
// shrink underneath us. Use:
//
//   MemoryFaultGuard guard(base, size);
//   if (sigsetjmp(*guard.jumpBuffer(), 1) == 0) { guard.arm(); ...read...; guard.disarm(); }
//   else { ...the read faulted... }
//
// The handler is process-wide, installed once and chained to whatever handler was there
// before; it jumps only when this thread's guard is armed and the fault lies inside the
// guarded range, and otherwise lets the previous handler (or the default action) have it.
class MemoryFaultGuard {
public:
    MemoryFaultGuard(const void* base, size_t size);
    ~MemoryFaultGuard();
    MemoryFaultGuard(const MemoryFaultGuard&) = delete;
    MemoryFaultGuard& operator=(const MemoryFaultGuard&) = delete;

    sigjmp_buf* jumpBuffer();
    void arm();
    void disarm();
};

} // namespace Tivor::Util
