/*
 * Holds the helpers the parts of AutoDiagnostics share: a named logger, posting on the default
 * notification centre and running a program to its end with its streams on the null device.
 */
#include "AutoDiagnosticsSupport.h"

#include "Tivor/Process/Environment.h"
#include "Tivor/Process/ProcessRunner.h"

#include <Poco/AutoPtr.h>
#include <Poco/NotificationCenter.h>

namespace Tivor::AutoDiagnosticsSupport {

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("auto_diag");
}

void post(NtfBase* notification)
{
    Poco::NotificationCenter::defaultCenter().postNotification(Poco::AutoPtr<NtfBase>(notification));
}

int runCommand(const std::vector<std::string>& argv)
{
    Process::Command command;
    command.argv = argv;
    command.environment = Process::currentEnvironment();
    // The service blocks SIGTERM in its threads; the command must start with a clean slate.
    command.blockedSignals = {};
    command.in = Process::Redirect::null();
    command.out = Process::Redirect::null();
    command.err = Process::Redirect::null();
    const Process::Result result = Process::run(command);
    // A program ended by a signal has no exit status, so it gives -1, like one that never started.
    return result.exited ? result.status : -1;
}

} // namespace Tivor::AutoDiagnosticsSupport
