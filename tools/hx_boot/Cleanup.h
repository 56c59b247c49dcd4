#pragma once

// What an earlier run of the service may have left behind, cleared before the next start:
// the firewall's table, the daemons the service starts, and their pid files.

#include <Tivor/Process/ProcessRunner.h>

#include <string>
#include <vector>

namespace Tivor::Boot {

struct CleanupPlan {
    // Programs by absolute path: the launcher runs as root, and its PATH is whoever started it.
    std::string nft = "/usr/sbin/nft";
    std::string pkill = "/usr/bin/pkill";
    std::string appFolder;  // ends in "/"
    std::string dataFolder; // ends in "/"
    std::string engineRunFolder;
    std::string squidConfig;
    std::string squidPid;

    // The installation's own folders, as AppDataPath gives them.
    static CleanupPlan forInstallation();

    std::vector<std::vector<std::string>> commands() const;
    std::vector<std::string> pidFiles() const;
};

// Runs the commands one after another (output to /dev/null) and removes the pid files.
// Nothing of it is checked: a daemon that is not running or a table that is not loaded is the
// normal case.
void cleanupBeforeBoot(const CleanupPlan& plan, Process::ProcessRunner& runner);

// The text as an extended regular expression that matches only itself.
std::string regexEscaped(const std::string& text);

} // namespace Tivor::Boot
