#include "Tivor/App/ProtectionService.h"
#include "Tivor/Base/AppDataPath.h"

#include <hx_build_version.h>

#include <Poco/Exception.h>
#include <Poco/ThreadPool.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>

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

// Every temporary file of the service and of the libraries it loads (the URL classification
// library keeps its working files in the default temporary folder) goes to the data folder's
// root-only tmp/, not to the world-writable /tmp. A data folder without one keeps the
// inherited folder, so nothing that needs a temporary file fails for want of it.
void useDataTemporaryFolder()
{
    const std::string folder = Tivor::AppDataPath::GetAppDataPath().toString() + "tmp/";
    struct stat status {};
    if (::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        ::setenv("TMPDIR", folder.c_str(), 1);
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
    // Before the service object exists: threads and libraries read the environment from then on.
    useDataTemporaryFolder();

    int status = Tivor::ProtectionService::ExitFailure;
    try {
        Tivor::ProtectionService service({HX_PRODUCT_VERSION, HX_PRODUCT_BUILD_VERSION});
        status = service.run(argc, argv);
    } catch (const Poco::Exception& e) {
        std::cerr << e.displayText() << std::endl;
    }
    // The shared pool's threads (background calls of the modules) end here, while the libraries
    // they used can still release what those threads hold; left to the exit handlers, a library
    // loaded at run time may be cleaned up first and its per-thread state is lost.
    Poco::ThreadPool::defaultPool().stopAll();
    return status;
}
