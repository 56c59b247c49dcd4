// hx_qivscan: analyses files through a running engine daemon, the way the
// service's engine client does, and prints one line per file. A test and
// measuring tool; never installed.
//
// Exit status: 3 when a file or a connection gave an error, else 1 when anything
// was detected, else 0; 2 for bad arguments.
#include "QivapiWire.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#ifndef HX_QIVAPI_RUN_DIR
#define HX_QIVAPI_RUN_DIR "/var/run/qivapi"
#endif

using namespace Tivor::QivapiWire;

namespace {

// Instance flags and analysis options: the anti-malware functionality.
constexpr std::uint32_t kAntiMalware = 1;

struct Options {
    std::string socket = HX_QIVAPI_RUN_DIR "/qivapi.sock";
    std::string engine;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> options;
    std::uint32_t preScanAnswer = 0;
    unsigned jobs = 1;
    bool stats = false;
    std::vector<std::string> files;
};

void usage()
{
    std::fprintf(stderr,
                 "usage: hx_qivscan [--socket PATH] --engine DIR [--option N=V]... [--answer-prescan A] [--jobs N]"
                 " [--stats] FILE...\n");
}

bool parseNumber(const char* text, std::uint32_t& out)
{
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (end == text || *end != '\0' || value > 0xFFFFFFFFul)
        return false;
    out = static_cast<std::uint32_t>(value);
    return true;
}

std::optional<Options> parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--socket" && hasValue) {
            o.socket = argv[++i];
        } else if (a == "--engine" && hasValue) {
            o.engine = argv[++i];
        } else if (a == "--option" && hasValue) {
            const std::string v = argv[++i];
            const std::size_t eq = v.find('=');
            std::uint32_t n = 0, value = 0;
            if (eq == std::string::npos || !parseNumber(v.substr(0, eq).c_str(), n)
                || !parseNumber(v.substr(eq + 1).c_str(), value))
                return std::nullopt;
            o.options.emplace_back(n, value);
        } else if (a == "--answer-prescan" && hasValue) {
            if (!parseNumber(argv[++i], o.preScanAnswer))
                return std::nullopt;
        } else if (a == "--jobs" && hasValue) {
            std::uint32_t jobs = 0;
            if (!parseNumber(argv[++i], jobs) || jobs == 0 || jobs > 64)
                return std::nullopt;
            o.jobs = jobs;
        } else if (a == "--stats") {
            o.stats = true;
        } else if (!a.empty() && a[0] == '-') {
            return std::nullopt;
        } else {
            o.files.push_back(a);
        }
    }
    if (o.engine.empty() || o.files.empty())
        return std::nullopt;
    return o;
}

class Connection {
public:
    explicit Connection(const std::string& path)
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (path.size() >= sizeof addr.sun_path)
            return;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Connection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool ok() const { return m_fd >= 0; }

    bool send(std::uint32_t type, const std::vector<std::uint8_t>& payload)
    {
        MsgHeader h;
        h.type = type;
        h.clid = m_clid;
        h.length = static_cast<std::uint32_t>(payload.size());
        const HeaderBytes header = encodeHeader(h);
        return writeExact(m_fd, header.data(), header.size()).ok()
            && (payload.empty() || writeExact(m_fd, payload.data(), payload.size()).ok());
    }

    bool receive(MsgHeader& header, std::vector<std::uint8_t>& payload)
    {
        std::uint8_t raw[kHeaderSize];
        if (!readExact(m_fd, raw, sizeof raw).ok())
            return false;
        header = decodeHeader(raw);
        if (!header.magicOk || header.length > 16u * 1024 * 1024)
            return false;
        payload.resize(header.length);
        return payload.empty() || readExact(m_fd, payload.data(), payload.size()).ok();
    }

    // The result word of the reply to request; nothing when the stream failed
    // or another message came.
    std::optional<std::uint32_t> reply(std::uint32_t request, std::vector<std::uint8_t>* rest = nullptr)
    {
        MsgHeader h;
        std::vector<std::uint8_t> p;
        if (!receive(h, p))
            return std::nullopt;
        if (h.type == QIVAPI_ERROR && p.size() >= 4)
            return getU32(p.data());
        if (h.type != replyTo(request) || p.size() < 4)
            return std::nullopt;
        if (request == QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM)
            m_clid = h.clid;
        if (rest != nullptr)
            *rest = p;
        return getU32(p.data());
    }

    Id16 m_clid{};

private:
    int m_fd = -1;
};

std::vector<std::uint8_t> u32s(std::initializer_list<std::uint32_t> values)
{
    std::vector<std::uint8_t> p(values.size() * 4);
    std::size_t at = 0;
    for (std::uint32_t v : values) {
        putU32(p.data() + at, v);
        at += 4;
    }
    return p;
}

