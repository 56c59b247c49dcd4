#pragma once

// The resolver centres' stand-in (tests/tools/fakes/test_centre.py) as a
// child process of a test: one centre per bound address, all on one free
// port, its JSON fixture and its request log in a folder of its own.

#include "ScriptChild.h"
#include "drx/http/CurlWrapper.h"
#include "hx/test/TestSupport.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace drx::test {

class TestCentre {
public:
    // addresses: 127.0.0.1 to 127.0.0.5 give centres 1 to 5. port 0 picks a free one; a fixed
    // one (the library's default, 80, inside a private network namespace) lets a client that
    // names no port reach them.
    explicit TestCentre(const std::vector<std::string>& addresses = {"127.0.0.1"}, uint16_t port = 0);
    ~TestCentre();
    TestCentre(const TestCentre&) = delete;
    TestCentre& operator=(const TestCentre&) = delete;

    uint16_t port() const { return m_port; }
    // The connection-string part naming the centres: 127.0.0.%d at the port.
    std::string serverSettings() const;
    std::string filesDir() const { return m_folder / "files"; }

    // A synchronous curl container for the centres' port (or another) and
    // the library's default URI, as the broker makes one; proxy variables of
    // the environment are cleared first, since these are loopback exchanges.
    CRefCount<drx::http::CCURLWrapperContainer> syncCurl(drx::http::ISession& owner, uint16_t port = 0) const;

    // Replaces the fixture whole; the centre reads it on its next request.
    void setFixture(const nlohmann::json& fixture);
    // The requests logged since the centre started, oldest first.
    std::vector<nlohmann::json> requests() const;
    // Ends the centres: from now on nothing answers on their addresses.
    void stop();

private:
    hx::test::TempDir m_folder;
    std::unique_ptr<ScriptChild> m_child;
    uint16_t m_port = 0;
    unsigned m_nFixtureVersion = 0;
};

} // namespace drx::test
