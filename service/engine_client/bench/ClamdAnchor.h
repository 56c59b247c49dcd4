// The foreign scanner that the scan benchmarks measure against: Debian's clamd, started in the
// foreground with its own configuration, a local socket in the bench daemon's folder and one
// signature for the stand-in engine's marker; nothing is downloaded. Stopped at exit.
#pragma once

#include "BenchDaemon.h"
#include "Tivor/Process/Child.h"
#include "Tivor/Process/Command.h"
#include "Tivor/Process/Environment.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace Tivor::QivapiBench {

constexpr const char* Clamd = "/usr/sbin/clamd";

class ClamdAnchor {
public:
    static ClamdAnchor& get()
    {
        static ClamdAnchor anchor;
        return anchor;
    }
    ~ClamdAnchor()
    {
        if (_child) {
            _child->signal(SIGTERM);
            _child->wait(Process::Clock::now() + std::chrono::seconds(10));
        }
    }

    static bool installed() { return ::access(Clamd, X_OK) == 0; }
    bool running() const { return _child.has_value() && _listening; }
    int connect() const { return connectTo(false, _socket, 0); }
    // The configuration clamd runs with, for its own clients (clamdscan).
    const std::string& configFile() const { return _configFile; }

private:
    ClamdAnchor()
    {
        if (!installed())
            return;
        const std::string folder = BenchDaemon::get(false).folder() + "/clamd";
        std::filesystem::create_directories(folder + "/db");
        _socket = folder + "/clamd.sock";
        std::ofstream(folder + "/db/hx.ndb") << "HX.Test.Malware:0:*:" << hex("HX-TEST-MALWARE") << "\n";
        _configFile = folder + "/clamd.conf";
        std::ofstream(_configFile) << "Foreground yes\n"
                                   << "LocalSocket " << _socket << "\n"
                                   << "DatabaseDirectory " << folder << "/db\n"
                                   << "LogFile " << folder << "/clamd.log\n"
                                   << "PidFile " << folder << "/clamd.pid\n"
                                   << "User root\n"
                                   << "MaxThreads 16\n"
                                   << "OfficialDatabaseOnly no\n"
                                   << "Bytecode no\n";
        Process::Command command;
        command.argv = {Clamd, "--config-file=" + _configFile};
        command.environment = Process::currentEnvironment();
        command.out = Process::Redirect::file(folder + "/clamd.out");
        command.err = Process::Redirect::file(folder + "/clamd.err");
        try {
            _child.emplace(Process::spawn(command));
        } catch (const Process::SpawnError&) {
            return;
        }
        // Loading signatures takes a moment: wait for the socket, at most 60 s.
        for (int i = 0; i < 600 && !_listening; ++i) {
            const int fd = connect();
            _listening = fd >= 0;
            if (fd >= 0)
                ::close(fd);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    static std::string hex(const std::string& text)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (unsigned char c : text) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }

    std::optional<Process::Child> _child;
    bool _listening = false;
    std::string _socket;
    std::string _configFile;
};

} // namespace Tivor::QivapiBench
