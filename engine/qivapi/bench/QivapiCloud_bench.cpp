// The engine library's cloud work, each beside its reference in the same run:
// - extended queries of 10,000 identifiers the service does not know (34 POSTs of at most
//   300) through libqivapi against the cloud peer, beside the same 34 POSTs made with bare
//   libcurl to the same peer answering the same bytes: the ratio is the library's own cost
//   (batching, the form, deciphering, unpacking, parsing);
// - the sample packet (report and file in a deflated ZIP) of a 1 MiB and a 32 MiB file,
//   beside `zip -9` of the same file.
// The library runs from an engine folder of copies over the analysis-system double, with the
// real communication library, crypto module, XML and archive modules.
#include "CloudAnswer.h"
#include "CloudPeer.h"
#include "HexBytes.h"
#include "LibraryFolder.h"
#include "LoadedQivapi.h"
#include "RunChild.h"
#include "qivapi.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace Tivor::QivapiTest;

// Used for the library's settings, the peer's route and the bare POSTs, which keeps both query
// benchmarks on the same endpoint.
constexpr char kIexmPath[] = "/RodeREVE/ServletIExt";
constexpr std::uint32_t kIdentifiers = 10000;

using CreatePacketFn = ZETRESULT (*)(void*, void*, const QIVAPI_DETECTION_INFO*, void**, std::uint32_t*);

