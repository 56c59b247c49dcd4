/*
 * Asks the ip and nmcli tools about links, IPv4 routes and active connections and turns their
 * output into lists of strings. Answers from ip come as JSON and go through fieldOfEach; those
 * from nmcli are split into lines. Each query runs its tool anew and gives nullopt on a nonzero
 * exit code, which a caller must tell apart from an empty list, meaning that nothing was found.
 */
#include "NetProbe.h"

#include "Tivor/ProcessRunner/ProcessRunner.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <sstream>
#include <unistd.h>

namespace Tivor {

namespace {

constexpr int Capture = ProcessRunner::PROCESS_STDOUT | ProcessRunner::PROCESS_STDERR;

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace

// Matches by prefix: wg0 belongs to "utun" and vti1 to "ipsec", while a family not named here is
// its own prefix, so ppp0 belongs to "ppp".
bool NetProbe::inFamily(const std::string& interface, const std::string& family)
{
    if (family == "utun")
        return startsWith(interface, "tun") || startsWith(interface, "tap") || startsWith(interface, "wg");
    if (family == "ipsec")
        return startsWith(interface, "ipsec") || startsWith(interface, "xfrm") || startsWith(interface, "vti");
    return startsWith(interface, family.c_str());
}

std::optional<std::vector<std::string>> NetProbe::fieldOfEach(const std::string& json, const std::string& field)
{
    try {
        Poco::JSON::Parser parser;
        // extract throws when the text parses to something other than an array, which ends in
        // nullopt just as a syntax error does.
        const auto array = parser.parse(json).extract<Poco::JSON::Array::Ptr>();
        std::vector<std::string> values;
        for (size_t i = 0; i < array->size(); ++i) {
            const auto object = array->getObject(static_cast<unsigned int>(i));
            // Entries that are no object or lack the field are skipped, so positions in the result
            // need not match those in the array.
            if (!object.isNull() && object->has(field))
                values.push_back(object->getValue<std::string>(field));
        }
        return values;
    } catch (const Poco::Exception&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::string>> NetProbe::links(const std::string& family) const
{
    const ProcessRunner list(_tools.ip, {"-j", "link", "show"}, Capture);
    if (list.exitCode != 0)
        return std::nullopt;
    auto names = fieldOfEach(list.stdoutStream->str(), "ifname");
    if (!names)
        return std::nullopt;
    std::vector<std::string> matching;
    for (auto& name : *names) {
        if (inFamily(name, family))
            matching.push_back(std::move(name));
    }
    return matching;
}

std::optional<std::vector<std::string>> NetProbe::routeDevices() const
{
    const ProcessRunner list(_tools.ip, {"-j", "-4", "route", "show", "table", "all"}, Capture);
    if (list.exitCode != 0)
        return std::nullopt;
    return fieldOfEach(list.stdoutStream->str(), "dev");
}

bool NetProbe::hasConnectionService() const
{
    // Checks only that the file may be executed; nmcli itself is not run.
    return ::access(_tools.nmcli.c_str(), X_OK) == 0;
}

std::optional<std::vector<std::string>> NetProbe::activeConnections() const
{
    const ProcessRunner list(_tools.nmcli, {"-t", "-f", "TYPE,STATE", "connection", "show", "--active"}, Capture);
    if (list.exitCode != 0)
        return std::nullopt;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(*list.stdoutStream, line))
        lines.push_back(line);
    return lines;
}

} // namespace Tivor
