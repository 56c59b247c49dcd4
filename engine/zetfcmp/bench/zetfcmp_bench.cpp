// Inflate beside zlib's inflate on the same 64 MiB deflate stream, GZIP buffer
// compression beside zlib's compress2 at level 9, and a walk that extracts every item of
// a 10,000-item archive beside zlib inflating the same items from known offsets.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "zetfcmp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Repeatable input that compresses only in part. The top byte of the generator state picks the
// kind of each byte, and one value in four takes the next lower byte instead of text. The first
// step gives 3554416254, whose top byte is 211; 211 % 4 is 3, so byte 0 is the 't' of the
// 26-character phrase.
Bytes semiCompressible(size_t n) {
    Bytes b(n);
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<uint8_t>((x >> 24) % 4 == 0 ? x >> 16 : "the quick brown fox jumps "[i % 26]);
    }
    return b;
}

// Window bits of -15 make zlib write a bare deflate stream without header or checksum, the form
// that both inflate benchmarks read.
Bytes rawDeflate(const Bytes& in) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound covers the worst case, so a single deflate call with Z_FINISH can complete the
    // stream; the vector is cut to the real length afterwards.
    Bytes out(deflateBound(&z, in.size()));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

constexpr size_t kInflateSize = 64u << 20;

// Built on the first call and then shared, so both inflate benchmarks read the same bytes and the
// preparation stays out of the timed loops.
const Bytes& deflated() {
    static const Bytes d = rawDeflate(semiCompressible(kInflateSize));
    return d;
}

void InflateOurs(benchmark::State& state) {
    const Bytes& in = deflated();
    for (auto _ : state) {
        BaseStream* src = static_cast<BaseStream*>(
            OOcNew(InStreamPtr_Class(), const_cast<uint8_t*>(in.data()), static_cast<uint32_t>(in.size()), 0u));
        // The decoder pulls its input from src, and only the decoder is deleted below. Building
        // both objects is part of the measured time, as inflateInit2 is on the zlib side.
        BaseStream* s = static_cast<BaseStream*>(OOcNew(Inflate_Class(), src));
        Stream_Reset(s);
        size_t total = 0;
        // Both the end (-1) and an error (1) leave this loop, so a failed decode is noticed only
        // by the total check.
        while (Stream_Status(s) == 0) {
            uint8_t* p = nullptr;
            total += static_cast<size_t>(Stream_GetPtrSome(s, &p, 1 << 20));
        }
        OOcDelete(s);
        if (total != kInflateSize) state.SkipWithError("short output");
    }
    // The rate counts uncompressed output bytes, as in the zlib run, so the two figures compare
    // directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kInflateSize));
}
BENCHMARK(InflateOurs)->Name("Inflate/64MiB")->Unit(benchmark::kMillisecond);

void InflateZlib(benchmark::State& state) {
    const Bytes& in = deflated();
    Bytes out(kInflateSize);
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<Bytef*>(in.data());
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        // The output buffer holds the whole result, so one call with Z_FINISH is enough.
        inflate(&z, Z_FINISH);
        if (z.total_out != kInflateSize) state.SkipWithError("short output");
        inflateEnd(&z);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kInflateSize));
}
BENCHMARK(InflateZlib)->Name("Inflate@zlib/64MiB")->Unit(benchmark::kMillisecond);

constexpr size_t kCompressSize = 2u << 20;

const Bytes& plain() {
    static const Bytes p = semiCompressible(kCompressSize);
    return p;
}

