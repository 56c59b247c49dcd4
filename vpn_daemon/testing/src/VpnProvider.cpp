/*
 * Starts the Python provider, learns its port from the first thing it prints, and writes the
 * authority and the URL into the data folder. The configuration therefore has the right port only
 * once the constructor has returned. The free functions look at the system from the caller's
 * network namespace, through /proc and the ip tool.
 */
#include "hx/test/VpnProvider.h"

#include "hx/test/TestSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::test {

VpnProvider::VpnProvider(const std::string& location, const std::string& dataFolder)
{
    ChildOptions watch;
    watch.stdinPipe = true;
    _child = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/python3", sourceDir() + "/tests/tools/fakes/vpn_provider.py", "--log",
                                 _dir / "provider.log", "--tls", _dir / "tls", "--location=" + location,
                                 "--traffic=1000000:1000", "--watch-stdin"},
        watch);
    // Waits for the end of the line and not just for some output, so that a port such as 43127
    // cannot be read as 43.
    if (!eventually([&] { return _child->out().find('\n') != std::string::npos; }, std::chrono::seconds(30)))
        throw std::runtime_error("the provider did not start: " + _child->err());
    _port = std::stoi(_child->out());
    makeFolders(dataFolder + "/etc/ca");
    ::chmod((dataFolder + "/etc/ca").c_str(), 0755);
    writeFile(dataFolder + "/etc/ca/provider.pem", readFile(_dir / "tls/ca.pem"), 0644);
    // url() uses _port, so this has to follow the parsing above.
    writeFile(dataFolder + "/etc/tunneld.conf", "provider_url=" + url() + "\n");
}

std::string VpnProvider::url() const
{
    return "https://127.0.0.1:" + std::to_string(_port) + "/api/";
}

std::vector<pid_t> processesWith(const std::string& text)
{
    // Tests run side by side, each in a network namespace of its own, and speak the same
    // names and tokens: only the processes of the caller's namespace are its own.
    std::error_code error;
    // The link's text names the namespace, so equal texts mean the same one. If this read fails
    // the path is empty, nothing matches and the result is empty.
    const auto ownNetwork = std::filesystem::read_symlink("/proc/self/ns/net", error);
    std::vector<pid_t> pids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code theirError;
        // A process may end during the scan or deny access; the error check keeps its empty path
        // from equalling an empty ownNetwork.
        if (std::filesystem::read_symlink(entry.path() / "ns/net", theirError) != ownNetwork || theirError)
            continue;
        const std::string cmdline = hx::test::processCommandLine(name);
        // The caller is left out because its own command line may contain the text too.
        if (cmdline.find(text) != std::string::npos && std::stoi(name) != ::getpid())
            pids.push_back(std::stoi(name));
    }
    return pids;
}

std::string toolOutput(const std::vector<std::string>& argv)
{
    // The exit status is ignored, so a failing tool simply yields its error text, placed after
    // whatever it wrote to stdout.
    const ChildResult result = runChild(argv, {}, std::chrono::seconds(20));
    return result.out + result.err;
}

std::string addressOf(const std::string& device)
{
    const std::string shown = toolOutput({"/usr/sbin/ip", "-4", "-o", "addr", "show", "dev", device});
    const auto inet = shown.find("inet ");
    if (inet == std::string::npos)
        return {};
    return shown.substr(inet + 5, shown.find('/', inet) - inet - 5);
}

} // namespace hx::test
