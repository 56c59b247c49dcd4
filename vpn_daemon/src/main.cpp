// Tunneld: the VPN daemon the service's watchdog runs. With the one argument
// "--removeProfile" it removes its VPN profile and exits (0, or 1 when it could not); any
// other command line runs the daemon, which exits with 30 when it cannot start.

#include "DaemonClient.h"
#include "Tivor/Base/AppDataPath.h"
#include "Tivor/MsgPort/RunLoop.h"
#include "Tivor/Tunneld/DaemonFiles.h"
#include "Tivor/Tunneld/NotificationCenter.h"
#include "Tivor/Tunneld/Tunneld.h"

#include <log4cplus/logger.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

void printLine(const std::string& line)
{
    std::cout << line << std::endl;
}

[[noreturn]] void exitNow(int status)
{
    std::fflush(stdout);
    std::_Exit(status);
}

} // namespace

int main(int argc, char** argv)
{
    // The daemon's lines go through its own logger to the service; the libraries' own
    // loggers have nowhere to write.
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string data = Tivor::AppDataPath::GetAppDataPath().toString();
    if (data.empty() || data.back() != '/')
        data += '/';
    if (args.size() == 1 && args[0] == "--removeProfile")
        return Tivor::Tunneld::removeProfile(data, printLine);

    // The profiles and OpenVPN's management socket are for root alone.
    ::umask(077);
    Tivor::MsgPort::RunLoop loop;
    Tivor::Tunneld::NotificationCenter center;
    Tivor::Tunneld::Tunneld* daemon = nullptr;
    auto client = Tivor::Tunneld::makeDaemonClient(loop, data, [&daemon](const std::string& line) {
        if (daemon != nullptr)
            daemon->log(line);
    });
    Tivor::Tunneld::DaemonSettings settings{Tivor::Tunneld::readProviderUrl(data), printLine, exitNow};
    // Never destroyed before the process ends: the loop runs for as long as it lives.
    static Tivor::Tunneld::Tunneld tunneld(loop, *client, center,
                                           Tivor::Tunneld::DaemonPorts::inRunFolder(data + "run", loop), settings);
    daemon = &tunneld;
    if (!tunneld.start())
        return 30;
    loop.run();
    return 0;
}
