// File queries per second through the library against the cloud peer on one channel, beside
// a bare libcurl POST of the same body and headers on the same peer: the ratio is the
// library's own cost (packet walk, messages, header text, the multi loop, the verdicts).
#include "qivcomm.h"

#include "PeerProcess.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <zetalloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// Holds the fake cloud for both benchmarks: a temporary folder with the route script, and the peer
// process started from it. No route is scripted, so "/bench" gets the peer's default answer, which
// the loops below need to be a 200.
struct Peer {
    Peer()
    {
        // mkdtemp writes the chosen name over the X's in place, so it needs a writable string and
        // not a constant.
        std::string pattern = (fs::temp_directory_path() / "qivcomm_bench_XXXXXX").string();
        dir = ::mkdtemp(pattern.data());
        std::ofstream(dir / "fixture.json") << R"({"routes": {}})";
        process = std::make_unique<engine_test::PeerProcess>(
            std::string(HX_SOURCE_DIR) + "/tests/tools/fakes/cloud_peer.py",
            std::vector<std::string> {"--log", "/dev/null", "--script", (dir / "fixture.json").string()});
        url = "http://127.0.0.1:" + std::to_string(process->port()) + "/bench";
    }
    ~Peer()
    {
        // The process goes first, because the script it was started with lies in the folder
        // removed next.
        process.reset();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::unique_ptr<engine_test::PeerProcess> process;
    std::string url;
};

// Starts the peer on the first call and shares it afterwards. Both benchmarks call this before
// their timed loop, so the process start is not measured.
Peer& peer()
{
    static Peer instance;
    return instance;
}

// Builds 20 lead bytes, a little-endian file count (300 gives 0x2C 0x01) and the records. Each
// record is 27 prefix bytes, an entry count of 2, a 0x80 entry with 16 bytes and a 0x81 entry with
// 9: 55 bytes, so 300 files make 22 + 16500 = 16522. The fill byte wraps at 256, so file 256
// repeats file 0.
std::string queryPacket(int files)
{
    std::string packet(20, '\0');
    packet += static_cast<char>(files & 0xFF);
    packet += static_cast<char>(files >> 8);
    for (int i = 0; i < files; ++i) {
        std::string record(27, '\x01');
        record += '\x02';
        record += '\x80' + std::string(16, static_cast<char>(i));
        record += '\x81' + std::string(9, static_cast<char>(i));
        packet += record;
    }
    return packet;
}

void FileQuery(benchmark::State& state)
{
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
        ::unsetenv(name);
    const std::string packet = queryPacket(static_cast<int>(state.range(0)));
    CommInitLibrary();
    void* manager = nullptr;
    void* channel = nullptr;
    CommCreateManager(COMM_SYSTEM_FILE_QUERY, &manager);
    CommSetUrl(manager, peer().url.c_str());
    CommCreateChannel(manager, &channel);
    for (auto _ : state) {
        void* request = nullptr;
        CommCreateRequest(channel, &request);
        CommAddData(request, nullptr, packet.data(), static_cast<uint32_t>(packet.size()));
        // Both results are needed: CommStart answers 0 even when the cloud sent an HTTP error, and
        // only the reason code shows it.
        if (CommStart(request, nullptr, nullptr) != 0 || CommGetReasonCode(request) != 0)
            state.SkipWithError("the exchange failed");
        CommReleaseRequest(request);
    }
    // An item is one exchange, whatever the number of files in it.
    state.SetItemsProcessed(state.iterations());
    CommReleaseManager(manager);
    CommReleaseLibrary();
}

size_t sink(char*, size_t size, size_t count, void*)
{
    return size * count;
}

void FileQueryBareCurl(benchmark::State& state)
{
    const std::string packet = queryPacket(static_cast<int>(state.range(0)));
    uint32_t size = 0;
    // The first call has no buffer and only stores the needed size; the second one writes the
    // body.
    createRuvelaBody(packet.data(), static_cast<uint32_t>(packet.size()), nullptr, &size);
    std::string body(size, '\0');
    createRuvelaBody(packet.data(), static_cast<uint32_t>(packet.size()), body.data(), &size);
    char* header = createRuvelaHeader(packet.data(), static_cast<uint32_t>(packet.size()));

    void* curl = ::dlopen("libcurl.so.4", RTLD_NOW);
    auto easyInit = reinterpret_cast<void* (*)()>(::dlsym(curl, "curl_easy_init"));
    auto setopt = reinterpret_cast<int (*)(void*, int, ...)>(::dlsym(curl, "curl_easy_setopt"));
    auto perform = reinterpret_cast<int (*)(void*)>(::dlsym(curl, "curl_easy_perform"));
    auto getinfo = reinterpret_cast<int (*)(void*, int, ...)>(::dlsym(curl, "curl_easy_getinfo"));
    auto cleanup = reinterpret_cast<void (*)(void*)>(::dlsym(curl, "curl_easy_cleanup"));
    auto append = reinterpret_cast<void* (*)(void*, const char*)>(::dlsym(curl, "curl_slist_append"));
    auto freeAll = reinterpret_cast<void (*)(void*)>(::dlsym(curl, "curl_slist_free_all"));
    void* easy = easyInit();
    void* headers = nullptr;
    for (const std::string& line : {std::string("Content-Type: application/octet-stream"),
                                    "Content-Length: " + std::to_string(body.size()), std::string("User-Agent: Tivor Security Fenni"),
                                    std::string("X-Vqns-Header: ") + header})
        headers = append(headers, line.c_str());
    // Set once, outside the timing. libcurl keeps pointers to the header list and the body instead
    // of copies, so both must live until the last transfer.
    setopt(easy, 10002, peer().url.c_str());
    setopt(easy, 10004, "");
    setopt(easy, 10023, headers);
    setopt(easy, 60, static_cast<long>(body.size()));
    setopt(easy, 10015, body.data());
    setopt(easy, 20011, &sink);
    for (auto _ : state) {
        long code = 0;
        if (perform(easy) != 0 || getinfo(easy, 0x200002, &code) != 0 || code != 200)
            state.SkipWithError("the POST failed");
    }
    state.SetItemsProcessed(state.iterations());
    // The handle still points to the header list, so it is cleaned up before the list is freed.
    cleanup(easy);
    freeAll(headers);
    Pfree(header);
    ::dlclose(curl);
}

} // namespace

// Real time counts, since most of an exchange is spent waiting for another process. With 300 files
// the count no longer fits in one byte.
BENCHMARK(FileQuery)->Name("CloudFileQuery/files")->Arg(1)->Arg(300)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FileQueryBareCurl)->Name("CloudFileQuery@bare_curl/files")->Arg(1)->Arg(300)->UseRealTime()->Unit(benchmark::kMillisecond);
