// Test fixture for the engine daemon: a private run folder, a started daemon
// with the stand-in engine, and a protocol client.
#pragma once

#include "QivapiWire.h"
#include "testing/LoopbackPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace Tivor::QivapiTest {

struct Message {
    QivapiWire::MsgHeader header;
    std::vector<std::uint8_t> payload;
};

// A protocol client over the daemon's Unix socket or loopback TCP, with 5 s
// receive limits.
class Client {
public:
    static Client unix(const std::string& path);
    static Client tcp(std::uint16_t port);
    Client() = default;
    Client(Client&& other) noexcept;
    Client& operator=(Client&& other) noexcept;
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client();

    bool connected() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    void send(std::uint32_t type, const QivapiWire::Id16& clid, const std::vector<std::uint8_t>& payload = {},
              std::uint16_t format = QivapiWire::kFormatPlain);
    void sendRaw(const std::vector<std::uint8_t>& bytes);
    // The next message; nothing when the receive limit expired or the stream ended.
    std::optional<Message> receive();
    // Raw bytes, exactly n; empty when they did not arrive.
    std::vector<std::uint8_t> receiveRaw(std::size_t n);
    // True when the daemon closed the stream (end of stream, no byte).
    bool atEndOfStream();
    void close();

private:
    int m_fd = -1;
};

// Payload builders.
std::vector<std::uint8_t> initPayload(const std::string& folder, std::uint32_t flags = 1);
std::vector<std::uint8_t> openFilePayload(const std::string& path);
std::vector<std::uint8_t> openBufferPayload(std::uint32_t key, std::uint32_t size);
std::vector<std::uint8_t> u32Payload(std::initializer_list<std::uint32_t> values);
std::vector<std::uint8_t> idPayload(const QivapiWire::Id16& id);
std::vector<std::uint8_t> getConfigSystemPayload(std::uint32_t kind, std::uint32_t size = 0);
std::vector<std::uint8_t> setConfigSystemPayload(std::uint32_t kind, std::uint32_t size);
// Type 17: kind and a number, or a text when one is given.
std::vector<std::uint8_t> setConfigDebugPayload(std::uint32_t kind, std::uint32_t value, const std::string& text = "");
// Type 7: kind, item identifier, then the kind's u32 fields.
std::vector<std::uint8_t> itemQueryPayload(std::uint32_t kind, const QivapiWire::Id16& item,
                                           std::initializer_list<std::uint32_t> fields);
std::uint32_t resultOf(const Message& m, std::size_t offset = 0);

// The sanitizer reports in a daemon's standard error file (the lines from the first report
// on); empty when it holds none or does not exist.
std::string sanitizerReport(const std::string& path);

class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the ini (with these lines added to the [SYSTEM] section) and starts
    // the daemon in the foreground; waits until its socket accepts.
    void startDaemon(const std::string& extra = "", const std::string& qivapiPath = "");
    // Starts the daemon on an existing configuration file listening on socket.
    void launchDaemon(const std::string& ini, const std::string& socket);
    // SIGTERM, 10 s, then SIGKILL; the exit status (or -signal).
    int stopDaemon();
    // Waits for the daemon to exit by itself within the limit; its exit status.
    std::optional<int> waitExit(std::chrono::milliseconds limit);
    Client connect();

    std::string log() const;
    bool waitForLog(const std::string& text, std::chrono::milliseconds limit);
    std::string pidFile() const;
    long rssKiB() const;

    // One engine instance on c; its identifier.
    QivapiWire::Id16 newInstance(Client& c);
    QivapiWire::Id16 openFile(Client& c, const QivapiWire::Id16& clid, const std::string& path);
    // Sends an open request (type 13) expected to succeed; the new item's identifier.
    QivapiWire::Id16 openItem(Client& c, const QivapiWire::Id16& clid, const std::vector<std::uint8_t>& payload);
    std::string writeSample(const std::string& name, const std::string& content);

    // Runs the daemon program with argv (no shell); exit status, output texts.
    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    Run runDaemon(const std::vector<std::string>& args);
    Run runProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::vector<std::string>& extraEnv = {});

    std::string dir;
    std::string workDir;
    std::string socketPath;
    std::string logPath;
    std::string iniPath;
    // Where the daemon's standard error goes; a sanitizer report in it fails the test.
    std::string stderrPath;
    std::uint16_t port = 0;
    pid_t daemonPid = -1;
};

} // namespace Tivor::QivapiTest