void CompressOurs(benchmark::State& state) {
    const Bytes& in = plain();
    // Called without a buffer, CompressGZIP returns the room it needs. This sizing pass is done
    // once, outside the timed loop.
    Bytes out(static_cast<size_t>(CompressGZIP(in.data(), static_cast<int32_t>(in.size()), nullptr, 0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            CompressGZIP(in.data(), static_cast<int32_t>(in.size()), out.data(), static_cast<int32_t>(out.size())));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}
BENCHMARK(CompressOurs)->Name("CompressGZIP/level9/2MiB")->Unit(benchmark::kMillisecond);

void CompressZlib(benchmark::State& state) {
    const Bytes& in = plain();
    Bytes out(compressBound(static_cast<uLong>(in.size())));
    for (auto _ : state) {
        // compress2 replaces n with the compressed length, so the full capacity has to be set
        // again for each iteration.
        uLongf n = static_cast<uLongf>(out.size());
        benchmark::DoNotOptimize(compress2(out.data(), &n, in.data(), static_cast<uLong>(in.size()), 9));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}
BENCHMARK(CompressZlib)->Name("CompressGZIP@zlib_compress2/level9/2MiB")->Unit(benchmark::kMillisecond);

constexpr int kItems = 10000;

struct Archive {
    Bytes bytes;
    std::vector<std::pair<size_t, size_t>> data;  // offset and compressed size of each item
    // Every item has this uncompressed size, so one output buffer of 1000 bytes serves the whole
    // walk.
    size_t itemSize = 1000;
};

// Builds the archive once with the library's own builder, then records where each item's data lies
// so that the zlib run needs no header parsing.
const Archive& archive() {
    static const Archive a = [] {
        Archive r;
        ZipBuilder* b = CZIP_Initialize(0);
        Bytes item = semiCompressible(r.itemSize);
        char name[32];
        for (int i = 0; i < kItems; ++i) {
            std::snprintf(name, sizeof name, "item%05d.txt", i);
            CZIP_Append(b, name, item.data(), static_cast<int32_t>(item.size()));
        }
        int32_t size = 0;
        // The first call, without a buffer, only reports the size; the second one copies. The
        // builder has to live until the copy is made.
        CZIP_GetBuffer(b, nullptr, &size);
        r.bytes.resize(static_cast<size_t>(size));
        CZIP_GetBuffer(b, r.bytes.data(), &size);
        CZIP_Finalize(b);
        // Steps from one local header to the next and stops after kItems, before the central
        // directory. This relies on items lying back to back with their compressed size in the
        // header.
        for (size_t at = 0; r.data.size() < kItems;) {
            // Reads n bytes with the lowest first, starting from the highest: 34 12 gives 0x1234.
            auto le = [&](size_t k, int n) {
                uint32_t v = 0;
                for (int j = n - 1; j >= 0; --j) v = v << 8 | r.bytes[k + static_cast<size_t>(j)];
                return v;
            };
            // The fixed part of a local header is 30 bytes, with the compressed size at 18, the
            // name length at 26 and the extra length at 28. The first name has 13 characters, so
            // with no extra field its data starts at 43.
            size_t csize = le(at + 18, 4), start = at + 30 + le(at + 26, 2) + le(at + 28, 2);
            r.data.emplace_back(start, csize);
            at = start + csize;
        }
        return r;
    }();
    return a;
}

void WalkOurs(benchmark::State& state) {
    const Archive& a = archive();
    Bytes out(a.itemSize);
    for (auto _ : state) {
        ArcFindHandle* h = nullptr;
        FindFirstARC(a.bytes.data(), static_cast<int32_t>(a.bytes.size()), &h);
        int n = 0;
        // FindFirstARC already stands on the first item, so the body runs before the first
        // FindNextARC. An item that fails to extract is not counted and shows up as missing.
        do {
            if (ExtractARC(h, out.data(), static_cast<int32_t>(out.size())) == 0) ++n;
        } while (FindNextARC(h) == 0);
        FindCloseARC(h);
        if (n != kItems) state.SkipWithError("items missing");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
}
BENCHMARK(WalkOurs)->Name("ZipWalkExtract/10000items")->Unit(benchmark::kMillisecond);

void WalkZlib(benchmark::State& state) {
    const Archive& a = archive();
    Bytes out(a.itemSize);
    for (auto _ : state) {
        for (const auto& [start, csize] : a.data) {
            z_stream z{};
            // Each item is a separate deflate stream and needs a fresh decoder state.
            inflateInit2(&z, -15);
            z.next_in = const_cast<Bytef*>(a.bytes.data() + start);
            z.avail_in = static_cast<uInt>(csize);
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            inflate(&z, Z_FINISH);
            inflateEnd(&z);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
}
BENCHMARK(WalkZlib)->Name("ZipWalkExtract@zlib/10000items")->Unit(benchmark::kMillisecond);

}  // namespace
