#include "BootService.h"

#include "Cleanup.h"
#include "CrashList.h"

#include <Tivor/Base/AppDataPath.h>
#include <Tivor/Base/InstanceLock.h>
#include <Tivor/Process/Replace.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace Tivor::Boot {

namespace {

// Pause after giving up, so that whoever restarts us does not spin.
constexpr std::time_t GiveUpPauseSeconds = 10;
// The data folder's lock could neither be taken nor found taken (EX_SOFTWARE, as the service).
constexpr int FailureStatus = 70;

void pauseAfterGivingUp()
{
    timespec until{};
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += GiveUpPauseSeconds;
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

bool exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

} // namespace

ServiceStart serviceStart(const std::string& app, const std::string& data, const char* launcherPath,
                          bool engine64)
{
    ServiceStart start;
    start.argv = {app + "bin/hx_service"};
    if (engine64)
        start.argv.push_back("-pd");
    // The service and every child it starts take their folders from these two; the library
    // list only mirrors the installation's layout, libraries come from RUNPATH.
    const std::string libraries = engine64
        ? app + "lib/:" + app + "qivapi/qivapi64:" + app + "xev"
        : app + "lib/:" + app + "qivapi/daemon:" + data + "qivapi/:" + app + "qivapi/qivapi:" + app + "xev";
    start.environment = {
        std::string("PATH=") + (launcherPath != nullptr ? launcherPath : ""),
        "APP_DATAPATH=" + data,
        "APP_PATH=" + app,
        "DYLD_LIBRARY_PATH=" + libraries,
    };
    return start;
}

int bootService()
{
    const CleanupPlan plan = CleanupPlan::forInstallation();
    // Before the clean-up, which would stop the daemons of a service that still runs. The
    // descriptor goes on through the exec, so the folder stays locked until the service ends.
    InstanceLock lock(plan.dataFolder, true);
    if (lock.state() != InstanceLock::State::Held) {
        const std::string line = lock.message() + "\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        return lock.state() == InstanceLock::State::Busy ? InstanceLock::ExitAnotherInstance : FailureStatus;
    }
    // Every run clears up, also one that then gives up: a crashed service's daemons and
    // firewall table must not outlive it.
    Process::SystemProcessRunner runner;
    cleanupBeforeBoot(plan, runner);

    const std::string crashList = plan.dataFolder + "log/crash_list";
    std::vector<std::string> entries = readCrashList(crashList);
    const std::time_t now = std::time(nullptr);
    pruneCrashList(entries, now);

    if (entries.size() >= StartLimit) {
        appendCrashEntry(entries, GiveUpPrefix, now, crashList);
        pauseAfterGivingUp();
        return 0;
    }
    appendCrashEntry(entries, "", now, crashList);
    ServiceStart start = serviceStart(plan.appFolder, plan.dataFolder, std::getenv("PATH"),
                                      exists(plan.appFolder + "qivapi/qivapi64"));
    start.environment.push_back(std::string(InstanceLock::InheritedVariable) + "=" +
                                std::to_string(lock.descriptor()));
    return Process::replaceProcess(start.argv, start.environment);
}

} // namespace Tivor::Boot
