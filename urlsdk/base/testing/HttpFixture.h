#pragma once

// Test helpers for the HTTP layer: the Python fixture server as a child
// process, its request log, and a scripted loopback listener for framing faults.

#include "ScriptChild.h"
#include "hx/test/TestSupport.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace drx::test {

// http_fixture.py on 127.0.0.1, an ephemeral port, its own folder for files and log.
class HttpFixture {
public:
    HttpFixture();
    ~HttpFixture();
    HttpFixture(const HttpFixture&) = delete;
    HttpFixture& operator=(const HttpFixture&) = delete;

    uint16_t port() const { return m_port; }
    std::string filesDir() const { return m_folder / "files"; }
    // The requests logged since the fixture started, oldest first.
    std::vector<nlohmann::json> requests() const;
    // Requests logged after the first skip ones.
    std::vector<nlohmann::json> requestsSince(size_t skip) const;
    // A header's value in a logged request; empty when absent.
    static std::string header(const nlohmann::json& request, const std::string& name);
    static bool hasHeader(const nlohmann::json& request, const std::string& name);

private:
    hx::test::TempDir m_folder;
    std::unique_ptr<ScriptChild> m_child;
    uint16_t m_port = 0;
};

// One step of a scripted answer: bytes to write after a pause.
struct ScriptStep {
    int pauseMs = 0;
    std::string bytes;
};

// Accepts one connection on 127.0.0.1, reads the request's header block, plays
// its script, then closes.
class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<ScriptStep> script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;
    uint16_t port() const { return m_port; }

private:
    int m_listen = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A port on 127.0.0.1 with no listener behind it.
uint16_t unusedPort();

} // namespace drx::test
