// Samples per second through the whole decision road, as the service will run it: add_task
// on the task manager of the sample's profile, its state machine, the technologies, the
// action decision manager over the shipped tree with its real actions, and the answer at an
// interception input. The four task managers run with the built-in pool configuration.
// Producers keep at most a fixed number of samples outstanding each; a refused sample is
// counted and not retried, and its producer waits for its next answer before it goes on.
//
// The reference, in the same run: the same samples answered straight from a WorkerPool of 15
// threads that only call allow, which is the queueing and the threads without the road.
//
// --tech fake (default) uses scripted technologies; --tech engine the real ones: the engine
// scan through the engine client pool against the engine daemon with the stand-in engine,
// started as root in a private mount namespace, and the verdict cache. Their samples name
// real files, clean and infected, one per sample, so that a miss stays a miss; the cache is
// emptied before each case and, for the hit case, filled by a pass that is not measured. The
// fake engine's delays have no meaning there, so those rows run once, as "file_clean_miss".
#include "BenchDaemon.h"
#include "EngineTechnologies.h"
#include "RecordingInput.h"
#include "RecordingNeighbours.h"
#include "TechOutcomes.h"
#include "Tivor/Base/SecretStore.h"
#include "Tivor/Storage/Storage.h"
#include "Tivor/XMLCatalog/XMLCatalogStorage.h"
#include "Tivor/BLLibrary/ConfigurationCache.h"
#include "Tivor/Decisions/ActionDecisionManager.h"
#include "Tivor/Decisions/Actions.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/QIVCache/QIVProxy.h"
#include "Tivor/Sample/Sample.h"
#include "Tivor/Decisions/TaskManager.h"
#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/TechEngine/EngineTechFactory.h"
#include "Tivor/TechEngine/TechEngine.h"
#include "Tivor/Intercept/WorkerPool.h"

#include "hx/test/BenchReport.h"
#include "hx/test/TestSupport.h"
#include "ProcessConfigurationCache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Tivor;
using Clock = std::chrono::steady_clock;

namespace {

struct Options {
    std::string tech = "fake";
    size_t samples = 20000;
    size_t outstanding = 200;
    std::vector<int> producers = {1, 4};
    std::string only;
    std::string jsonOut;
};

void usage(std::ostream& out)
{
    out << "Usage: decision_road_bench [options]\n"
           "  --tech fake|engine   technologies: scripted fakes (default) or the real ones over the\n"
           "                       engine daemon with the stand-in engine (needs root)\n"
           "  --samples N          samples per case and producer count (default 20000)\n"
           "  --outstanding N      samples each producer keeps unanswered at most (default 200)\n"
           "  --producers LIST     producer thread counts, comma separated (default 1,4)\n"
           "  --case TEXT          only the cases whose name contains TEXT\n"
           "  --benchmark_out=FILE also writes the figures as a benchmark JSON report\n"
           "  --help               this text\n"
           "Other --benchmark_* options are accepted and ignored.\n";
}

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument("missing value after " + arg);
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            usage(std::cout);
            std::exit(0);
        } else if (arg == "--tech") {
            options.tech = value();
        } else if (arg == "--samples") {
            options.samples = std::stoul(value());
        } else if (arg == "--outstanding") {
            options.outstanding = std::max<size_t>(1, std::stoul(value()));
        } else if (arg == "--producers") {
            options.producers.clear();
            std::stringstream list(value());
            for (std::string item; std::getline(list, item, ',');)
                options.producers.push_back(std::max(1, std::stoi(item)));
        } else if (arg == "--case") {
            options.only = value();
        } else if (arg.rfind("--benchmark_out=", 0) == 0) {
            options.jsonOut = arg.substr(std::string("--benchmark_out=").size());
        } else if (arg.rfind("--benchmark_", 0) == 0) {
            continue;
        } else {
            throw std::invalid_argument("unknown option " + arg);
        }
    }
    if (options.tech != "fake" && options.tech != "engine")
        throw std::invalid_argument("--tech takes fake or engine");
    return true;
}

// Technologies that follow one script per kind for every sample, without recording: the
// road's own cost is what is measured.
class ScriptedTechnologies : public ITechFactory {
public:
    Testing::TechOutcome cache = Testing::cacheMiss();
    Testing::TechOutcome engine = Testing::engineClean();
    Testing::TechOutcome url = Testing::urlAllow();

