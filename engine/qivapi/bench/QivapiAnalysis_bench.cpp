// Analyses per second of a 4 KiB file through a real engine daemon whose
// libqivapi.so drives the scripted analysis system, with 1 and 8 connections,
// beside type-29 round trips on the same daemon (the protocol floor). Runs as
// root: the daemon's run folder gets a private tmpfs and its System V objects a
// namespace of their own.
#include "QivapiWire.h"
#include "testing/BenchDaemon.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace Tivor::QivapiWire;
namespace fs = std::filesystem;

// Owns the one daemon that the benchmark threads share, with the temporary folder holding its
// socket, libraries and sample file. The constructor lays out the folder, writes the settings and
// only then spawns the process; sessions afterwards just call connect(). The destructor undoes
// this at process exit.
class AnalysisDaemon {
public:
    static AnalysisDaemon& get()
    {
        // Initialisation of a local static is thread-safe: when eight threads arrive together, one
        // builds the daemon and the others wait until the constructor has returned.
        static AnalysisDaemon daemon;
        return daemon;
    }

    // Gives a new descriptor that the caller must close, or -1. The constructor also hands it to
    // spawnEngineDaemon, so it may depend on m_socket but not on m_pid.
    int connect() const
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // addr is zeroed and the last byte is left out of the copy, so the path stays terminated.
        std::strncpy(addr.sun_path, m_socket.c_str(), sizeof addr.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    const std::string& folder() const { return m_dir; }
    const std::string& sample() const { return m_sample; }

    ~AnalysisDaemon()
    {
        // The daemon is stopped first because its socket and libraries lie in the folder. The
        // error_code overload keeps a failed removal from throwing out of a destructor.
        stopEngineDaemon(m_pid);
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

private:
    AnalysisDaemon()
    {
        // Has to precede the spawn, since a child takes over the namespaces its parent has at that
        // moment.
        privateEngineRunFolder(HX_QIVAPI_RUN_DIR);
        // A writable array, because mkdtemp replaces the X characters in place.
        char tmpl[] = "/tmp/hx-qivapi-analysis-bench.XXXXXX";
        if (::mkdtemp(tmpl) == nullptr)
            throw std::runtime_error("mkdtemp");
        m_dir = tmpl;
        m_socket = m_dir + "/qivapi.sock";
        m_sample = m_dir + "/sample.bin";
        // The temporary stream is closed at the end of the statement, so the 4096 bytes are in the
        // file before anything opens it.
        std::ofstream(m_sample, std::ios::binary) << std::string(4096, 's');
        fs::create_directory(m_dir + "/work");
        std::ofstream(m_dir + "/work/lock_file").flush();
        const std::string engine = m_dir + "/engine";
        fs::create_directory(engine);
        // copy_file throws when a library is missing, so the daemon is not started over an
        // incomplete folder.
        for (const char* name : {"libqivapi.so", "libZetalloc.so", "libZetplat.so", "libZetxml.so", "libZetsrf.so", "libZetfcmp.so"})
            fs::copy_file(std::string(HX_ENGINE_LIB_DIR "/") + name, engine + "/" + name);
        fs::copy_file(HX_ENGINE_TESTLIB_DIR "/libZetas.so", engine + "/libZetas.so");
        // This file and the environment variable after it must be in place before the spawn; a
        // later setenv would not reach the child.
        std::ofstream(m_dir + "/qivapi.ini") << "muid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n";
        ::setenv("APP_DATAPATH", m_dir.c_str(), 1);
        const std::string ini = m_dir + "/bench.ini";
        std::ofstream(ini) << "[SYSTEM]\nsocket=" << m_socket << "\nqivapi_path=" << engine << "\nworking_dir=" << m_dir
                           << "/work\ninactivitytimeout=600\naborttimeout=10\ndebug=0\n";
        m_pid = spawnEngineDaemon(HX_DAEMON_DIR "/QivapiDaemon", ini, [this] { return connect(); });
    }

    std::string m_dir;
    std::string m_socket;
    std::string m_sample;
    pid_t m_pid = -1;
};

// Writes the header and then the payload, each in full. The length field is taken from the
// payload, so an empty one sends a header announcing zero bytes.
bool send(int fd, std::uint32_t type, const Id16& clid, const std::vector<std::uint8_t>& payload)
{
    MsgHeader h;
    h.type = type;
    h.clid = clid;
    h.length = static_cast<std::uint32_t>(payload.size());
    const auto bytes = encodeHeader(h);
    return writeExact(fd, bytes.data(), bytes.size()).ok() && writeExact(fd, payload.data(), payload.size()).ok();
}

// Reads the fixed-size header first, as only its length field tells how many payload bytes follow.
// False means that the stream ended or failed within the message; header may already be
// overwritten then.
bool receive(int fd, MsgHeader& header, std::vector<std::uint8_t>& payload)
{
    std::uint8_t raw[kHeaderSize];
    if (!readExact(fd, raw, sizeof raw).ok())
        return false;
    header = decodeHeader(raw);
    payload.resize(header.length);
    return readExact(fd, payload.data(), payload.size()).ok();
}

// A connection with an engine instance of its own; closed (instance freed) at the end.
struct Session {
    // Stays or becomes -1 when there is no engine instance, even if the connection itself
    // succeeded; the benchmarks test this before their loops.
    int fd = -1;
    Id16 clid{};

    Session()
    {
        AnalysisDaemon& daemon = AnalysisDaemon::get();
        fd = daemon.connect();
        std::vector<std::uint8_t> init(Init::kLength, 0);
        putText(init.data(), Init::kPathSize, daemon.folder());
        putU32(init.data() + Init::kFlags, 1);
        MsgHeader reply;
        std::vector<std::uint8_t> p;
        // The order of the tests matters: the size is checked before the four result bytes are
        // read, and a zero result is the success case.
        if (fd < 0 || !send(fd, QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, Id16{}, init) || !receive(fd, reply, p)
            || p.size() < 4 || getU32(p.data()) != 0) {
            ::close(fd);
            fd = -1;
            return;
        }
        // The new instance is named in the reply's header, not in its payload, and each later
        // request of this session carries that identifier.
        clid = reply.clid;
    }
    ~Session()
    {
        if (fd < 0)
            return;
        MsgHeader reply;
        std::vector<std::uint8_t> p;
        // The reply is awaited before the socket is closed, so the daemon has answered the release
        // by then.
        if (send(fd, QIVAPI_FREE_ANTI_MALWARE_SYSTEM, clid, {}))
            receive(fd, reply, p);
        ::close(fd);
    }
    // A copy would release the instance and close the descriptor a second time.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Open, analyse, close: what the service does per file.
    bool analyse(const std::vector<std::uint8_t>& open)
    {
        MsgHeader reply;
        std::vector<std::uint8_t> p;
        if (!send(fd, QIVAPI_OPEN_ITEM, clid, open) || !receive(fd, reply, p) || p.size() != OpenItem::kReplyLength
            || getU32(p.data()) != 0)
            return false;
        // The reply is a four-byte result followed by the item's handle. Those remaining bytes go
        // back unchanged as the payload of both the analysis and the close request.
        const std::vector<std::uint8_t> item(p.begin() + 4, p.end());
        if (!send(fd, QIVAPI_ANTI_MALWARE_ANALYSIS, clid, item) || !receive(fd, reply, p) || reply.type != 2
            || getU32(p.data()) != 0)
            return false;
        return send(fd, QIVAPI_CLOSE_ITEM, clid, item) && receive(fd, reply, p) && reply.type == 4;
    }

    bool roundTrip()
    {
        MsgHeader reply;
        std::vector<std::uint8_t> p;
        // Type 30 is the answer to the type-29 request; its payload is read but not examined.
        return send(fd, QIVAPI_IS_VALID_CLID, clid, {}) && receive(fd, reply, p) && reply.type == 30;
    }
};

void Analyses(benchmark::State& state)
{
    // The open request is built once per thread, outside the timed loop, and zero-filled so that
    // fields not set below are 0.
    std::vector<std::uint8_t> open(OpenItem::kLength, 0);
    putU32(open.data() + OpenItem::kType, kItemFile);
    putU32(open.data() + OpenItem::kFileCbSize, OpenItem::kFileCbSizeValue);
    putText(open.data() + OpenItem::kFilePath, OpenItem::kFilePathSize, AnalysisDaemon::get().sample());
    putText(open.data() + OpenItem::kFileMode, OpenItem::kFileModeSize, "rb");
    // The function runs once in each benchmark thread, so eight threads mean eight connections and
    // eight instances.
    Session session;
    if (session.fd < 0) {
        state.SkipWithError("no engine instance");
        return;
    }
    for (auto _ : state) {
        if (!session.analyse(open)) {
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            state.SkipWithError("analysis failed");
            break;
        }
    }
    // The library adds up the threads' counts, so the rate is that of all connections together.
    state.SetItemsProcessed(state.iterations());
}

void RoundTrips(benchmark::State& state)
{
    Session session;
    if (session.fd < 0) {
        state.SkipWithError("no engine instance");
        return;
    }
    for (auto _ : state) {
        if (!session.roundTrip()) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// The constant exists for its initialiser, which registers the benchmarks during static
// initialisation. Real time is used because the work is done in the daemon, whose CPU time is not
// counted in this process.
const bool registered = [] {
    for (int threads : {1, 8}) {
        benchmark::RegisterBenchmark("QivapiAnalysis4KiB", Analyses)->Threads(threads)->UseRealTime();
        benchmark::RegisterBenchmark("QivapiAnalysis4KiB@roundtrip29", RoundTrips)->Threads(threads)->UseRealTime();
    }
    return true;
}();

} // namespace
