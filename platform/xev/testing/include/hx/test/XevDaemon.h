#pragma once

#include "hx/test/TestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace hx::test {

// The stand-in EngineXEVDaemon run in the foreground on a folder (given with its trailing
// "/") with an ini of the given text, as the supervisor launches it.
class XevDaemon {
public:
    // Starts the daemon and waits until its socket is there (a test failure otherwise).
    XevDaemon(const std::string& folder, const std::string& iniText);
    // Ends it with SIGTERM when it still runs.
    ~XevDaemon();

    std::string ini() const { return _folder + "xevengine-daemon.ini"; }
    std::string socket() const { return _folder + "xevengine.sock"; }
    std::string pidFile() const { return _folder + "xevengine-daemon.pid"; }
    std::string journalPath() const { return _folder + "journal.log"; }
    ChildProcess& process() { return *_child; }

    // The journal's lines, with their TABs as written.
    std::vector<std::string> journal() const;
    // Waits until the journal holds a line equal to the text; false when the time runs out.
    bool waitForLine(const std::string& line) const;

    static std::string program();
    static std::string journalIni() { return "[sim]\njournal=1\n"; }

private:
    std::string _folder;
    std::unique_ptr<ChildProcess> _child;
};

} // namespace hx::test
