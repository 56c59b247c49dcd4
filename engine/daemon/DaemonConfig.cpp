/*
 * Turns the daemon's argument vector into a DaemonOptions and hands the reading of the ini file to
 * loadDaemonIni, with two hooks into the logger. Parsing touches neither the log nor the file, so
 * a caller can answer help, version and bad flags before it loads a configuration.
 */
#include "DaemonConfig.h"

#include "QivapiLogger.h"

namespace Tivor::QivapiDaemon {

namespace {

constexpr std::size_t kPathBuffer = 1024;

void enableLog(bool enabled)
{
    LOGGER_EnableLog(enabled);
}

void logError(const char* text)
{
    // The text is passed as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    LOGGER_log("%s", text);
}

} // namespace

bool CONFIG_LoadConfiguration(const std::string& path, DAEMON_CONFIG& config)
{
    return loadDaemonIni(path, config, IniHooks{enableLog, logError});
}

DaemonOptions parseOptions(const std::vector<std::string>& args)
{
    DaemonOptions o;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.empty() || a[0] != '-')
            continue;
        if (a.size() == 1) {
            o.action = DaemonOptions::Action::BadFlag;
            o.badFlag = a;
            return o;
        }
        if (a == "--stop") {
            // The scan goes on, so a -c behind --stop still counts, and a later -h replaces the
            // action.
            o.action = DaemonOptions::Action::Stop;
            continue;
        }
        if (a == "--nodaemon") {
            o.nodaemon = true;
            continue;
        }
        if (a[1] == '-')
            continue;  // other long options are ignored
        switch (a[1]) {
        case 'c':
            if (i + 1 < args.size()) {
                // The next argument is taken as the path even if it begins with a dash.
                o.configPath = args[++i].substr(0, kPathBuffer - 1);
            }
            break;
        case 'h':
            o.action = DaemonOptions::Action::Help;
            return o;
        case 'v':
            o.action = DaemonOptions::Action::Version;
            return o;
        default:
            o.action = DaemonOptions::Action::BadFlag;
            o.badFlag = a;
            return o;
        }
    }
    return o;
}

} // namespace Tivor::QivapiDaemon
