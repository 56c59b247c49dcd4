// halvex: the kernel side of file interception, run as a root daemon in the foreground.

#include "DaemonOptions.h"
#include "MountWatcher.h"
#include "NamespaceMounts.h"
#include "RunFolder.h"
#include "StartCommand.h"
#include "SysctlService.h"

#include "kext/communication.h"
#include "kext/kext.h"
#include "kext/linux/FanotifyProvider.h"
#include "kext/logger.h"

#include "Tivor/Base/AppDataPath.h"
#include "Tivor/Platform/MountInfo.h"

#include <log4cplus/logger.h>

#include <csignal>
#include <cstring>
#include <cstdio>
#include <pthread.h>

namespace {

constexpr const char* Usage = "usage: halvex [--mark PATH]... [--log-level N]\n"
                              "       halvex start [--mark PATH]... [--log-level N]\n"
                              "       halvex sysctl NAME... | halvex sysctl -w NAME=VALUE\n"
                              "       halvex --version | --help\n";

// Every local file system, when no --mark narrows it.
std::vector<std::string> localFileSystems()
{
    std::string text;
    if (!Tivor::Platform::readMountInfoFile("/proc/self/mountinfo", text))
        return {};
    return localMountPoints(text);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string runFolder = Tivor::AppDataPath::GetAppDataPath().toString() + "run";
    if (argc >= 2 && std::string(argv[1]) == "sysctl")
        return runSysctlCommand(runFolder, std::vector<std::string>(argv + 2, argv + argc));
    const bool start = argc >= 2 && std::string(argv[1]) == "start";
    std::string error;
    const std::vector<std::string> args(argv + (start ? 2 : 1), argv + argc);
    const auto options = parseDaemonOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "halvex: %s\n%s", error.c_str(), Usage);
        return 2;
    }
    if (options->mode == DaemonOptions::Mode::Help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (options->mode == DaemonOptions::Mode::Version) {
        std::printf("halvex %s\n", KextVersion);
        return 0;
    }
    if (start)
        return runStartCommand(Tivor::AppDataPath::executablePath(), Tivor::AppDataPath::GetAppDataPath().toString(),
                               args);

    // Signals are taken by sigwait on the main thread only: every thread made from here on
    // inherits the block.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    logger_set_level(options->logLevel);
    // The daemon writes its own lines; the shared libraries' logger has no appender here
    // and would only complain about it.
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    std::string reason;
    if (!runFolderIsSafe(runFolder, reason)) {
        KLOG(1, "halvex: %s", reason.c_str());
        return 5;
    }
    long holder = 0;
    const int pidFd = takePidFile(runFolder, holder);
    if (pidFd == -1) {
        std::fprintf(stderr, "halvex: already running (pid %ld)\n", holder);
        return 1;
    }
    if (pidFd < 0) {
        KLOG(1, "halvex: cannot write %s/halvex.pid", runFolder.c_str());
        return 5;
    }

    Kext::Linux::FanotifyProvider provider(options->marks.empty() ? localFileSystems() : options->marks);
    Tivor::Kpi::setProvider(&provider);
    avpm_comm_set_run_folder(runFolder);
    // Without --mark every local file system is watched, including those mounted later.
    MountWatcher laterMounts([&provider](const std::string& mountPoint) {
        if (const int failed = provider.addMark(mountPoint); failed != 0)
            KLOG(1, "halvex: cannot watch %s: %s", mountPoint.c_str(), std::strerror(failed));
        else
            KLOG(3, "halvex: watching %s", mountPoint.c_str());
    });
    if (options->marks.empty() && !laterMounts.start())
        KLOG(1, "halvex: cannot follow the mount table; file systems mounted later are not watched");
    // A user's own mount namespace shows what the marks hold for, and may mount more there.
    NamespaceMounts otherNamespaces(options->marks.empty() ? localFileSystems() : options->marks,
                                    [&provider](const std::string& path) { return provider.addMark(path, false); });
    if (tivor_start() != 0)
        return 5;
    // Once the groups listen: a mark made before would be made again by its path when they start.
    if (const int failed = otherNamespaces.start(); failed != 0)
        KLOG(1, "halvex: cannot follow the mounts of other mount namespaces (%s): file systems mounted there are "
                "not watched",
             std::strerror(failed));
    SysctlService sysctl;
    if (const int failed = sysctl.start(runFolder); failed != 0)
        KLOG(1, "halvex: cannot serve %s/halvex.sysctl: %s", runFolder.c_str(), std::strerror(failed));
    int signal = 0;
    sigwait(&stopSignals, &signal);
    laterMounts.stop();
    otherNamespaces.stop();
    sysctl.stop();
    tivor_stop();
    Tivor::Kpi::setProvider(nullptr);
    return 0;
}
