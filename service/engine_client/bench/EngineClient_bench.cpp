// The engine client against a real engine daemon with the stand-in engine, each
// row beside the same work done with bare protocol messages on a socket of the
// same daemon: the ratio is what the library and the pool add.
//   QivapiIsValidClid: one validity round trip on an instance.
//   PoolScan4KiB/threads:N: borrow, open, analyse and close a clean 4 KiB file, give back.
//   PoolInitialize: the 30 built-in instances created and configured.
// Runs as root (the daemon's run folder gets a private tmpfs).
#include "BenchDaemon.h"
#include "QivapiWire.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/QIVAPI/QIVPool.h"
#include "Tivor/Base/SecretStore.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using namespace Tivor;
using namespace Tivor::QivapiWire;
using Tivor::QivapiBench::BenchDaemon;
// Every raw row goes through this one call: socket, message type, instance id and payload go in,
// the reply's header and payload come out, and false means the exchange failed.
constexpr auto exchange = &Tivor::QivapiBench::request;

// The daemon, the library pointed at it, a clean sample and a data folder.
struct Setting {
    // Each row calls this before its first engine call, so the folders, the sample and the
    // library's daemon address are in place by then.
    static Setting& get()
    {
        static Setting setting;
        return setting;
    }

    // Declared first because data and sample are built from its folder, and members are
    // initialised in declaration order.
    BenchDaemon& daemon = BenchDaemon::get(false);
    std::string data = daemon.folder() + "/data/";
    std::string sample = daemon.folder() + "/clean.bin";

private:
    Setting()
    {
        for (const char* sub : {"qivapi", "log", "etc"})
            std::filesystem::create_directories(data + sub);
        std::ofstream(sample, std::ios::binary) << std::string(4096, 'c');
        QivapiClient_SetDaemonConfig(daemon.ini().c_str());
    }
};

// A pool of its own over a configuration of its own.
struct PoolSetting {
    // The members are built in declaration order: the configuration from the secrets, the
    // diagnostics from the configuration, the pool from both. They are destroyed the other way
    // round, so the pool goes first.
    explicit PoolSetting(const std::string& data)
        : secrets(data + "etc/hx_secrets.json")
        , configuration(secrets)
        , diagnostics(configuration, Tivor::Logger::instance())
        , pool(configuration, diagnostics, Logger::instance(), data + "qivapi/", data + "log/")
    {
    }
    SecretStore secrets;
    Configuration::ConfigurationManager configuration{SecretStore::instance()};
    AutoDiagnostics diagnostics;
    QIVAPI::QIVPool pool;
};

// ---- Bare protocol ------------------------------------------------------------------

// A bare connection with one instance on it.
struct RawInstance {
    // Connects and creates one engine instance for the given folder. The instance id comes back in
    // the reply's header, not in its payload, and every later message on this connection carries
    // it.
    explicit RawInstance(const std::string& folder)
        : fd(BenchDaemon::get(false).connect())
    {
        std::vector<std::uint8_t> p(Init::kLength, 0);
        putText(p.data() + Init::kPath, Init::kPathSize, folder);
        putU32(p.data() + Init::kFlags, 1);
        MsgHeader reply;
        std::vector<std::uint8_t> rp;
        if (fd < 0 || !exchange(fd, QIVAPI_INITIALIZE_ANTI_MALWARE_SYSTEM, Id16{}, p, reply, rp))
            throw std::runtime_error("no raw instance");
        clid = reply.clid;
    }
    // No message frees the instance; closing the connection is all the teardown there is. Copying
    // is deleted because two owners would close the same descriptor.
    ~RawInstance() { ::close(fd); }
    RawInstance(const RawInstance&) = delete;
    RawInstance& operator=(const RawInstance&) = delete;

