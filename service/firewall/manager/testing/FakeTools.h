#pragma once
// A folder of stand-in tools for the firewall back-end: each logs its command line (and what
// it read from standard input) and answers with the output and exit code a test set for that
// exact command line.

#include "Tivor/Firewall/FirewallTools.h"

#include "hx/test/TestSupport.h"

#include <cctype>
#include <string>
#include <vector>

namespace hx::test {

class FakeTools {
public:
    FakeTools()
    {
        for (const char* name : {"nft", "ip", "nmcli"})
            writeFile(_folder / name, script(name), 0700);
    }

    Tivor::FirewallTools tools() const { return {_folder / "nft", _folder / "ip", _folder / "nmcli"}; }
    // Tools without nmcli.
    Tivor::FirewallTools toolsWithoutNmcli() const { return {_folder / "nft", _folder / "ip", _folder / "missing"}; }

    // What "tool args…" prints and exits with from now on.
    void respond(const std::string& commandLine, const std::string& out, int exitCode = 0)
    {
        writeFile(_folder / (key(commandLine) + ".out"), out);
        writeFile(_folder / (key(commandLine) + ".rc"), std::to_string(exitCode));
    }

    // The command lines run so far, in order, and what they read.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> lines;
        if (!fileExists(_folder / "log"))
            return lines;
        const std::string log = readFile(_folder / "log");
        size_t start = 0;
        for (size_t end = log.find('\n'); end != std::string::npos; start = end + 1, end = log.find('\n', start))
            lines.push_back(log.substr(start, end - start));
        return lines;
    }
    std::string input() const { return fileExists(_folder / "input") ? readFile(_folder / "input") : std::string(); }
    void forget() const
    {
        writeFile(_folder / "log", "");
        writeFile(_folder / "input", "");
    }

private:
    static std::string key(const std::string& commandLine)
    {
        std::string result = commandLine;
        for (char& c : result) {
            if (!(std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-'))
                c = '_';
        }
        return result;
    }

    std::string script(const std::string& name) const
    {
        const std::string dir = _folder.path();
        return "#!/bin/sh\n"
               "dir='" + dir + "'\n"
               "line=\"" + name + " $*\"\n"
               "echo \"$line\" >> \"$dir/log\"\n"
               "if [ \"$1\" = -f ]; then cat >> \"$dir/input\"; fi\n"
               "key=$(printf '%s' \"$line\" | tr -c 'A-Za-z0-9.-' '_')\n"
               "[ -f \"$dir/$key.out\" ] && cat \"$dir/$key.out\"\n"
               "[ -f \"$dir/$key.rc\" ] && exit $(cat \"$dir/$key.rc\")\n"
               "exit 0\n";
    }

    TempDir _folder;
};

} // namespace hx::test