// Shared setup of the benchmarks: a temporary folder, a running cloud peer with its canned answer,
// and the library loaded from its own folder with one instance. A step that fails leaves clid
// null, which the benchmarks that need the instance check before they start timing.
struct Engine {
    Engine()
    {
        // libcurl honours proxy variables, which could lead the requests away from the local peer.
        clearProxyEnvironment();
        dir = makeTempFolder("hx-qivapi-bench");
        const std::string lib = dir + "/lib";
        const std::string data = dir + "/data";
        ::mkdir(data.c_str(), 0700);
        // Started before the settings are written, because they contain the peer's address.
        peer = std::make_unique<engine_test::CloudPeer>();
        writeTestSecrets(data);
        writeFile(data + "/qivapi.ini", std::string("[QIVAPI]\n\tmuid=") + kTestMachineId
                                            + "\niexm_url=" + peer->url(kIexmPath) + "\n");
        // The scripted analysis system gives this content as the archive's member. It holds no
        // Malware element, so no name is ever learned and each round has to ask again.
        const std::string packed =
            "@zetas member state=0 path=answer.xml content=" + engine_test::hexOf("<IExtendedQuery/>") + "\n";
        answer = encipherAnswer(packed, dir);
        writeFile(dir + "/answer.bin", answer);
        // One route with one stored body: the library and bare libcurl receive the same bytes.
        peer->route(kIexmPath, {{"body_file", dir + "/answer.bin"}});
        ::setenv("APP_DATAPATH", data.c_str(), 1);
        ::unsetenv("HX_ZETAS_RECORD");
        LibraryFiles files;
        files.communication = true;
        if (!assembleEngineFolder(lib, files))
            return;
        library = ::dlopen((lib + "/libqivapi.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        // RTLD_NOLOAD only yields a handle to an allocator that is already in the process, so this
        // must follow the load of libqivapi.so. It gives the copy the library itself uses, the one
        // whose Pfree must take back its packets.
        allocator = ::dlopen((lib + "/libZetalloc.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (library == nullptr || allocator == nullptr)
            return;
        auto init = fn<decltype(&Qivapi_InitializeAntiMalwareSystem)>("Qivapi_InitializeAntiMalwareSystem");
        if (init(dir.c_str(), QIVAPI_ANTIMALWARE_FUNCTIONALITY, &clid) != ZET_OK)
            clid = nullptr;
    }
    ~Engine()
    {
        // The instance goes first, while the peer still answers and its folder still exists; the
        // peer goes before the folder that holds its answer file.
        if (clid != nullptr)
            fn<decltype(&Qivapi_FreeAntiMalwareSystem)>("Qivapi_FreeAntiMalwareSystem")(clid);
        peer.reset();
        removeTree(dir);
    }
    template <typename F>
    F fn(const char* name) const
    {
        // The cast is unchecked: F must be the exact type of the named export, which is why
        // callers mostly take it from the declaration with decltype.
        return reinterpret_cast<F>(::dlsym(library, name));
    }

    std::string dir;
    std::string answer;
    std::unique_ptr<engine_test::CloudPeer> peer;
    // Never closed, so function pointers taken from it stay usable until the process ends.
    void* library = nullptr;
    void* allocator = nullptr;
    QIVAPI_CLID clid = nullptr;
};

Engine& engine()
{
    // Built by the first benchmark that asks for it, ahead of its timed loop, and destroyed at
    // process exit.
    static Engine instance;
    return instance;
}

void ExtendedQuery(benchmark::State& state)
{
    Engine& e = engine();
    if (e.clid == nullptr) {
        state.SkipWithError("no engine instance");
        return;
    }
    auto query = e.fn<decltype(&Qivapi_GetConfigClid)>("Qivapi_GetConfigClid");
    std::vector<QIVAPI_IEXM> entries(kIdentifiers);
    for (auto _ : state) {
        // The service names none of them, so every round asks for all of them again.
        for (std::uint32_t i = 0; i < kIdentifiers; ++i)
            entries[i].DetectionId = 100000 + i;
        // Count and array only; the entries stay owned by this function and are reused from round
        // to round.
        QIVAPI_CLID_INFO_IEXM info{kIdentifiers, entries.data()};
        if (query(e.clid, QIVAPI_CLID_INFO_IEXM_KIND, &info) != ZET_OK)
            state.SkipWithError("the extended query failed");
    }
    // Counts identifiers rather than queries, as the bare libcurl run does, so the two rates can
    // be divided directly.
    state.SetItemsProcessed(state.iterations() * kIdentifiers);
}

// Builds the multipart body for count consecutive identifiers starting at first. The boundary
// AaB03x must be the one in the Content-Type header below, or the peer could not split the form.
std::string envelopeOf(std::uint32_t first, std::uint32_t count)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><IExtendedQuery>";
    for (std::uint32_t id = first; id < first + count; ++id)
        xml += "<Malware><IDDetection>" + std::to_string(id) + "</IDDetection><QUERYINFO>2</QUERYINFO></Malware>";
    xml += "</IExtendedQuery>";
    return "--AaB03x\r\nContent-disposition: form-data; name=\"solicitudXML\"\r\n\r\n" + xml + "\r\n--AaB03x--\r\n";
}

std::size_t sink(char*, std::size_t size, std::size_t count, void*)
{
    // Claiming every byte discards the answer; a smaller number would make libcurl abort the
    // transfer.
    return size * count;
}

void ExtendedQueryBareCurl(benchmark::State& state)
{
    Engine& e = engine();
    std::vector<std::string> bodies;
    // The last batch is shorter: first runs 0, 300, up to 9900, where min(300, 10000 - 9900)
    // leaves 100, giving 34 bodies. They are prepared here so that building the XML is not timed.
    for (std::uint32_t first = 0; first < kIdentifiers; first += 300)
        bodies.push_back(envelopeOf(100000 + first, std::min<std::uint32_t>(300, kIdentifiers - first)));
    void* curl = ::dlopen("libcurl.so.4", RTLD_NOW);
    auto easyInit = reinterpret_cast<void* (*)()>(::dlsym(curl, "curl_easy_init"));
    auto setopt = reinterpret_cast<int (*)(void*, int, ...)>(::dlsym(curl, "curl_easy_setopt"));
    auto perform = reinterpret_cast<int (*)(void*)>(::dlsym(curl, "curl_easy_perform"));
    auto cleanup = reinterpret_cast<void (*)(void*)>(::dlsym(curl, "curl_easy_cleanup"));
    auto append = reinterpret_cast<void* (*)(void*, const char*)>(::dlsym(curl, "curl_slist_append"));
    auto freeAll = reinterpret_cast<void (*)(void*)>(::dlsym(curl, "curl_slist_free_all"));
    const std::string url = e.peer->url(kIexmPath);
    for (auto _ : state) {
        for (const std::string& body : bodies) {
            // An easy handle keeps its own connection cache, so a fresh handle per body means a
            // fresh connection per POST.
            void* easy = easyInit();
            void* headers = nullptr;
            // The empty "Expect:" removes the header libcurl may add to larger POSTs, and with it
            // the wait for a 100 response.
            for (const std::string& line :
                 {"Content-Length: " + std::to_string(body.size()), std::string("User-Agent: Tivor Qivapi"),
                  std::string("Content-Type: multipart/form-data; boundary=AaB03x"), std::string("Accept: */*"),
                  std::string("Expect:")})
                headers = append(headers, line.c_str());
            setopt(easy, 10002, url.c_str());
            setopt(easy, 10023, headers);
            // curl_easy_setopt is variadic and reads numeric options as long, so the cast is
            // required.
            setopt(easy, 60, static_cast<long>(body.size()));
            setopt(easy, 10015, body.data());
            setopt(easy, 20011, &sink);
            // Non-zero means that the transfer failed; an HTTP error status alone does not show up
            // here.
            if (perform(easy) != 0)
                state.SkipWithError("the POST failed");
            // The handle refers to the header list, so it is cleaned up before the list is freed.
            cleanup(easy);
            freeAll(headers);
        }
    }
    state.SetItemsProcessed(state.iterations() * kIdentifiers);
    ::dlclose(curl);
}

// Half random bytes, half text: neither all stored nor all squeezed.
std::string sampleFile(const std::string& dir, std::size_t mebibytes)
{
    // The size determines both the name and the random seed, so the packet and the zip benchmark
    // compress identical bytes.
    const std::string path = dir + "/sample-" + std::to_string(mebibytes) + ".bin";
    std::string content(mebibytes << 20, '\0');
    std::mt19937 random(static_cast<unsigned>(mebibytes));
    // Blocks of 4096 bytes alternate: offsets 0 to 4095 are random, 4096 to 8191 cycle through the
    // 23 letters from a to w, and so on.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = (i / 4096) % 2 == 0 ? static_cast<char>(random()) : static_cast<char>('a' + i % 23);
    writeFile(path, content);
    return path;
}

void PacketBuild(benchmark::State& state)
{
    Engine& e = engine();
    if (e.clid == nullptr) {
        state.SkipWithError("no engine instance");
        return;
    }
    const std::string path = sampleFile(e.dir, static_cast<std::size_t>(state.range(0)));
    INFO_ITEM item = fileItem(path);
    QIVAPI_ITEM opened = nullptr;
    // The result is not looked at here; a failed open is noticed in the loop by opened still being
    // null.
    e.fn<decltype(&Qivapi_OpenItem)>("Qivapi_OpenItem")(e.clid, &item, &opened);
    auto create = e.fn<CreatePacketFn>("QIVAPI_INT_CreateSendPacket");
    auto release = reinterpret_cast<void (*)(void*)>(::dlsym(e.allocator, "Pfree"));
    QIVAPI_DETECTION_INFO info{};
    info.origin = 30;
    info.engine = 1;
    std::strcpy(info.engine_version, "1.0");
    std::strcpy(info.resident_type, "SCANNER");
    for (auto _ : state) {
        void* packet = nullptr;
        std::uint32_t length = 0;
        if (opened == nullptr || create(e.clid, opened, &info, &packet, &length) != ZET_OK)
            state.SkipWithError("the packet was not built");
        release(packet);
    }
    // Measures the input, not the packet: an argument of 32 counts 32 << 20 = 33554432 bytes per
    // round, the same as in the zip run.
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
    e.fn<decltype(&Qivapi_CloseItem)>("Qivapi_CloseItem")(e.clid, &opened);
}

void PacketBuildZip9(benchmark::State& state)
{
    Engine& e = engine();
    // Only the folder of the shared setup is needed here, so there is no check for an instance.
    const std::string path = sampleFile(e.dir, static_cast<std::size_t>(state.range(0)));
    const std::string zip = e.dir + "/reference.zip";
    for (auto _ : state) {
        ::unlink(zip.c_str());
        // The old archive is removed first because zip would otherwise update it instead of
        // starting anew. The time includes starting the process.
        if (engine_test::runChild({"/usr/bin/zip", "-9", "-q", "-j", zip, path}).status != 0)
            state.SkipWithError("zip failed");
    }
    state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
}

} // namespace

// Wall-clock time, because the peer's share of each query is spent waiting and would be missing
// from this thread's CPU time.
BENCHMARK(ExtendedQuery)->Name("IexmQuery/unknown_ids:10000")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ExtendedQueryBareCurl)->Name("IexmQuery@bare_curl/unknown_ids:10000")->UseRealTime()->Unit(benchmark::kMillisecond);
// Each Arg is a file size in MiB and arrives as state.range(0); the reference below must keep the
// same values to stay comparable.
BENCHMARK(PacketBuild)->Name("SamplePacket/MiB")->Arg(1)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PacketBuildZip9)->Name("SamplePacket@zip_9/MiB")->Arg(1)->Arg(32)->UseRealTime()->Unit(benchmark::kMillisecond);
