/*
 * Keeps the routes in memory and mirrors them to a fixture file that a child process is started
 * with. The child and this class meet only in the temporary folder: routes go out through the
 * fixture, and requests come back through the log.
 */
#include "CloudPeer.h"

#include <cstdlib>
#include <fstream>

namespace engine_test {

CloudPeer::CloudPeer()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "cloudpeer_XXXXXX").string();
    m_dir = ::mkdtemp(pattern.data());
    // The fixture has to exist before the child is started with its path.
    writeRoutes();
    m_process = std::make_unique<PeerProcess>(std::string(HX_CLOUD_PEER),
                                              std::vector<std::string>{"--log", log(), "--script",
                                                                       (m_dir / "fixture.json").string()});
}

CloudPeer::~CloudPeer()
{
    // The child is stopped first, so it is not still logging into the folder while that is
    // removed.
    m_process.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

void CloudPeer::route(const std::string& path, const nlohmann::json& answer)
{
    m_routes[path] = answer;
    writeRoutes();
}

std::vector<nlohmann::json> CloudPeer::requests(const std::string& path) const
{
    std::vector<nlohmann::json> found;
    std::ifstream in(log());
    std::string line;
    while (std::getline(in, line)) {
        // With exceptions off, a line that does not parse, such as one still being written, comes
        // back discarded and is skipped.
        nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        if (!entry.is_discarded() && entry.value("path", "") == path)
            found.push_back(entry);
    }
    return found;
}

// Written whole and renamed, so that the peer never reads half a fixture.
void CloudPeer::writeRoutes()
{
    const std::filesystem::path temporary = m_dir / "fixture.json.new";
    // The unnamed stream is closed at the end of this statement, so the text is flushed before the
    // rename.
    std::ofstream(temporary) << nlohmann::json{{"routes", m_routes}}.dump();
    std::filesystem::rename(temporary, m_dir / "fixture.json");
}

} // namespace engine_test