    // Sends one option as a single round trip. The payload starts zeroed, so fields not set here
    // go out as 0.
    bool option(std::uint32_t option, std::uint32_t value)
    {
        std::vector<std::uint8_t> p(SetConfigAnalysis::kLength, 0);
        putU32(p.data() + SetConfigAnalysis::kFunctionality, 1);
        putU32(p.data() + SetConfigAnalysis::kOption, option);
        putU32(p.data() + SetConfigAnalysis::kValue, value);
        MsgHeader reply;
        std::vector<std::uint8_t> rp;
        return exchange(fd, QIVAPI_SET_CONFIG_ANALYSIS, clid, p, reply, rp);
    }

    // Open, analyse (answering the pre-scan callback) and close one file.
    bool scan(const std::string& path)
    {
        std::vector<std::uint8_t> p(OpenItem::kLength, 0);
        putU32(p.data() + OpenItem::kType, kItemFile);
        putU32(p.data() + OpenItem::kFileCbSize, OpenItem::kFileCbSizeValue);
        putText(p.data() + OpenItem::kFilePath, OpenItem::kFilePathSize, path);
        putText(p.data() + OpenItem::kFileMode, OpenItem::kFileModeSize, "rb");
        MsgHeader reply;
        std::vector<std::uint8_t> rp;
        if (!exchange(fd, QIVAPI_OPEN_ITEM, clid, p, reply, rp) || rp.size() != OpenItem::kReplyLength)
            return false;
        // The open reply carries four bytes ahead of the item. The length check above makes
        // skipping them valid, and the remaining bytes are sent back unchanged to analyse and to
        // close.
        const std::vector<std::uint8_t> item(rp.begin() + 4, rp.end());
        if (!exchange(fd, QIVAPI_ANTI_MALWARE_ANALYSIS, clid, item, reply, rp))
            return false;
        // The analysis request may be answered by callbacks before its final reply. Each one is
        // answered with zeros, the counterpart of cleanCallback returning 0, and that exchange
        // brings the next message; the first reply of another type ends the loop.
        while (reply.type == QIVAPI_CALLBACK_PRE_SCANNING || reply.type == QIVAPI_CALLBACK_RESULT) {
            if (!exchange(fd, QIVAPI_CALLBACK_RESULT_ANSWER, clid, std::vector<std::uint8_t>(kAnswerLength, 0), reply, rp))
                return false;
        }
        return exchange(fd, QIVAPI_CLOSE_ITEM, clid, item, reply, rp);
    }

    int fd;
    Id16 clid{};
};

// ---- Rows -------------------------------------------------------------------------------

void IsValidClidLibrary(benchmark::State& state)
{
    Setting& s = Setting::get();
    QIVAPI_CLID clid = nullptr;
    // The instance is created before the timed loop and freed after it, so the row measures the
    // validity call alone.
    if (Qivapi_InitializeAntiMalwareSystem(s.data.c_str(), 1, &clid) != 0) {
        state.SkipWithError("no instance");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Qivapi_IsValidClid(clid));
    Qivapi_FreeAntiMalwareSystem(clid);
    state.SetItemsProcessed(state.iterations());
}

void IsValidClidRaw(benchmark::State& state)
{
    // The connection and instance are set up outside the loop, and the reply buffers are reused
    // between iterations, which leaves one round trip per iteration.
    RawInstance raw(Setting::get().data);
    MsgHeader reply;
    std::vector<std::uint8_t> rp;
    for (auto _ : state)
        benchmark::DoNotOptimize(exchange(raw.fd, QIVAPI_IS_VALID_CLID, raw.clid, {}, reply, rp));
    state.SetItemsProcessed(state.iterations());
}

std::uint32_t cleanCallback(QIVAPI_CLID, QIVAPI_ITEM, std::uint32_t, void*, void*)
{
    return 0;
}

// Shared by all threads of PoolScan and kept between its runs. The benchmark library calls the
// function again for each trial and thread count, and the null check there keeps the pool from
// being rebuilt.
std::unique_ptr<PoolSetting> g_pool;

