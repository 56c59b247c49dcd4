/*
 * Runs the daemon as a child process for the lifetime of a test object and reads its journal back
 * from disk. The constructor writes the ini before launching, then polls until the daemon's files
 * show that it is serving; the destructor ends it.
 */
#include "hx/test/XevDaemon.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <thread>

namespace hx::test {

XevDaemon::XevDaemon(const std::string& folder, const std::string& iniText) : _folder(folder)
{
    writeFile(ini(), iniText);
    ChildOptions options;
    options.env = {{"APP_DATAPATH", folder}};
    _child = std::make_unique<ChildProcess>(std::vector<std::string>{program(), "--nodaemon", "-c", ini()}, options);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The daemon writes its pid file after it starts listening, so seeing both files means that a
    // client can connect.
    while (!fileExists(socket()) || !fileExists(pidFile())) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "EngineXEVDaemon did not come up: " << _child->err();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

XevDaemon::~XevDaemon()
{
    // A daemon that has shut down cleanly has removed its pid file, and is then not signalled.
    if (_child && fileExists(pidFile())) {
        _child->sendSignal(SIGTERM);
        _child->wait(std::chrono::seconds(10));
    }
}

std::vector<std::string> XevDaemon::journal() const
{
    std::vector<std::string> lines;
    if (!fileExists(journalPath()))
        return lines;
    std::istringstream in(readFile(journalPath()));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

bool XevDaemon::waitForLine(const std::string& line) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The journal grows in another process, so it is read afresh on each round.
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& written : journal())
            if (written == line)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string XevDaemon::program()
{
    return HX_XEV_DAEMON;
}

} // namespace hx::test
