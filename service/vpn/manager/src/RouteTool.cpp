#include "Tivor/VPNManager/RouteTool.h"

#include "Tivor/Process/ProcessRunner.h"

namespace Tivor::VPN {

namespace {

constexpr const char* IpProgram = "/usr/sbin/ip";
constexpr auto RouteLimit = std::chrono::seconds(10);

const char* verbText(RouteTool::Verb verb)
{
    return verb == RouteTool::Verb::Add ? "add" : "del";
}

} // namespace

RouteTool::RouteTool(Process::ProcessRunner& runner)
    : _runner(runner)
{ }

bool RouteTool::half(Verb verb, bool high, const std::string& realRouter, const std::string& realInterface)
{
    return run({"route", verbText(verb), high ? "128.0.0.0/1" : "0.0.0.0/1", "via", realRouter, "dev", realInterface,
        "table", std::to_string(Table)});
}

bool RouteTool::dummyGateway(Verb verb, const std::string& router)
{
    return run(
        {"rule", verbText(verb), "from", router, "lookup", "main", "priority", std::to_string(DummyGatewayPriority)});
}

bool RouteTool::dnsRoute(Verb verb, const std::string& server, const std::string& primaryInterface)
{
    return run({"route", verbText(verb), server + "/32", "dev", primaryInterface, "table", std::to_string(Table)});
}

bool RouteTool::policyRules(Verb verb)
{
    const bool main = run({"rule", verbText(verb), "lookup", "main", "suppress_prefixlength", "1", "priority",
        std::to_string(MainRulePriority)});
    const bool table
        = run({"rule", verbText(verb), "lookup", std::to_string(Table), "priority", std::to_string(TableRulePriority)});
    return main && table;
}

bool RouteTool::run(std::vector<std::string> arguments)
{
    Process::Command command;
    command.argv = {IpProgram};
    command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
    command.environment = {"LC_ALL=C"};
    command.in = Process::Redirect::null();
    command.out = Process::Redirect::capture();
    command.err = Process::Redirect::capture();
    return _runner.run(command, Process::Clock::now() + RouteLimit).succeeded();
}

} // namespace Tivor::VPN
