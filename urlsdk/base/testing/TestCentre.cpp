#include "TestCentre.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>

namespace drx::test {

TestCentre::TestCentre(const std::vector<std::string>& addresses, uint16_t port)
{
    ::mkdir(filesDir().c_str(), 0755);
    setFixture(nlohmann::json::object());
    std::vector<std::string> args{"--fixture", m_folder / "fixture.json", "--log",  m_folder / "requests.log",
                                  "--files",   filesDir(),                 "--port", std::to_string(port),
                                  "--watch-stdin"};
    for (const auto& address : addresses) {
        args.push_back("--bind");
        args.push_back(address);
    }
    m_child = std::make_unique<ScriptChild>(TEST_CENTRE_PATH, args);
    const std::string& line = m_child->firstLine();
    // A line such as "port 41000" is parsed from offset 5, after the prefix; any other line leaves
    // the port at 0 and the constructor throws.
    if (line.rfind("port ", 0) == 0)
        m_port = static_cast<uint16_t>(std::atoi(line.c_str() + 5));
    if (m_port == 0)
        throw std::runtime_error("the test centre printed no port: " + line);
}

TestCentre::~TestCentre() = default;

// Destroying the child terminates and reaps it. The folder stays, so requests() can still read the
// log.
void TestCentre::stop()
{
    m_child.reset();
}

std::string TestCentre::serverSettings() const
{
    // The %d stays literal in the result; only the port is filled in, as in
    // "ServerAddress=127.0.0.%d;Port=41000".
    return "ServerAddress=127.0.0.%d;Port=" + std::to_string(m_port);
}

CRefCount<drx::http::CCURLWrapperContainer> TestCentre::syncCurl(drx::http::ISession& owner, uint16_t port) const
{
    // This alters the environment of the whole process and is not undone, so no other thread
    // should be reading it meanwhile.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
    drx::http::CUrlWrapperProvider::InitCurl();
    return new drx::http::CCURLWrapperContainer(0, 10, "", "", port ? port : m_port, "/ZiroRororeziRA/ZiroRororeziRA.dll?DoNewRequest",
                                                false, drx::http::ProxyConfig{}, drx::http::DRXHttpClient::eNoProxy,
                                                1000, 5000, 20000, 500, 1, owner);
}

void TestCentre::setFixture(const nlohmann::json& fixture)
{
    // Written aside and renamed, so the centre never reads half a fixture;
    // a fresh file per version, so its change is seen however close in time.
    std::string path = m_folder / "fixture.json";
    std::string aside = path + "." + std::to_string(++m_nFixtureVersion);
    {
        // The inner scope closes the stream, which flushes it, before the rename makes the file
        // visible under its real name.
        std::ofstream out(aside);
        out << fixture.dump();
    }
    if (std::rename(aside.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot write the centre's fixture");
}

std::vector<nlohmann::json> TestCentre::requests() const
{
    return readJsonLines(m_folder / "requests.log");
}

} // namespace drx::test
