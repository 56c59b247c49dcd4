// libZetsys benchmarks: value-object store and read pairs against an unordered_map of byte
// vectors, and analyses through the kit's analysis plug-in by way of the layer against a direct
// call of the plug-in's Analyze slot (the layer's dispatch cost).
#include "KitHarness.h"
#include "RunChild.h"
#include "ZetsysTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <unordered_map>

using namespace zetsys_test;

namespace {

// One object serves the whole run. Once the keys have wrapped round, a store replaces an earlier
// value under that key instead of filling an empty slot.
void ValuePair(benchmark::State& state)
{
    const auto size = static_cast<uint32_t>(state.range(0));
    ZETFWDAT_OBJECT* object = nullptr;
    ZETFWDAT_CreateObject(65536, 1, 1, &object);
    std::vector<uint8_t> value(size, 0x5A);
    std::vector<uint8_t> back(size);
    // Keys 0x100 and up: the first segment holds the object's own keys.
    uint32_t key = 0;
    for (auto _ : state) {
        // Adding 97 on top of the 0x100 offset makes the real stride 353, so the keys run 353,
        // 706, 1059 and so on. 353 shares no factor with 0xFF00, so 65280 different keys come up
        // before one repeats, and the highest, 0xFFFF, stays below the capacity of 65536.
        key = 0x100 + (key + 97) % 0xFF00;
        ZETFWDAT_SetValue(object, key, value.data(), size, nullptr, 0);
        // The size goes in by address, so it is set afresh in each pass and carries nothing over
        // from the previous call.
        uint32_t room = size;
        benchmark::DoNotOptimize(ZETFWDAT_GetValue(object, key, back.data(), &room));
    }
    state.SetItemsProcessed(state.iterations());
    ZETFWDAT_DestroyObject(object);
}
BENCHMARK(ValuePair)->Name("ValuePair")->Arg(4)->Arg(64);

void ValuePairMap(benchmark::State& state)
{
    const auto size = static_cast<uint32_t>(state.range(0));
    std::unordered_map<uint32_t, std::vector<uint8_t>> map;
    std::vector<uint8_t> value(size, 0x5A);
    std::vector<uint8_t> back(size);
    uint32_t key = 0;
    for (auto _ : state) {
        key = 0x100 + (key + 97) % 0xFF00;
        map[key] = value;
        // The second lookup is deliberate work: a pass then costs one store and one separate read
        // by key, as in ValuePair. It cannot miss, because the line above has just put the key in.
        const auto& stored = map.find(key)->second;
        std::copy(stored.begin(), stored.end(), back.begin());
        benchmark::DoNotOptimize(back.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ValuePairMap)->Name("ValuePair@unordered_map")->Arg(4)->Arg(64);

void noEntry(ZETFWDAT_OBJECT*, void*) { }

using AnalyzeSlot = ZETRESULT (*)(uint32_t, ZETFWDAT_OBJECT*, uint32_t, uint32_t, uint32_t, uint32_t);

// One kit client with a set of the given number of patterns and a clean 4 KiB memory element.
struct AnalysisBench {
    explicit AnalysisBench(int patterns)
    {
        std::string list;
        for (int i = 0; i < patterns; ++i) {
            char line[96];
            // For i = 300 the row starts "301 1 1 1 300" and its last byte is 31, since 300 % 251
            // is 49. That byte repeats after 251 rows, so a larger set holds equal byte strings
            // under different leading numbers.
            std::snprintf(line, sizeof line, "%d 1 1 1 %d 5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a%02x\n", i + 1, i % 4000,
                i % 251);
            list += line;
        }
        const std::string listFile = dir.write("list", list);
        setFile = dir.path + "/set.sig";
        engine_test::runChild({HX_BINARY_DIR "/tools/hx_enginepack", "sigset", listFile, setFile});
        std::ifstream in(setFile, std::ios::binary | std::ios::ate);
        // The stream was opened at its end, so tellg gives the file's length. The entry borrows
        // the characters of setFile, and the set points at the entry; a copied bench would still
        // point into the first one, hence the deleted copy operations.
        entry = {7, setFile.c_str(), static_cast<uint32_t>(in.tellg())};
        set = {0, 1, &entry};
        ANALYZER_Update(kit.analyzer, 0x10000031, &set, 4, 0);
        buffer.address = bytes.data();
        buffer.length = static_cast<uint32_t>(bytes.size());
        open.record = &buffer;
        element = std::make_unique<OpenedElement>(kit.access, 0x1000000A, nullptr, &open);
        ANALYZER_AnalysisConfigCreate(kit.analyzer, element->element, &config);
        // The direct call needs what the layer otherwise looks up: the plug-in's function table,
        // whose slot 0 is cast to the analysis signature, and the plug-in's own instance word from
        // the client's table.
        void* module = kit.generation().module("HXSCAN.DLL");
        auto getPointers = reinterpret_cast<ZETRESULT (*)(uint32_t, uint32_t, SYS_PLUGIN_FUNCTION const**)>(
            kit.generation().procedure(module, "PLGLOADER_GetPointers"));
        SYS_PLUGIN_FUNCTION const* table = nullptr;
        getPointers(0x00080001, 1, &table);
        analyze = reinterpret_cast<AnalyzeSlot>(table[0]);
        instance = kit.analyzer->platforms->table->instances[1];
    }
    ~AnalysisBench()
    {
        // The order is the reverse of the set-up: the configuration was made for the element, and
        // both were made after the set was loaded.
        ANALYZER_AnalysisConfigFree(kit.analyzer, config);
        element.reset();
        ANALYZER_FreeFunctionality(kit.analyzer, 0x10000031, nullptr, 0, 0);
    }
    AnalysisBench(const AnalysisBench&) = delete;
    AnalysisBench& operator=(const AnalysisBench&) = delete;

    TempDir dir;
    KitClient kit;
    std::string setFile;
    SIGFILE_ENTRY entry {};
    SIGFILE_SET set {};
    std::string bytes = std::string(4096, 'c');
    BufferRecord buffer;
    OpenParameters open;
    std::unique_ptr<OpenedElement> element;
    ZETFWDAT_OBJECT* config = nullptr;
    AnalyzeSlot analyze = nullptr;
    uint32_t instance = 0;
    uint32_t state = 0;
    const uint32_t entryWord = KitClient::word(reinterpret_cast<void*>(&noEntry));
};

void KitAnalyze(benchmark::State& state)
{
    AnalysisBench bench(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ANALYZER_Analyze(bench.kit.analyzer, bench.element->element,
            KitClient::word(bench.config), bench.entryWord, 0, KitClient::word(&bench.state)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(KitAnalyze)->Name("KitAnalyze")->ArgName("patterns")->Arg(1)->Arg(1000)->Arg(100000);

// The cost of a set's size as one pair of rows: the large set beside a set of one pattern.
void KitAnalyzeOnePattern(benchmark::State& state)
{
    // The row's argument is not read here. It is registered as 100000 so that this row carries the
    // same label as the large set it is compared with.
    AnalysisBench bench(1);
    for (auto _ : state)
        benchmark::DoNotOptimize(ANALYZER_Analyze(bench.kit.analyzer, bench.element->element,
            KitClient::word(bench.config), bench.entryWord, 0, KitClient::word(&bench.state)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(KitAnalyze)->Name("KitAnalyzeSet")->ArgName("patterns")->Arg(100000);
BENCHMARK(KitAnalyzeOnePattern)->Name("KitAnalyzeSet@one_pattern")->ArgName("patterns")->Arg(100000);

void KitAnalyzeDirect(benchmark::State& state)
{
    AnalysisBench bench(static_cast<int>(state.range(0)));
    // Apart from the leading instance, the arguments equal those of KitAnalyze, so the time
    // between the two rows is the layer's own lookup and forwarding.
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.analyze(bench.instance, bench.element->element, KitClient::word(bench.config),
            bench.entryWord, 0, KitClient::word(&bench.state)));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(KitAnalyzeDirect)->Name("KitAnalyze@direct_slot")->ArgName("patterns")->Arg(1)->Arg(1000);

} // namespace
