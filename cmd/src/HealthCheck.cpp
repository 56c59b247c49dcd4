/*
 * Reports the memory use of three processes and checks it against limits. collectHealth gathers
 * one entry per process through processHealth and needs root; printHealth writes the result as
 * JSON. checkHealthAlarm gets its figures from the function passed in, stops at the first one over
 * a limit and hands the action to restartOnAlarm.
 */
#include "hx/cmd/HealthCheck.h"

#include "hx/cmd/ArgsParse.h"
#include "hx/cmd/ToolUtils.h"

#include <Tivor/Base/AppDataPath.h>

namespace hx::cmd {

nlohmann::json collectHealth()
{
    if (!runAsRoot()) {
        // Both forms are std::string, the type runMain catches to print the text as the failure
        // line.
        throw textOutput ? std::string("This command must run as root")
                         : styledText(Style::Error, "This command must run as root");
    }
    nlohmann::json health = nlohmann::json::object();
    for (const char* process : {"hx_service", "QivapiDaemon", "EngineXEVDaemon"}) {
        health[process] = processHealth(process);
    }
    return health;
}

nlohmann::json processHealth(const std::string& process)
{
    nlohmann::json entry{{"mem", getMemInfo(process)}};
    // A bare figure or a bare null leaves the reader guessing: the unit beside the figures,
    // why there are none beside a null.
    if (!entry["mem"].is_null()) {
        entry["unit"] = "KiB";
    } else if (!getProcessPid(process).empty()) {
        // The figures are null, yet a second pid lookup finds the process, so reading them failed.
        entry["reason"] = "running, but its memory figures could not be read";
    } else if (process == "EngineXEVDaemon") {
        entry["reason"] = "not running (it runs only while the product is managed)";
    } else {
        entry["reason"] = "not running";
    }
    return entry;
}

void printHealth()
{
    writeStyled(Style::Underline, "Health information");
    writeLine("");
    writeLine(collectHealth().dump(2));
}

namespace {

// A missing or non-integer figure counts as 0, which is never above a positive limit.
int64_t figure(const nlohmann::json& mem, const char* name)
{
    const auto found = mem.find(name);
    return found != mem.end() && found->is_number_integer() ? found->get<int64_t>() : 0;
}

} // namespace

bool checkHealthAlarm(const std::string& pname, int64_t maxvir, int64_t maxres, const std::string& action,
                      const std::function<nlohmann::json()>& collect)
{
    // A named object, since items() only refers to it during the loop.
    const nlohmann::json health = collect();
    // Keys come sorted with capitals first: EngineXEVDaemon, QivapiDaemon, hx_service.
    for (const auto& [process, entry] : health.items()) {
        if (!pname.empty() && process != pname) {
            continue;
        }
        const auto mem = entry.find("mem");
        if (mem == entry.end() || mem->is_null() || mem->empty()) {
            continue;
        }
        std::string exceeded;
        int64_t threshold = 0;
        // Strictly above: 300 against a limit of 300 raises nothing. Virtual is tested first, so
        // 300 and 30 against 299 and 1 report only the virtual figure.
        if (maxvir != 0 && figure(*mem, "virtual") > maxvir) {
            exceeded = " virtual memory exceeds ";
            threshold = maxvir;
        } else if (maxres != 0 && figure(*mem, "reserved") > maxres) {
            exceeded = " reserved memory exceeds ";
            threshold = maxres;
        } else {
            continue;
        }
        writeStyled(Style::Error, "Alarm");
        writeStyled(Style::Red, process + exceeded + std::to_string(threshold));
        restartOnAlarm(action);
        return false;
    }
    return true;
}

void restartOnAlarm(const std::string& action)
{
    if (action != "RESTART_SERVICE") {
        return;
    }
    // The unit's main process comes back under a new pid once systemd has restarted it.
    if (restartInstalledService("halvex", Tivor::AppDataPath::GetAppDataPath().toString(), 180)) {
        writeLine("halvex service restarted successfully");
    } else {
        writeStyled(Style::Error, "ERROR restarting halvex service");
    }
}

} // namespace hx::cmd
