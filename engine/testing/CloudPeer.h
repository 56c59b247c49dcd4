// The engine's cloud peer (tests/tools/fakes/cloud_peer.py) with its fixture of routes in a
// temporary folder: a test sets what a path answers and reads back what reached it.
#pragma once

#include "PeerProcess.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine_test {

class CloudPeer {
public:
    CloudPeer();
    ~CloudPeer();
    CloudPeer(const CloudPeer&) = delete;
    CloudPeer& operator=(const CloudPeer&) = delete;

    int port() const { return m_process->port(); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port()) + path; }
    std::string log() const { return (m_dir / "log.jsonl").string(); }
    const std::filesystem::path& folder() const { return m_dir; }

    // What the path answers from now on (the peer re-reads its fixture when it changes).
    void route(const std::string& path, const nlohmann::json& answer);
    // The logged requests of one path, oldest first; each is logged before it is answered.
    std::vector<nlohmann::json> requests(const std::string& path) const;

private:
    void writeRoutes();

    std::filesystem::path m_dir;
    nlohmann::json m_routes = nlohmann::json::object();
    std::unique_ptr<PeerProcess> m_process;
};

} // namespace engine_test
