#include "Tivor/ProcessRunner/ProcessRunner.h"

#include "Tivor/Process/ProcessRunner.h"

namespace Tivor {

namespace {

// Tools get a fixed, small environment: what they do must not depend on whoever started the
// service, and the C locale keeps their output in the form the callers parse.
const std::vector<std::string>& toolEnvironment()
{
    static const std::vector<std::string> environment{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LC_ALL=C"};
    return environment;
}

} // namespace

ProcessRunner::ProcessRunner(const std::string& program, const std::vector<std::string>& args, int flags,
                             const std::string& input)
{
    using Process::Redirect;
    Process::Command command;
    command.argv.reserve(args.size() + 1);
    command.argv.push_back(program);
    command.argv.insert(command.argv.end(), args.begin(), args.end());
    command.environment = toolEnvironment();
    command.in = (flags & PROCESS_STDIN) != 0 && !input.empty() ? Redirect::feed(input + "\n") : Redirect::null();
    command.out = (flags & PROCESS_STDOUT) != 0 ? Redirect::capture() : Redirect::null();
    command.err = (flags & PROCESS_STDERR) != 0 ? Redirect::capture() : Redirect::null();

    const Process::Result result = Process::run(command);
    if ((flags & PROCESS_STDOUT) != 0)
        stdoutStream = std::make_unique<std::istringstream>(result.out);
    if ((flags & PROCESS_STDERR) != 0)
        stderrStream = std::make_unique<std::istringstream>(result.err);
    if (result.startError.empty() && result.exited)
        exitCode = result.status;
}

} // namespace Tivor