    Tech* createQIVTech(Sample* sample, QIVTechConfig*) override { return new ScriptedTech(engine, sample); }
    Tech* createURLTech(Sample* sample) override { return new ScriptedTech(url, sample); }
    CacheTech* createQIVCacheTech(Sample* sample) override { return new ScriptedTech(cache, sample); }

private:
    class ScriptedTech : public CacheTech {
    public:
        ScriptedTech(const Testing::TechOutcome& outcome, Sample* sample) : _outcome(outcome), _sample(sample) {}
        bool analyze() override
        {
            if (_outcome.delay.count() > 0)
                std::this_thread::sleep_for(_outcome.delay);
            for (const auto& [key, value] : _outcome.writes)
                _sample->set(key, value);
            return _outcome.analyzed;
        }
        void updateStatCounter() override {}
        bool isExpired() const override { return _outcome.expired; }
        bool isUnknown() const override { return _outcome.unknown; }

    private:
        const Testing::TechOutcome& _outcome;
        Sample* _sample;
    };
};

// Event ids carry their producer, so that each producer waits only for its own answers.
constexpr int ProducerStride = 1 << 24;

class PacedInput : public Testing::RecordingInput {
public:
    explicit PacedInput(size_t producers) : _answered(producers) {}

    void postResponse(int eventId, int verdict, unsigned value) override
    {
        RecordingInput::postResponse(eventId, verdict, value);
        counted(eventId);
    }
    void postResponse(int eventId, int verdict, const std::string& uri)
    {
        RecordingInput::postResponse(eventId, verdict, uri);
        counted(eventId);
    }
    // Blocks while the producer has at least limit samples unanswered.
    void pace(int producer, size_t posted, size_t limit)
    {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [&] { return posted - _answered[producer] < limit; });
    }
    // After a refusal: waits for the producer's next answer, as an input would whose sample
    // the task manager refused and answered itself; a short pause when it has none coming.
    void backOff(int producer, size_t posted)
    {
        std::unique_lock lock(_mutex);
        const size_t answered = _answered[producer];
        if (posted == answered) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            return;
        }
        _changed.wait(lock, [&] { return _answered[producer] > answered; });
    }
    bool waitAll(const std::vector<size_t>& accepted)
    {
        std::unique_lock lock(_mutex);
        return _changed.wait_for(lock, std::chrono::minutes(2), [&] {
            for (size_t producer = 0; producer < accepted.size(); ++producer)
                if (_answered[producer] < accepted[producer])
                    return false;
            return true;
        });
    }

private:
    void counted(int eventId)
    {
        {
            std::lock_guard lock(_mutex);
            ++_answered[eventId / ProducerStride];
        }
        _changed.notify_all();
    }

    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<size_t> _answered;
};

struct Case {
    std::string name;
    int profile;
    Testing::TechOutcome cache;
    Testing::TechOutcome engine;
    // With the engine's technologies: the folder of the files the samples name, and whether
    // the case needs a filled verdict cache.
    std::string files{};
    bool cached = false;
};

struct Figures {
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    size_t refused = 0;
    bool complete = true;
};

Sample* makeSample(const Case& road, int eventId, size_t index, Intercept::InterceptedActionInput* input)
{
    auto* sample = new Sample(eventId, input);
    sample->profile = road.profile;
    const std::string item = road.files.empty() ? "/bench/" + road.name + "/" + std::to_string(eventId)
                                                : road.files + "/" + std::to_string(index);
    if (road.profile == 0) {
        sample->set(Sample::TYPE, Sample::TypeUrl);
        sample->set(Sample::URL, "http://bench.test" + item);
    } else {
        sample->set(Sample::TYPE, road.profile == 1 ? Sample::TypeProcess : Sample::TypeFile);
        sample->set(Sample::FILENAME, item);
    }
    return sample;
}

