// The mutation driver: damaged copies of small archives and GZIP buffers fed to every
// reading entry point, a fixed number of runs from a fixed seed. Under the sanitizer
// build any read or write outside a buffer stops the run; the input that did it is
// written out first, to be kept in testing/regressions/ and replayed by the unit tests.
#include <gtest/gtest.h>
#include <sanitizer/common_interface_defs.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "TestSupport.h"
#include "zetfcmp.h"

namespace {

using zftest::Bytes;

// Points at the input being fed. It is null outside the run loop, so a death elsewhere makes
// saveCurrent write nothing.
const Bytes* gCurrent = nullptr;
std::string gSavePath;

[[maybe_unused]] void saveCurrent() {
    if (gCurrent) zftest::writeFile(gSavePath, *gCurrent);
}

// Makes one to four random edits on a copy of the seed. The loop stops once the buffer is empty,
// because the modulo by its size would then divide by zero.
Bytes mutate(const Bytes& seed, std::mt19937& rng) {
    Bytes b = seed;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < edits && !b.empty(); ++i) {
        size_t at = rng() % b.size();
        switch (rng() % 6) {
        case 0: b[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 1: b[at] = static_cast<uint8_t>(rng()); break;
        case 2: {  // a boundary value over a 16- or 32-bit field
            static const uint32_t values[] = {0, 0xFF, 0xFFFF, 0xFFFFFFFF, 0x7FFFFFFF, 0x80000000, 1, 46};
            uint32_t v = values[rng() % 8];
            // Low byte first, cut off at the buffer's end: 46 placed two bytes before the end
            // writes just 2E 00.
            for (size_t k = 0; k < 4 && at + k < b.size(); ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
            break;
        }
        case 3: b.resize(at); break;
        // Removes 1 to 16 bytes, fewer when the end is nearer; the clamp keeps the second iterator
        // inside the vector.
        case 4: b.erase(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(std::min(b.size(), at + 1 + rng() % 16))); break;
        default: b.insert(b.begin() + static_cast<long>(at), 1 + rng() % 8, static_cast<uint8_t>(rng())); break;
        }
    }
    return b;
}

// Takes its own copy, so the bytes gCurrent points at stay as mutated even if an entry point
// writes into its input.
void feed(Bytes input) {
    int32_t size = static_cast<int32_t>(input.size());
    zftest::extractAll(input, nullptr, 256);
    ArcFindHandle* h = nullptr;
    if (FindFirstARC(input.data(), size, &h) == 0) {
        // The cap ends the walk when damaged headers keep offering a next item.
        for (int i = 0; i < 64; ++i) {
            uint32_t n = 0;
            GetSizeARC(h, &n);
            // A damaged header can claim a huge size. Claims of 1 MiB or more get an empty buffer,
            // and ExtractARC is still called, with length 0.
            Bytes out(n < (1u << 20) ? n : 0);
            ExtractARC(h, out.data(), static_cast<int32_t>(out.size()));
            if (FindNextARC(h) != 0) break;
        }
        FindCloseARC(h);
    }
    Bytes out(1 << 16);
    DecompressGZIP(input.data(), size, out.data(), static_cast<int32_t>(out.size()));
    DecompressZIP(input.data(), size, out.data(), static_cast<int32_t>(out.size()));
}

TEST(Mutation, DamagedInputsStayInsideTheirBuffers) {
    std::string dir = zftest::tempDir();
    ASSERT_EQ(zftest::run({"/bin/bash", ZETFCMP_FIXTURES, dir}, dir), 0);
    std::vector<Bytes> seeds;
    for (const char* name : {"small-stored.zip", "small-deflated.zip", "small-piped.zip", "small-d64.zip", "small.txt.gz"}) {
        seeds.push_back(zftest::readFile(dir + "/" + name));
        // readFile gives an empty buffer for a file it cannot open, and mutate returns an empty
        // seed unchanged.
        ASSERT_FALSE(seeds.back().empty()) << name;
    }
    seeds.push_back(zftest::buildZip({{"a", zftest::noisy(300, 1)}, {"b", {}}, {"c", {'c'}}}, 9, true));
    seeds.push_back(zftest::buildZip({{"a", zftest::noisy(300, 2)}, {"b", {'b'}}}, 0));
    zftest::run({"/bin/rm", "-rf", dir}, "/");

    const char* runsText = std::getenv("HX_MUTATION_RUNS");
    long runs = runsText ? std::atol(runsText) : 200000;
    gSavePath = "/tmp/zetfcmp-mutation-failure.bin";
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer runs this callback just before it ends the process, so gSavePath has to be set
    // by now.
    __sanitizer_set_death_callback(saveCurrent);
#endif
    std::mt19937 rng(20261217);
    auto started = std::chrono::steady_clock::now();
    for (long i = 0; i < runs; ++i) {
        // Seeds take turns: with seven of them, run 9 damages seeds[2].
        Bytes input = mutate(seeds[static_cast<size_t>(i) % seeds.size()], rng);
        gCurrent = &input;
        feed(input);
    }
    // The last input is already destroyed, so the pointer must not outlive the loop.
    gCurrent = nullptr;
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    RecordProperty("seconds", std::to_string(seconds));
    std::printf("%ld inputs in %.1f s\n", runs, seconds);
}

}  // namespace