void PoolScan(benchmark::State& state)
{
    Setting& s = Setting::get();
    if (state.thread_index() == 0 && !g_pool) {
        g_pool = std::make_unique<PoolSetting>(s.data);
        g_pool->pool.initialize();
    }
    // Threads start together: the others wait for the first to build the pool.
    while (!g_pool || !g_pool->pool.isInitialized())
        std::this_thread::yield();
    INFO_ITEM info{};
    info.Type = QIVAPI_ITEM_FILE;
    info.ItemData.InfoFile.cbSize = sizeof(INFO_FILE);
    // The structure is zeroed above and at most size - 1 bytes are copied, so the path stays
    // terminated.
    std::strncpy(info.ItemData.InfoFile.Path, s.sample.c_str(), sizeof info.ItemData.InfoFile.Path - 1);
    std::strcpy(info.ItemData.InfoFile.Mode, "rb");
    for (auto _ : state) {
        // The object is borrowed and given back inside the timed loop, so waiting for a free
        // instance counts too. Release names the same type as acquire.
        QIVAPI::QivapiObject* object = g_pool->pool.acquireQIV(QIVAPI::QIVTYPE_ON_DEMAND);
        QIVAPI_ITEM item = nullptr;
        Qivapi_OpenItem(object->clid, &info, &item);
        Qivapi_AntiMalwareAnalysis(object->clid, item, cleanCallback, nullptr);
        Qivapi_CloseItem(object->clid, &item);
        g_pool->pool.releaseQIV(object, QIVAPI::QIVTYPE_ON_DEMAND);
    }
    // Each thread reports its own iterations and the library adds them up, so with 8 threads the
    // rate is that of all of them together.
    state.SetItemsProcessed(state.iterations());
}

void PoolScanRaw(benchmark::State& state)
{
    Setting& s = Setting::get();
    // Each thread has a connection and an instance to itself, so nothing is borrowed or shared on
    // the client side here.
    RawInstance raw(s.data);
    for (auto _ : state)
        benchmark::DoNotOptimize(raw.scan(s.sample));
    state.SetItemsProcessed(state.iterations());
}

void PoolInitialize(benchmark::State& state)
{
    Setting& s = Setting::get();
    for (auto _ : state) {
        // Lives for one iteration only: building the configuration and the diagnostics, and
        // destroying them with the pool, are part of the measured time.
        PoolSetting setting(s.data);
        if (!setting.pool.initialize())
            state.SkipWithError("initialize failed");
        setting.pool.deinitialize(true);
    }
    state.SetItemsProcessed(state.iterations());
}

// The same 30 instances with their nine options, in bare messages.
void PoolInitializeRaw(benchmark::State& state)
{
    Setting& s = Setting::get();
    // Pairs of option and value, sent in this order; {5, 30} sets option 5 to 30. With 30
    // instances that makes 30 initialise and 270 option messages, 300 round trips per iteration.
    const std::uint32_t options[][2] = {{10, 1}, {1, 0}, {8, 0}, {5, 30}, {4, 0}, {2, 1}, {13, 1}, {11, 1}, {12, 0}};
    for (auto _ : state) {
        // Holds all 30 connections open at once, as a pool would; they close when the vector
        // leaves scope at the end of the iteration.
        std::vector<std::unique_ptr<RawInstance>> instances;
        for (int i = 0; i < 30; ++i) {
            instances.push_back(std::make_unique<RawInstance>(s.data + "qivapi/"));
            for (const auto& o : options)
                instances.back()->option(o[0], o[1]);
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(IsValidClidLibrary)->Name("QivapiIsValidClid");
BENCHMARK(IsValidClidRaw)->Name("QivapiIsValidClid@raw_type29");
// Real time, because the analysis runs in the daemon's process and its work would not show in this
// process's CPU time.
BENCHMARK(PoolScan)->Name("PoolScan4KiB")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(PoolScanRaw)->Name("PoolScan4KiB@raw_protocol")->Threads(1)->Threads(8)->UseRealTime();
// A fixed count keeps the library from repeating so slow a row until its time target is met; both
// initialise rows use the same 5.
BENCHMARK(PoolInitialize)->Name("PoolInitialize")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PoolInitializeRaw)->Name("PoolInitialize@raw_protocol")->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

