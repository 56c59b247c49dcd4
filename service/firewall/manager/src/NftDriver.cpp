#include "NftDriver.h"

#include "Tivor/ProcessRunner/ProcessRunner.h"

#include <cctype>
#include <sstream>

namespace Tivor {

namespace {

constexpr int Capture = ProcessRunner::PROCESS_STDOUT | ProcessRunner::PROCESS_STDERR;
constexpr int Feed = Capture | ProcessRunner::PROCESS_STDIN;

// The digits after "# handle " on the first line that begins with the prefix.
std::optional<std::string> handleAfter(const std::string& output, const std::string& prefix)
{
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(prefix, 0) != 0)
            continue;
        static const std::string Marker = "# handle ";
        const size_t at = line.find(Marker);
        if (at == std::string::npos)
            return std::nullopt;
        size_t end = at + Marker.size();
        while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])) != 0)
            ++end;
        const std::string digits = line.substr(at + Marker.size(), end - at - Marker.size());
        if (digits.empty() || end != line.size())
            return std::nullopt;
        return digits;
    }
    return std::nullopt;
}

// Every line of a group, indented inside its chain.
void appendChain(std::string& text, const char* name, const char* hook, const std::string& lines)
{
    text += "\tchain ";
    text += name;
    text += " {\n\t\t";
    text += hook;
    text += "\n";
    std::istringstream stream(lines);
    std::string line;
    while (std::getline(stream, line))
        text += "\t\t" + line + "\n";
    text += "\t}\n";
}

} // namespace

std::optional<std::string> NftDriver::echoedHandle(const std::string& output)
{
    return handleAfter(output, std::string("add table ") + Table + " ");
}

std::optional<std::string> NftDriver::listedHandle(const std::string& output)
{
    std::istringstream lines(output);
    std::string first;
    std::getline(lines, first);
    return handleAfter(first, std::string("table ") + Table + " { ");
}

std::optional<std::string> NftDriver::enable() const
{
    const ProcessRunner add(_tools.nft, {"-e", "-a", "add", "table", "inet", "hx_firewall"}, Capture);
    if (add.exitCode != 0)
        return std::nullopt;
    // nft echoes nothing when the table was there already.
    if (auto echoed = echoedHandle(add.stdoutStream->str()))
        return echoed;
    return handle();
}

std::optional<std::string> NftDriver::handle() const
{
    const ProcessRunner list(_tools.nft, {"-a", "list", "table", "inet", "hx_firewall"}, Capture);
    if (list.exitCode != 0)
        return std::nullopt;
    return listedHandle(list.stdoutStream->str());
}

std::string NftDriver::transaction(const Groups& groups)
{
    // Creating before flushing makes the flush valid whether or not the table exists, and
    // the whole text is one transaction: the old rules go only when the new ones load.
    // Named priorities are refused for the inet output hook, hence the numbers.
    std::string text = std::string("table ") + Table + " {}\nflush table " + Table + "\ntable " + Table + " {\n";
    appendChain(text, "hx_nat", "type nat hook postrouting priority 100; policy accept;", groups.nat);
    appendChain(text, "hx_rdr", "type nat hook output priority -100; policy accept;", groups.rdr);
    appendChain(text, "hx_pass", "type filter hook output priority 0; policy accept;", groups.pass);
    text += "}";
    return text;
}

bool NftDriver::load(const Groups& groups) const
{
    return ProcessRunner(_tools.nft, {"-f", "-"}, Feed, transaction(groups)).exitCode == 0;
}

bool NftDriver::flush() const
{
    return ProcessRunner(_tools.nft, {"flush", "table", "inet", "hx_firewall"}, Capture).exitCode == 0;
}

bool NftDriver::remove(const std::string& handle) const
{
    return ProcessRunner(_tools.nft, {"delete", "table", "inet", "handle", handle}, Capture).exitCode == 0;
}

} // namespace Tivor