double percentile(std::vector<double>& values, double fraction)
{
    if (values.empty())
        return 0;
    const size_t at = std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

// Posts the samples from the producers through post (true: accepted) and measures them.
Figures run(const Case& road, const Options& options, int producerCount,
            const std::function<bool(Sample*)>& post)
{
    PacedInput input(static_cast<size_t>(producerCount));
    const size_t perProducer = options.samples / static_cast<size_t>(producerCount);
    std::vector<std::vector<Clock::time_point>> postedAt(static_cast<size_t>(producerCount),
                                                         std::vector<Clock::time_point>(perProducer));
    std::vector<size_t> accepted(static_cast<size_t>(producerCount), 0);
    std::atomic<size_t> refused{0};
    const auto begin = Clock::now();
    std::vector<std::thread> producers;
    for (int producer = 0; producer < producerCount; ++producer) {
        producers.emplace_back([&, producer] {
            for (size_t n = 0; n < perProducer; ++n) {
                input.pace(producer, accepted[producer], options.outstanding);
                const int eventId = producer * ProducerStride + static_cast<int>(n);
                const size_t index = static_cast<size_t>(producer) * perProducer + n;
                Sample* sample = makeSample(road, eventId, index, &input);
                postedAt[producer][n] = Clock::now();
                if (post(sample)) {
                    ++accepted[producer];
                } else {
                    delete sample;
                    ++refused;
                    input.backOff(producer, accepted[producer]);
                }
            }
        });
    }
    for (auto& producer : producers)
        producer.join();
    Figures figures;
    figures.complete = input.waitAll(accepted);
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    std::vector<double> latencies;
    for (const auto& answer : input.answers()) {
        const auto& posted = postedAt[answer.eventId / ProducerStride][answer.eventId % ProducerStride];
        latencies.push_back(std::chrono::duration<double, std::micro>(answer.at - posted).count());
    }
    figures.perSecond = static_cast<double>(latencies.size()) / seconds;
    figures.p50 = percentile(latencies, 0.50);
    figures.p99 = percentile(latencies, 0.99);
    figures.refused = refused.load();
    return figures;
}

struct Row {
    std::string name;
    Figures figures;
};

// count files of 4 KiB, each opening with marker and its number so that no two are alike.
void writeFiles(const std::filesystem::path& folder, size_t count, const std::string& marker)
{
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < count; ++i) {
        std::string content(4096, 'c');
        const std::string head = marker + std::to_string(i) + " ";
        content.replace(0, head.size(), head);
        std::ofstream(folder / std::to_string(i), std::ios::binary) << content;
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        parse(argc, argv, options);
    } catch (const std::exception& error) {
        std::cerr << "decision_road_bench: " << error.what() << "\n";
        usage(std::cerr);
        return 1;
    }
    // First of all: a process can enter a mount namespace of its own only while it has one
    // thread.
    QivapiBench::BenchDaemon* daemon = nullptr;
    if (options.tech == "engine") {
        try {
            daemon = &QivapiBench::BenchDaemon::get(false);
        } catch (const std::exception& error) {
            std::cerr << "decision_road_bench: " << error.what() << "\n";
            return 2;
        }
    }

    hx::test::TempDir dir;
    hx::test::makeDataFolder(dir.path());
    ::setenv("APP_DATAPATH", dir.path().c_str(), 1);
    hx::test::makeCatalogDatabase(dir.path());
    Logger::instance().initWithLogFile(dir / "log/hx_service.log");

    // Made before the task managers and the decisions, so that it stops the cache and the pool
    // after them.
    std::optional<Testing::EngineTechnologies> engineTechnologies;
    ScriptedTechnologies technologies;
    const std::string cleanFiles = dir / "files/clean";
    const std::string infectedFiles = dir / "files/infected";
    std::optional<EngineTechFactory> engineFactory;
    if (daemon != nullptr) {
        std::filesystem::create_directories(dir / "qivapi");
        if (!engineTechnologies.emplace().start(daemon->ini())) {
            std::cerr << "decision_road_bench: engine not available\n";
            return 1;
        }
        writeFiles(cleanFiles, options.samples, "clean");
        writeFiles(infectedFiles, options.samples, "HX-TEST-MALWARE");
    }
    Testing::RecordingQuarantine quarantine;
    Testing::RecordingEngineUpload upload;
    ITechFactory& used = daemon == nullptr ? static_cast<ITechFactory&>(technologies)
                                           : engineFactory.emplace(Configuration::ConfigurationManager::instance(),
                                                                   Testing::EngineTechnologies::context());
    Storage storage{SecretStore::instance()};
    XMLCatalog::XMLCatalogStorage catalogs{storage};
    ActionDecisionManager decisions(catalogs,
                                    Tivor::BLLibrary::Testing::processConfigurationCache(),
                                    ActionNeighbours{Configuration::ConfigurationManager::instance(), &quarantine, &upload, dir / "tmp", &used});
    TechEngine engine(&decisions, Configuration::ConfigurationManager::instance(), used);
    // As the controller makes them.
    std::vector<std::unique_ptr<TaskManager>> managers;
    for (const int profile : {2, 1, 0, 5}) {
        managers.push_back(
            std::make_unique<TaskManager>(profile, &engine, Configuration::ConfigurationManager::instance()));
        if (!managers.back()->initialize()) {
            std::cerr << "decision_road_bench: task manager " << profile << " did not start\n";
            return 1;
        }
    }
    const auto managerOf = [&](int profile) -> TaskManager& {
        switch (profile) {
        case 2:
            return *managers[0];
        case 1:
            return *managers[1];
        default:
            return *managers[2];
        }
    };

    using std::chrono::microseconds;
    const auto delayed = [](microseconds delay) {
        Testing::TechOutcome outcome = Testing::engineClean();
        outcome.delay = delay;
        return outcome;
    };
    const std::vector<Case> cases = daemon == nullptr
        ? std::vector<Case>{
              {"file_clean_miss/engine_us:0", 2, Testing::cacheMiss(), delayed(microseconds(0))},
              {"file_clean_miss/engine_us:200", 2, Testing::cacheMiss(), delayed(microseconds(200))},
              {"file_clean_miss/engine_us:2000", 2, Testing::cacheMiss(), delayed(microseconds(2000))},
              {"file_clean_hit", 2, Testing::cacheHitClean(), Testing::engineClean()},
              {"file_infected", 2, Testing::cacheMiss(), Testing::engineInfected()},
              {"process_clean_miss", 1, Testing::cacheMiss(), Testing::engineClean()},
              {"url_allow", 0, Testing::cacheMiss(), Testing::engineClean()},
          }
        : std::vector<Case>{
              {"file_clean_miss", 2, {}, {}, cleanFiles},
              {"file_clean_hit", 2, {}, {}, cleanFiles, true},
              {"file_infected", 2, {}, {}, infectedFiles},
              {"process_clean_miss", 1, {}, {}, cleanFiles},
              {"url_allow", 0, {}, {}, ""},
          };

    std::printf("decision road (%s technologies), %zu samples per case, at most %zu outstanding per producer\n",
                options.tech.c_str(), options.samples, options.outstanding);
    std::printf("%-34s %9s %11s %9s %9s %8s | %11s %9s | %9s %9s\n", "case", "producers", "samples/s", "p50 us",
                "p99 us", "refused", "anchor/s", "anchor p50", "road/anch", "p50 r/a");
    std::vector<Row> rows;
    bool complete = true;
    for (const int producerCount : options.producers) {
        for (const Case& road : cases) {
            if (!options.only.empty() && road.name.find(options.only) == std::string::npos)
                continue;
            technologies.cache = road.cache;
            technologies.engine = road.engine;
            TaskManager& manager = managerOf(road.profile);
            const auto post = [&](Sample* sample) { return manager.add_task(sample); };
            if (daemon != nullptr) {
                Testing::EngineTechnologies::verdictCache().clearCache();
                if (road.cached)
                    run(road, options, producerCount, post);
            }
            const Figures measured = run(road, options, producerCount, post);
            Figures anchor;
            {
                WorkerPool pool(15);
                anchor = run(road, options, producerCount, [&](Sample* sample) {
                    pool.enqueue([sample] {
                        sample->allow(0);
                        delete sample;
                    });
                    return true;
                });
            }
            complete = complete && measured.complete && anchor.complete;
            std::printf("%-34s %9d %11.0f %9.0f %9.0f %8zu | %11.0f %9.0f | %9.3f %9.3f%s\n", road.name.c_str(),
                        producerCount, measured.perSecond, measured.p50, measured.p99, measured.refused,
                        anchor.perSecond, anchor.p50, measured.perSecond / anchor.perSecond,
                        anchor.p50 > 0 ? measured.p50 / anchor.p50 : 0.0,
                        measured.complete ? "" : "  (answers missing)");
            std::fflush(stdout);
            const std::string args = "/" + road.name + "/producers:" + std::to_string(producerCount);
            rows.push_back({"DecisionRoad" + args, measured});
            rows.push_back({"DecisionRoad@worker_pool" + args, anchor});
        }
    }
    for (auto& manager : managers)
        manager->deinitialize();
    if (!options.jsonOut.empty()) {
        std::vector<hx::test::BenchRow> report;
        for (const Row& row : rows)
            report.push_back({row.name, row.figures.p50, "us", row.figures.perSecond});
        hx::test::writeBenchReport(options.jsonOut, "decision_road_bench", report);
    }
    return complete ? 0 : 1;
}
