#include "Cleanup.h"

#include <Tivor/Base/AppDataPath.h>

#include <cstring>
#include <unistd.h>

#ifndef HX_QIVAPI_RUN_DIR
#error "HX_QIVAPI_RUN_DIR names the engine run folder"
#endif

namespace Tivor::Boot {

namespace {

// pkill -f matches anywhere in a command line: the anchor and the end keep a pattern from
// matching a neighbour whose path merely starts alike, or a shell that names the program.
std::string programPattern(const std::string& program)
{
    return "^" + regexEscaped(program) + "( |$)";
}

} // namespace

std::string regexEscaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        if (std::strchr(".[]{}()\\*+?^$|", c) != nullptr)
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

CleanupPlan CleanupPlan::forInstallation()
{
    CleanupPlan plan;
    plan.appFolder = AppDataPath::GetGeneralAppPath().toString();
    plan.dataFolder = AppDataPath::GetAppDataPath().toString();
    plan.engineRunFolder = HX_QIVAPI_RUN_DIR;
    plan.squidConfig = squidConfigPath();
    plan.squidPid = squidPidPath();
    return plan;
}

std::vector<std::vector<std::string>> CleanupPlan::commands() const
{
    return {
        // Stale redirects of a crashed service would otherwise hold the machine's traffic.
        {nft, "delete", "table", "inet", "hx_firewall"},
        {pkill, "-f", programPattern(appFolder + "qivapi/daemon/QivapiDaemon")},
        {pkill, "-f", programPattern(appFolder + "xev/EngineXEVDaemon")},
        {pkill, "-f", programPattern(appFolder + "bin/Tunneld")},
        // Our Squid is the system's program; only its configuration tells it from the
        // machine's own proxy.
        {pkill, "-f", " -f " + regexEscaped(squidConfig) + "( |$)"},
    };
}

std::vector<std::string> CleanupPlan::pidFiles() const
{
    return {
        engineRunFolder + "/.pid/.qivapi-daemon.pid",
        dataFolder + "qivapi/.pid",
        dataFolder + "xev/xevengine-daemon.pid",
        squidPid,
    };
}

void cleanupBeforeBoot(const CleanupPlan& plan, Process::ProcessRunner& runner)
{
    for (const auto& argv : plan.commands()) {
        Process::Command command;
        command.argv = argv;
        command.environment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
        command.in = Process::Redirect::null();
        command.out = Process::Redirect::null();
        command.err = Process::Redirect::null();
        runner.run(command, Process::NoDeadline);
    }
    // unlink never follows a link: one planted at a pid file's path goes, its target stays.
    for (const std::string& path : plan.pidFiles())
        ::unlink(path.c_str());
}

} // namespace Tivor::Boot
