// The scan benchmark's reference: a clamd of its own, in the benchmark's folder, with a
// one-signature database equivalent to the kit's default set and every file-type engine off,
// so that both sides match one pattern per file.
#pragma once

#include "Tivor/Process/Child.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hx::scanbench {

class ClamdConnection;

// One client session (zIDSESSION) of a clamd, scanning files one by one (zSCAN).
class ClamdSession {
public:
    explicit ClamdSession(const std::string& socket);
    ~ClamdSession();
    ClamdSession(const ClamdSession&) = delete;
    ClamdSession& operator=(const ClamdSession&) = delete;

    bool ok() const;
    // True when the file was reported FOUND, false when OK; nothing when the session failed
    // or clamd answered anything else.
    std::optional<bool> scan(const std::string& file);

private:
    std::unique_ptr<ClamdConnection> m_connection;
};

class ClamdAnchor {
public:
    static constexpr const char* kProgram = "/usr/sbin/clamd";

    // Writes clamd.conf and the database into folder; archives: clamd enters ZIP archives;
    // extra: more lines of the same .ndb database; cleanCache: clamd keeps the digests of the
    // clean files it scanned and answers them again from that cache, as it ships.
    ClamdAnchor(const std::string& folder, const std::string& testString, bool archives = false,
                const std::string& extra = {}, bool cleanCache = true);
    ~ClamdAnchor();
    ClamdAnchor(const ClamdAnchor&) = delete;
    ClamdAnchor& operator=(const ClamdAnchor&) = delete;

    // Starts clamd and waits (at most 60 s) for PONG to zPING; the reason when it failed.
    std::optional<std::string> start();
    // SIGTERM, then SIGKILL after 10 s.
    void stop();

    const std::string& socket() const { return m_socket; }
    // The running clamd's pid, or -1.
    pid_t pid() const { return m_clamd ? m_clamd->pid() : -1; }

private:
    std::string m_folder;
    std::string m_socket;
    std::optional<Tivor::Process::Child> m_clamd;
};

} // namespace hx::scanbench
