/*
 * Runs a private clamd for the benchmark and asks it for verdicts on files. The anchor's
 * constructor writes the database and configuration, start() spawns the daemon and polls its
 * socket until it answers PONG, and stop() or the destructor ends it. A session opens its own
 * connection by socket path, switches it to session mode, then sends one scan command at a time
 * and reads its answer before returning. Commands and answers both end in NUL, and the connection
 * class does that framing in both directions.
 */
#include "ClamdAnchor.h"

#include "Corpus.h"
#include "UnixSocket.h"

#include "Tivor/Process/Environment.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hx::scanbench {

using namespace std::chrono_literals;

// A connection to clamd's local socket speaking its NUL-terminated commands.
class ClamdConnection {
public:
    explicit ClamdConnection(const std::string& socket)
        : m_fd(hx::qivscan::connectUnixStream(socket))
    {
    }
    ~ClamdConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ClamdConnection(const ClamdConnection&) = delete;
    ClamdConnection& operator=(const ClamdConnection&) = delete;

    bool ok() const { return m_fd >= 0; }

    bool command(const std::string& text)
    {
        const std::string bytes = text + '\0';
        std::size_t sent = 0;
        while (m_fd >= 0 && sent < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a
            // SIGPIPE, which by default ends the process. A short send goes round the loop with
            // the remaining bytes.
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return m_fd >= 0;
    }

    // The next NUL-terminated answer; nothing when the stream ended first.
    std::optional<std::string> answer()
    {
        for (;;) {
            // One recv may bring part of an answer or several at once, so complete ones are served
            // from m_pending first. With "PONG", a NUL and "ab" pending, PONG is returned and "ab"
            // stays for the next call.
            if (const auto end = m_pending.find('\0'); end != std::string::npos) {
                std::string text = m_pending.substr(0, end);
                m_pending.erase(0, end + 1);
                return text;
            }
            char buffer[4096];
            const ssize_t n = m_fd >= 0 ? ::recv(m_fd, buffer, sizeof buffer, 0) : -1;
            if (n <= 0)
                return std::nullopt;
            m_pending.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    int m_fd = -1;
    std::string m_pending;
};

ClamdAnchor::ClamdAnchor(const std::string& folder, const std::string& testString, bool archives,
                         const std::string& extra, bool cleanCache)
    : m_folder(folder)
    , m_socket(folder + "/clamd.sock")
{
    ::mkdir((folder + "/db").c_str(), 0700);
    // Target type 0 means any file, and offset 0 ties the pattern to the start of the file, where
    // the corpus puts it. The temporary stream is closed at the end of this statement.
    std::ofstream(folder + "/db/hx.ndb") << "Hx.Test.EICAR:0:0:" << hexOf(testString) << "\n" << extra;
    std::ofstream conf(folder + "/clamd.conf");
    // Foreground keeps clamd from detaching, so the spawned child is the daemon itself and its pid
    // and signals refer to it.
    conf << "LocalSocket " << m_socket << "\n"
         << "Foreground yes\n"
         << "DatabaseDirectory " << folder << "/db\n"
         << "TemporaryDirectory " << folder << "\n";
    conf << "ScanArchive " << (archives ? "yes" : "no") << "\n";
    // The option is a negative, so the flag is inverted here.
    conf << "DisableCache " << (cleanCache ? "no" : "yes") << "\n";
    for (const char* option : {"ScanMail", "ScanHTML", "ScanOLE2", "ScanPDF", "ScanPE", "ScanELF", "Bytecode",
                               "HeuristicAlerts", "PhishingSignatures"})
        conf << option << " no\n";
}

ClamdAnchor::~ClamdAnchor()
{
    stop();
}

std::optional<std::string> ClamdAnchor::start()
{
    if (::access(kProgram, X_OK) != 0)
        return std::string(kProgram) + " is missing: install it with scripts/bootstrap.sh --bench";
    Tivor::Process::Command command;
    command.argv = {kProgram, "-c", m_folder + "/clamd.conf"};
    command.environment = Tivor::Process::currentEnvironment();
    command.out = Tivor::Process::Redirect::file(m_folder + "/clamd.out");
    command.err = Tivor::Process::Redirect::file(m_folder + "/clamd.err");
    try {
        m_clamd.emplace(Tivor::Process::spawn(command));
    } catch (const Tivor::Process::SpawnError& e) {
        return std::string(e.what());
    }
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each try needs a new connection, since the socket accepts nobody until clamd has loaded
        // its database.
        ClamdConnection c(m_socket);
        if (c.ok() && c.command("zPING") && c.answer() == "PONG")
            return std::nullopt;
        if (m_clamd->waitUntil(std::chrono::steady_clock::now()))
            return "clamd ended during its start; see " + m_folder + "/clamd.err";
        std::this_thread::sleep_for(100ms);
    }
    return "clamd never answered zPING";
}

void ClamdAnchor::stop()
{
    // Makes a repeated call harmless, such as the destructor's after an explicit stop().
    if (!m_clamd)
        return;
    m_clamd->signal(SIGTERM);
    m_clamd->wait(std::chrono::steady_clock::now() + 10s);
    m_clamd.reset();
}

ClamdSession::ClamdSession(const std::string& socket)
    : m_connection(std::make_unique<ClamdConnection>(socket))
{
    // A session that could not be opened is kept as a null pointer, which ok() and scan() test.
    if (!m_connection->ok() || !m_connection->command("zIDSESSION"))
        m_connection.reset();
}

ClamdSession::~ClamdSession()
{
    if (m_connection)
        m_connection->command("zEND");
}

bool ClamdSession::ok() const
{
    return m_connection != nullptr;
}

std::optional<bool> ClamdSession::scan(const std::string& file)
{
    if (!m_connection || !m_connection->command("zSCAN " + file))
        return std::nullopt;
    const auto answer = m_connection->answer();
    if (!answer)
        return std::nullopt;
    // "<id>: <path>: OK" or "<id>: <path>: <name> FOUND".
    const auto endsWith = [&](const std::string& tail) {
        // Only the tail is compared, as the path before it may itself contain colons and spaces.
        return answer->size() > tail.size() && answer->compare(answer->size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(" FOUND"))
        return true;
    if (endsWith(": OK"))
        return false;
    return std::nullopt;
}

} // namespace hx::scanbench
