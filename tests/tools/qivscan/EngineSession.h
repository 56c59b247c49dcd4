// One client of the engine daemon as the service's engine client is one: a connection and
// one engine instance on it, analysing files one after the other while answering the
// callbacks. Shared by hx_qivscan and the scan benchmark.
#pragma once

#include "QivapiWire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hx::qivscan {

// What one file's analysis gave.
struct FileOutcome {
    std::string lines; // "<path>: detected ..." lines, "<path>: clean" or "<path>: error 0x..."
    bool detected = false;
    bool failed = false;
};

// One record of an update run's reply.
struct UpdateRecord {
    std::uint32_t fileId = 0;
    std::uint32_t typeUpdate = 0;
    std::uint32_t result = 0;
};

struct UpdateOutcome {
    std::uint32_t result = 0;
    std::vector<UpdateRecord> records;
};

class EngineSession {
public:
    // Connects to the daemon's socket; ok() tells whether it did.
    explicit EngineSession(const std::string& socket);
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    bool ok() const { return m_fd >= 0; }

    // Creates the instance on the engine folder (type 11, anti-malware); the result code, or
    // nothing when the connection failed.
    std::optional<std::uint32_t> createInstance(const std::string& engineFolder);
    // Sets the engine's data folder, where it keeps its scan cache (type 31, kind 8), as the
    // service sets it before its first instance.
    std::optional<std::uint32_t> setDataFolder(const std::string& folder);
    // Sets one analysis option of the anti-malware functionality (type 39).
    std::optional<std::uint32_t> setOption(std::uint32_t option, std::uint32_t value);
    // Opens, analyses (answering a pre-scanning callback with preScanAnswer) and closes one
    // file; nothing when the connection failed.
    std::optional<FileOutcome> scanFile(const std::string& path, std::uint32_t preScanAnswer = 0);
    // A signature update run (type 19: kind 1 from the catalog service, kind 3 from a folder),
    // answering every progress message 23 with 0; nothing when the connection failed.
    std::optional<UpdateOutcome> update(std::uint32_t kind, const std::string& folder, bool force);
    // The signature date (type 33 kind 2): the result and the date text.
    std::optional<std::pair<std::uint32_t, std::string>> signatureDate();
    // Frees the instance (type 5): an instance outlives its connection unless it is freed.
    std::optional<std::uint32_t> freeInstance();

private:
    bool send(std::uint32_t type, const std::vector<std::uint8_t>& payload);
    bool receive(Tivor::QivapiWire::MsgHeader& header, std::vector<std::uint8_t>& payload);
    // The result word of the reply to request; nothing when the stream failed or another
    // message came.
    std::optional<std::uint32_t> reply(std::uint32_t request, std::vector<std::uint8_t>* rest = nullptr);

    int m_fd = -1;
    Tivor::QivapiWire::Id16 m_clid{};
};

std::string hexCode(std::uint32_t code);

} // namespace hx::qivscan
