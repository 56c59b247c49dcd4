#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// `halvex sysctl` asks the running daemon over <run>/halvex.sysctl: one request packet
// ("NAME" to read, "NAME=VALUE" to write), one answer packet ("VALUE", or "!" for an unknown
// node or a bad value). Only uid-0 peers are answered.
class SysctlService {
public:
    ~SysctlService();
    // 0, or the errno of the failed step.
    int start(const std::string& runFolder);
    void stop();

private:
    void serve();

    int _listenFd = -1;
    int _stopPipe[2] = {-1, -1};
    std::string _folder;
    std::thread _thread;
};

// The command itself: prints "NAME: VALUE" per node; exit 0, 1 (unknown node, daemon not
// reached) or 2 (bad usage).
int runSysctlCommand(const std::string& runFolder, const std::vector<std::string>& args);
