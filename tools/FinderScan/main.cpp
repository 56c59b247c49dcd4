// FinderScan PATH…: the file managers' "Scan with Halvex" action. It hands the selection to
// hx_gui --scan, whose single-instance guard passes it to a running console or starts one.
// Everything it reports goes to syslog, and to stderr for whoever started it.
#include "ScanRequestEncoder.h"

#include <Tivor/Base/AppDataPath.h>
#include <Tivor/Base/LogText.h>
#include <Tivor/Process/Child.h>
#include <Tivor/Process/Environment.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <syslog.h>
#include <system_error>

namespace {

using namespace std::chrono_literals;

// Long enough for a running console to take the request and the forwarding launch to end;
// a launch still running then is the new console itself.
constexpr auto ForwardWait = 2s;

void log(int priority, const std::string& message)
{
    syslog(priority, "%s", message.c_str());
}

std::string currentFolder()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : folder.string();
}

int finderScan(const std::vector<std::string>& paths)
{
    log(LOG_INFO, "enter FinderScan::finderScan");
    for (const std::string& path : paths)
        log(LOG_INFO, "FinderSync selected item at path '" + Tivor::logSafe(path) + "'");
    const std::string request = Tivor::FinderScan::encodeScanRequest(paths);
    log(LOG_INFO, "ScheduleFinderScan: menu item: Scan with Halvex, target = " + Tivor::logSafe(currentFolder()) +
                      ", items = ");
    for (const std::string& path : paths)
        log(LOG_INFO, "    " + Tivor::logSafe(path));

    // The console's option starts nothing for an empty value, while the scan command of an
    // empty selection opens a scan window with no paths; a request of one ";" does that.
    const std::string value = request.empty() ? ";" : request;
    Tivor::Process::Command command;
    command.argv = {Tivor::AppDataPath::GetGeneralAppPath().toString() + "bin/hx_gui", "--scan", value};
    // The console needs the user's session: display, runtime folder, home.
    command.environment = Tivor::Process::currentEnvironment();
    try {
        Tivor::Process::Child gui = Tivor::Process::spawn(command);
        const auto result = gui.waitUntil(Tivor::Process::Clock::now() + ForwardWait);
        if (!result) {
            gui.release();
            return 0;
        }
        if (result->succeeded())
            return 0;
        log(LOG_ERR, result->exited ? "FinderSacn error: exit status " + std::to_string(result->status)
                                    : "FinderSacn error: ended by signal " + std::to_string(result->signal));
    } catch (const std::exception& e) {
        log(LOG_ERR, std::string("FinderSacn error: ") + e.what());
    }
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    openlog("FinderScan", LOG_PERROR, LOG_USER);
    const int status = finderScan(std::vector<std::string>(argv + 1, argv + argc));
    closelog();
    return status;
}