struct Totals {
    std::mutex lock;
    bool error = false;
    bool detected = false;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

std::string hex(std::uint32_t code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

// One file on an open instance: open, analyse while answering the callbacks,
// close. The text of the file's lines, or nothing when the connection failed.
std::optional<std::string> scanFile(Connection& c, const Options& o, const std::string& path, bool& detected,
                                    bool& failed)
{
    std::vector<std::uint8_t> open(OpenItem::kLength, 0);
    putU32(open.data() + OpenItem::kType, kItemFile);
    putU32(open.data() + OpenItem::kFileCbSize, OpenItem::kFileCbSizeValue);
    putText(open.data() + OpenItem::kFilePath, OpenItem::kFilePathSize, path);
    putText(open.data() + OpenItem::kFileMode, OpenItem::kFileModeSize, "rb");
    std::vector<std::uint8_t> reply;
    if (!c.send(QIVAPI_OPEN_ITEM, open))
        return std::nullopt;
    const auto opened = c.reply(QIVAPI_OPEN_ITEM, &reply);
    if (!opened)
        return std::nullopt;
    if (*opened != 0 || reply.size() < OpenItem::kReplyLength) {
        failed = true;
        return path + ": error " + hex(*opened) + "\n";
    }
    const std::vector<std::uint8_t> itemId(reply.begin() + 4, reply.begin() + 4 + kIdSize);

    std::string lines;
    if (!c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, itemId))
        return std::nullopt;
    std::optional<std::uint32_t> result;
    for (;;) {
        MsgHeader h;
        std::vector<std::uint8_t> p;
        if (!c.receive(h, p))
            return std::nullopt;
        if (h.type == QIVAPI_CALLBACK_PRE_SCANNING) {
            if (!c.send(QIVAPI_CALLBACK_RESULT_ANSWER, u32s({o.preScanAnswer})))
                return std::nullopt;
        } else if (h.type == QIVAPI_CALLBACK_RESULT) {
            const std::uint32_t count = p.size() >= Result::kFixed ? getU32(p.data() + Result::kNumMalware) : 0;
            for (std::uint32_t i = 0; i < count && Result::kFixed + (i + 1) * kMalwareSize <= p.size(); ++i) {
                const Malware m = decodeMalware(p.data() + Result::kFixed + i * kMalwareSize);
                if (m.detectionClass == 0)
                    continue;
                detected = true;
                lines += path + ": detected class=" + std::to_string(m.detectionClass) + " type="
                    + std::to_string(m.detectionType) + " id=" + std::to_string(m.detectionId)
                    + " action=" + std::to_string(m.recommendedAction) + "\n";
            }
            if (!c.send(QIVAPI_CALLBACK_RESULT_ANSWER, u32s({0})))
                return std::nullopt;
        } else if (h.type == replyTo(QIVAPI_ANTI_MALWARE_ANALYSIS) || h.type == QIVAPI_ERROR) {
            result = p.size() >= 4 ? getU32(p.data()) : QIVAPI_E_BAD_LENGTH;
            break;
        } else {
            return std::nullopt;
        }
    }
    if (!c.send(QIVAPI_CLOSE_ITEM, itemId) || !c.reply(QIVAPI_CLOSE_ITEM))
        return std::nullopt;
    if (*result != 0) {
        failed = true;
        return lines + path + ": error " + hex(*result) + "\n";
    }
    return lines.empty() ? path + ": clean\n" : lines;
}

void worker(const Options& o, const std::vector<std::string>& files, Totals& totals)
{
    Connection c(o.socket);
    std::vector<std::uint8_t> init(Init::kLength, 0);
    putText(init.data() + Init::kPath, Init::kPathSize, o.engine);
    putU32(init.data() + Init::kFlags, kAntiMalware);
    std::optional<std::uint32_t> created;
    if (c.ok() && c.send(QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, init))
        created = c.reply(QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM);
    bool ready = created && *created == 0;
    for (const auto& [option, value] : o.options) {
        if (!ready)
            break;
        const auto r = c.send(QIVAPI_SET_CONFIG_ANALYSIS, u32s({kAntiMalware, option, value}))
            ? c.reply(QIVAPI_SET_CONFIG_ANALYSIS)
            : std::nullopt;
        ready = r && *r == 0;
        if (r && *r != 0)
            created = r;
    }
    for (const std::string& path : files) {
        bool detected = false;
        bool failed = false;
        std::optional<std::string> lines;
        if (ready)
            lines = scanFile(c, o, path, detected, failed);
        if (!lines) {
            ready = false;
            failed = true;
            lines = path + ": error " + hex(created && *created != 0 ? *created : QIVAPI_E_SOCKET) + "\n";
        }
        struct stat st{};
        const bool sized = ::stat(path.c_str(), &st) == 0;
        std::lock_guard guard(totals.lock);
        std::fputs(lines->c_str(), stdout);
        totals.error = totals.error || failed;
        totals.detected = totals.detected || detected;
        ++totals.files;
        totals.bytes += sized ? static_cast<std::uint64_t>(st.st_size) : 0;
    }
    // An instance outlives its connection unless it is freed.
    if (ready && c.send(QIVAPI_FREE_ANTI_MALWARE_SYSTEM, {}))
        c.reply(QIVAPI_FREE_ANTI_MALWARE_SYSTEM);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        usage();
        return 2;
    }
    const Options& o = *options;
    const unsigned jobs = std::min<unsigned>(o.jobs, static_cast<unsigned>(o.files.size()));
    std::vector<std::vector<std::string>> shares(jobs);
    for (std::size_t i = 0; i < o.files.size(); ++i)
        shares[i % jobs].push_back(o.files[i]);
    Totals totals;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (unsigned j = 0; j < jobs; ++j)
        threads.emplace_back(worker, std::cref(o), std::cref(shares[j]), std::ref(totals));
    for (auto& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (o.stats) {
        std::printf("files=%llu bytes=%llu seconds=%.3f files/s=%.1f MB/s=%.2f\n",
                    static_cast<unsigned long long>(totals.files), static_cast<unsigned long long>(totals.bytes),
                    seconds, seconds > 0 ? static_cast<double>(totals.files) / seconds : 0.0,
                    seconds > 0 ? static_cast<double>(totals.bytes) / 1e6 / seconds : 0.0);
    }
    std::fflush(stdout);
    return totals.error ? 3 : totals.detected ? 1 : 0;
}
