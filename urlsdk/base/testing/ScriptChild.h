#pragma once

// A Python fixture script as a child process of a test. Its standard input is
// a lifeline whose write end only this process holds, so a script started
// with --watch-stdin ends when the test process dies; the destructor ends it
// with SIGTERM and reaps it. The script's first stdout line is kept (the
// fixtures print their port there).

#include <nlohmann/json.hpp>

#include <string>
#include <sys/types.h>
#include <vector>

namespace drx::test {

class ScriptChild {
public:
    // Throws std::runtime_error when the script cannot start or prints no
    // line within ten seconds.
    ScriptChild(const std::string& script, const std::vector<std::string>& args);
    ~ScriptChild();
    ScriptChild(const ScriptChild&) = delete;
    ScriptChild& operator=(const ScriptChild&) = delete;

    const std::string& firstLine() const { return m_firstLine; }

private:
    void stop();

    pid_t m_pid = -1;
    int m_lifeline = -1;
    std::string m_firstLine;
};

// Every non-empty line of a JSON-lines log, oldest first; none when absent.
std::vector<nlohmann::json> readJsonLines(const std::string& path);

} // namespace drx::test
