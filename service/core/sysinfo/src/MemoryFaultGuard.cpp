/*
 * Holds the SIGBUS handler and the per-thread state behind the guard. A guard object has no data
 * of its own: its methods write the calling thread's threadGuard, which onBusError reads to choose
 * between jumping back and passOn. A guard therefore has to be used on the thread that made it,
 * and a second one on that thread replaces the first one's range.
 */
#include "MemoryFaultGuard.h"

#include <csignal>
#include <cstring>
#include <mutex>

namespace Tivor::Util {

namespace {

struct ThreadGuard {
    // Of a type that a handler interrupting this same thread may read and write.
    volatile sig_atomic_t armed;
    const char* begin;
    const char* end;
    sigjmp_buf jump;
};

thread_local ThreadGuard threadGuard;
struct sigaction previousAction;
std::once_flag installOnce;

void passOn(int signal, siginfo_t* info, void* context)
{
    if (previousAction.sa_flags & SA_SIGINFO) {
        if (previousAction.sa_sigaction != nullptr) {
            previousAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(signal);
        return;
    }
    // Default action: let the fault happen again without us, which ends the process as usual.
    struct sigaction defaults {};
    // SIGBUS is blocked while its handler runs, so the signal raised below takes effect once the
    // handler returns.
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    ::sigaction(signal, &defaults, nullptr);
    ::raise(signal);
}

void onBusError(int signal, siginfo_t* info, void* context)
{
    ThreadGuard& guard = threadGuard;
    const char* address = info != nullptr ? static_cast<const char*>(info->si_addr) : nullptr;
    if (guard.armed && address != nullptr && address >= guard.begin && address < guard.end) {
        // The jump skips the disarm call after the read, so it is done here.
        guard.armed = 0;
        siglongjmp(guard.jump, 1);
    }
    passOn(signal, info, context);
}

void install()
{
    struct sigaction action {};
    action.sa_sigaction = &onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previousAction);
}

} // namespace

MemoryFaultGuard::MemoryFaultGuard(const void* base, size_t size)
{
    // A second install would save onBusError as the previous action, and passOn would then call it
    // without end.
    std::call_once(installOnce, install);
    threadGuard.armed = 0;
    threadGuard.begin = static_cast<const char*>(base);
    threadGuard.end = static_cast<const char*>(base) + size;
}

MemoryFaultGuard::~MemoryFaultGuard()
{
    threadGuard.armed = 0;
}

sigjmp_buf* MemoryFaultGuard::jumpBuffer()
{
    return &threadGuard.jump;
}

void MemoryFaultGuard::arm()
{
    threadGuard.armed = 1;
}

void MemoryFaultGuard::disarm()
{
    threadGuard.armed = 0;
}

} // namespace Tivor::Util
