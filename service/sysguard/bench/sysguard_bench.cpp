// isProtected over each built-in list, for a path that matches nothing and for one that
// matches only the last entry, beside the same number of bare memcmp calls over the same
// entries: what the walk adds to the comparisons it cannot avoid.
#include "SysComponentGuardPeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

using Tivor::SysComponentGuard;
using namespace Tivor::SysComponentGuardTesting;

struct Setup {
    std::unique_ptr<SysComponentGuard> guard;
    std::string miss;
    std::string hitLast;
    std::string problem;
};

// The family's list, a path longer than every entry that none covers, and the last entry
// grown to that length, which no earlier entry covers: so the reference's memcmp calls read
// within the path and both walk the whole list.
Setup setup(int family)
{
    Setup s;
    s.guard = guardFor(family);
    const auto& entries = s.guard->entries();
    size_t longest = 0;
    for (const std::string& entry : entries)
        longest = std::max(longest, entry.size());
    s.miss = "/home/user/Downloads/" + std::string(longest, 'x');
    s.hitLast = entries.back() + std::string(longest, 'x');
    for (size_t i = 0; i + 1 < entries.size(); ++i) {
        if (s.hitLast.compare(0, entries[i].size(), entries[i]) == 0)
            s.problem = "an earlier entry covers the last one";
    }
    if (s.guard->isProtected(s.miss) || !s.guard->isProtected(s.hitLast))
        s.problem = "unexpected answer";
    return s;
}

// isProtected, or with bare the same entries compared by memcmp alone.
void Walk(benchmark::State& state, int family, bool hit, bool bare)
{
    const Setup s = setup(family);
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    const std::string& path = hit ? s.hitLast : s.miss;
    if (bare) {
        const auto& entries = s.guard->entries();
        for (auto _ : state) {
            for (const std::string& entry : entries)
                benchmark::DoNotOptimize(std::memcmp(path.data(), entry.data(), entry.size()));
        }
    } else {
        for (auto _ : state)
            benchmark::DoNotOptimize(s.guard->isProtected(path));
    }
}

BENCHMARK_CAPTURE(Walk, macos_miss, MacOS, false, false)->Name("IsProtected/macos/miss");
BENCHMARK_CAPTURE(Walk, macos_miss_bare, MacOS, false, true)->Name("IsProtected@memcmp/macos/miss");
BENCHMARK_CAPTURE(Walk, macos_hit_last, MacOS, true, false)->Name("IsProtected/macos/hit_last");
BENCHMARK_CAPTURE(Walk, macos_hit_last_bare, MacOS, true, true)->Name("IsProtected@memcmp/macos/hit_last");
BENCHMARK_CAPTURE(Walk, ubuntu_miss, Ubuntu, false, false)->Name("IsProtected/ubuntu/miss");
BENCHMARK_CAPTURE(Walk, ubuntu_miss_bare, Ubuntu, false, true)->Name("IsProtected@memcmp/ubuntu/miss");
BENCHMARK_CAPTURE(Walk, ubuntu_hit_last, Ubuntu, true, false)->Name("IsProtected/ubuntu/hit_last");
BENCHMARK_CAPTURE(Walk, ubuntu_hit_last_bare, Ubuntu, true, true)->Name("IsProtected@memcmp/ubuntu/hit_last");
BENCHMARK_CAPTURE(Walk, fedora_miss, Fedora, false, false)->Name("IsProtected/fedora/miss");
BENCHMARK_CAPTURE(Walk, fedora_miss_bare, Fedora, false, true)->Name("IsProtected@memcmp/fedora/miss");
BENCHMARK_CAPTURE(Walk, fedora_hit_last, Fedora, true, false)->Name("IsProtected/fedora/hit_last");
BENCHMARK_CAPTURE(Walk, fedora_hit_last_bare, Fedora, true, true)->Name("IsProtected@memcmp/fedora/hit_last");

} // namespace
