#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "TestSupport.h"
#include "zetfcmp.h"

namespace {

using zftest::Bytes;

// Writes Deflate bits: plain values least significant bit first, Huffman codes most
// significant bit first.
struct BitWriter {
    Bytes out;
    uint32_t acc = 0;
    int n = 0;
    void bits(uint32_t v, int count) {
        for (int i = 0; i < count; ++i) {
            acc |= ((v >> i) & 1u) << n;
            if (++n == 8) {
                out.push_back(static_cast<uint8_t>(acc));
                acc = 0;
                n = 0;
            }
        }
    }
    void huff(uint32_t code, int len) {
        for (int i = len - 1; i >= 0; --i) bits((code >> i) & 1u, 1);
    }
    // Fixed-code symbols.
    void literal(uint32_t v) { v < 144 ? huff(0x30 + v, 8) : huff(0x190 + v - 144, 9); }
    void length(uint32_t code) { code < 280 ? huff(code - 256, 7) : huff(0xC0 + code - 280, 8); }
    void endOfBlock() { huff(0, 7); }
    // The header of a final block with the fixed codes.
    void finalFixedBlock() {
        bits(1, 1);
        bits(1, 2);
    }
    Bytes done() {
        if (n) out.push_back(static_cast<uint8_t>(acc));
        acc = 0;
        n = 0;
        return out;
    }
};

struct Decoded {
    Bytes data;
    int32_t status;
    int32_t largestPiece;
};

Decoded inflate(const Bytes& input, OOcClass* klass) {
    BaseStream* src = static_cast<BaseStream*>(
        OOcNew(InStreamPtr_Class(), const_cast<uint8_t*>(input.data()), static_cast<uint32_t>(input.size()), 0u));
    BaseStream* s = static_cast<BaseStream*>(OOcNew(klass, src));
    Decoded d{{}, 0, 0};
    Stream_Reset(s);
    while (Stream_Status(s) == 0) {
        uint8_t* p = nullptr;
        int32_t n = Stream_GetPtrSome(s, &p, 1 << 20);
        if (n == 0 && Stream_Status(s) == 0) break;
        d.largestPiece = std::max(d.largestPiece, n);
        d.data.insert(d.data.end(), p, p + n);
    }
    d.status = Stream_Status(s);
    OOcDelete(s);
    return d;
}

Bytes zlibCompress(const Bytes& in, int level, int windowBits) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, in.size()) + 16);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(Inflate, RoundTripInSmallRefills) {
    Bytes plain = zftest::noisy(100000, 7);
    for (int level : {0, 1, 9}) {
        Decoded d = inflate(zlibCompress(plain, level, -15), Inflate_Class());
        EXPECT_EQ(d.status, -1) << level;
        EXPECT_EQ(d.data, plain) << level;
        EXPECT_LE(d.largestPiece, 2048);
    }
}

TEST(Inflate, ZlibHeaders) {
    Bytes plain = zftest::noisy(5000, 3);
    Bytes good = zlibCompress(plain, 6, 15);
    good[1] = 0x9C;  // header 78 9C: level bits only, the check must still hold
    good[0] = 0x78;
    Decoded d = inflate(good, StreamZLIB_Class());
    EXPECT_EQ(d.status, -1);
    EXPECT_EQ(d.data, plain);

    struct Case {
        Bytes header;
        const char* what;
    } bad[] = {
        {{0x78, 0x9D}, "check fails"},
        {{0x77, 0x85}, "method 7"},
        {{0x78, 0xBB, 0, 0, 0, 2}, "preset dictionary 2"},
        {{0x78}, "short"},
    };
    for (const auto& c : bad) {
        Bytes input = c.header;
        input.insert(input.end(), good.begin() + 2, good.end());
        if (c.header.size() == 1) input = c.header;
        BaseStream* src = static_cast<BaseStream*>(
            OOcNew(InStreamPtr_Class(), input.data(), static_cast<uint32_t>(input.size()), 0u));
        BaseStream* s = static_cast<BaseStream*>(OOcNew(StreamZLIB_Class(), src));
        Stream_Reset(s);
        EXPECT_EQ(s->status, 1) << c.what;
        OOcDelete(s);
    }
}

TEST(Inflate, BadBlocks) {
    struct Case {
        Bytes input;
        const char* what;
    } cases[] = {
        {{0x01, 0x03, 0x00, 0xFC, 0xFE, 'a', 'b', 'c'}, "stored NLEN mismatch"},
        {{0x07}, "block type 3"},
        {{0x01, 0x03, 0x00, 0xFC, 0xFF, 'a'}, "stored block cut short"},
        {{0x02}, "input ends inside a fixed block"},
    };
    for (const auto& c : cases) EXPECT_EQ(inflate(c.input, Inflate_Class()).status, 1) << c.what;
}

TEST(Inflate, EndsExactlyAfterTheLastByte) {
    BitWriter w;
    w.finalFixedBlock();
    w.literal('x');
    w.endOfBlock();
    Bytes whole = w.done();
    Decoded d = inflate(whole, Inflate_Class());
    EXPECT_EQ(d.status, -1);
    EXPECT_EQ(d.data, Bytes{'x'});
    whole.pop_back();
    EXPECT_EQ(inflate(whole, Inflate_Class()).status, 1);
}

TEST(Inflate, Deflate64LongestMatch) {
    BitWriter w;
    w.finalFixedBlock();
    w.literal('A');
    w.length(285);
    w.bits(65535, 16);
    w.huff(0, 5);  // distance 1
    w.endOfBlock();
    Decoded d = inflate(w.done(), Inflate64_Class());
    EXPECT_EQ(d.status, -1);
    EXPECT_EQ(d.data, Bytes(65539, 'A'));
}

TEST(Inflate, FarDistanceCodes) {
    for (uint32_t code : {30u, 31u}) {
        BitWriter w;
        w.finalFixedBlock();
        w.literal('A');
        w.length(257);
        w.huff(code, 5);
        w.bits(0, 14);
        w.endOfBlock();
        Bytes input = w.done();
        EXPECT_EQ(inflate(input, Inflate_Class()).status, 1) << code;
        Decoded d = inflate(input, Inflate64_Class());
        EXPECT_EQ(d.status, -1) << code;
        EXPECT_EQ(d.data, (Bytes{'A', 0, 0, 0})) << "copied from the zero-filled window";
    }
}

TEST(Inflate, LengthCodes286And287AreErrors) {
    for (OOcClass* k : {Inflate_Class(), Inflate64_Class()}) {
        BitWriter w;
        w.finalFixedBlock();
        w.literal('A');
        w.length(286);
        w.huff(0, 5);
        w.endOfBlock();
        EXPECT_EQ(inflate(w.done(), k).status, 1);
    }
}

}  // namespace
