#include "Tivor/Proc/FileWriters.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>

namespace Tivor::Proc {

namespace {

void ignoreLeaseBreaks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0
            || current.sa_handler != SIG_DFL)
            return;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGIO, &ignore, nullptr);
    });
}

} // namespace

Writers writersOf(int fd, int breakSignal)
{
    if (fd < 0)
        return Writers::Unknown;
    if (breakSignal == 0)
        ignoreLeaseBreaks();
    else
        ::fcntl(fd, F_SETSIG, breakSignal);
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return Writers::None;
    }
    // A read lease is refused with EAGAIN exactly while the file is open for writing (the
    // descriptor itself included); anything else says nothing about writers.
    return errno == EAGAIN ? Writers::Some : Writers::Unknown;
}

} // namespace Tivor::Proc
