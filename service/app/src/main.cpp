#include "Tivor/App/ProtectionService.h"

#include <Poco/Exception.h>

#include <csignal>
#include <iostream>
#include <pthread.h>
#include <sys/resource.h>

namespace {

pthread_t mainThread;

// A termination signal that lands on another thread is handed on to the main thread,
// where it stays pending until the service's wait takes it.
extern "C" void forwardToMainThread(int signal)
{
    pthread_kill(mainThread, signal);
}

// The soft limit on open descriptors is often far below the hard one (1,024 against some
// hundred thousand), and the service holds one per client connection besides its own files,
// databases and sockets: it takes all that it may have. A failure leaves the limit as it was.
void raiseOpenFilesLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
        std::cerr << "Cannot raise the open files limit to " << limit.rlim_max << std::endl;
}

} // namespace

int main(int argc, char** argv)
{
    // Blocked first, so every thread that the service starts inherits the mask and the two
    // signals reach the main thread's sigwait. Libraries may have started threads while they
    // were loaded (log4cplus starts its pool then); those still have the signals open, so a
    // handler forwards what reaches them instead of letting the default action kill the
    // process mid-start.
    mainThread = pthread_self();
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    struct sigaction forward {};
    forward.sa_handler = forwardToMainThread;
    sigemptyset(&forward.sa_mask);
    forward.sa_flags = SA_RESTART;
    sigaction(SIGINT, &forward, nullptr);
    sigaction(SIGTERM, &forward, nullptr);

    // Before the service opens its first file or socket.
    raiseOpenFilesLimit();

    try {
        Tivor::ProtectionService service;
        return service.run(argc, argv);
    } catch (const Poco::Exception& e) {
        std::cerr << e.displayText() << std::endl;
        return Tivor::ProtectionService::ExitFailure;
    }
}
