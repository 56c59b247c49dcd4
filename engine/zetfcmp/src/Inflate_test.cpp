/*
 * Checks the Deflate, Deflate64 and zlib-wrapped decoders against streams of two kinds: those zlib
 * produces from test data, and those written bit by bit or byte by byte to hold one chosen symbol
 * or fault. Each decoder is stacked on a source stream, reset, then pulled piece by piece until
 * its status leaves 0; the tests expect -1 for a proper end and 1 for a refused stream. The later
 * tests repeat this over several refill and request sizes and also check where the source stands
 * afterwards.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "zetfcmp.h"

namespace {

using zftest::Bytes;

// Writes Deflate bits: plain values least significant bit first, Huffman codes most
// significant bit first.
struct BitWriter {
    Bytes out;
    // Bits not yet written to out; n says how many there are and stays between 0 and 7 between
    // calls.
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
    // Sends the code one bit at a time from its top bit down. For example huff(1, 7) puts out six
    // zeros and then a one, where bits(1, 7) would put out the one first.
    void huff(uint32_t code, int len) {
        for (int i = len - 1; i >= 0; --i) bits((code >> i) & 1u, 1);
    }
    // Fixed-code symbols.
    void literal(uint32_t v) { v < 144 ? huff(0x30 + v, 8) : huff(0x190 + v - 144, 9); }
    // Symbols 256 to 279 have 7-bit codes from 0, and 280 to 287 have 8-bit codes from 0xC0, so
    // 257 becomes 1 in 7 bits and 285 becomes 0xC5 in 8. Extra length bits are not written here;
    // the caller adds them with bits().
    void length(uint32_t code) { code < 280 ? huff(code - 256, 7) : huff(0xC0 + code - 280, 8); }
    void endOfBlock() { huff(0, 7); }
    // The header of a final block with the fixed codes.
    void finalFixedBlock() {
        bits(1, 1);
        bits(1, 2);
    }
    // Fills the last partial byte with zero bits. out is kept, so anything written afterwards
    // would start at the next byte boundary.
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

// Decodes the whole input through a decoder of the given class. The largest piece is recorded
// because callers check that one request never yields more than 2048 bytes.
Decoded inflate(const Bytes& input, OOcClass* klass) {
    BaseStream* src = static_cast<BaseStream*>(
        OOcNew(InStreamPtr_Class(), const_cast<uint8_t*>(input.data()), static_cast<uint32_t>(input.size()), 0u));
    BaseStream* s = static_cast<BaseStream*>(OOcNew(klass, src));
    Decoded d{{}, 0, 0};
    // The reset comes before the first status check; the ZlibHeaders test relies on a bad header
    // already showing in the status at this point.
    Stream_Reset(s);
    while (Stream_Status(s) == 0) {
        uint8_t* p = nullptr;
        int32_t n = Stream_GetPtrSome(s, &p, 1 << 20);
        // A decoder that gives nothing yet reports no end would loop forever. Leaving here returns
        // status 0, which fails tests expecting -1 as well as those expecting 1.
        if (n == 0 && Stream_Status(s) == 0) break;
        d.largestPiece = std::max(d.largestPiece, n);
        d.data.insert(d.data.end(), p, p + n);
    }
    d.status = Stream_Status(s);
    OOcDelete(s);
    return d;
}

// A negative windowBits gives raw Deflate without header or checksum, as the Inflate classes read
// it; 15 gives the zlib wrapper for StreamZLIB. Level 0 yields stored blocks, and Z_FIXED keeps
// zlib from using dynamic codes.
Bytes zlibCompress(const Bytes& in, int level, int windowBits, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, strategy);
    // The output must hold everything at once, since deflate is called a single time with Z_FINISH
    // and its result is not looked at.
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
    // The two header bytes read as one big-endian number must divide by 31: 0x789C is 30876, or 31
    // * 996. The checksum at the end covers only the plain data, so changing the header leaves it
    // valid.
    good[1] = 0x9C;  // header 78 9C: level bits only, the check must still hold
    good[0] = 0x78;
    Decoded d = inflate(good, StreamZLIB_Class());
    EXPECT_EQ(d.status, -1);
    EXPECT_EQ(d.data, plain);

    // Each header breaks one rule. 0x789D leaves remainder 1. 0x7785 and 0x78BB both divide by 31,
    // so they get past the check and fail on the method in the low four bits and on the dictionary
    // flag 0x20, which is followed by the four-byte dictionary id.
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
        // The short case drops the body again; otherwise the first compressed byte would be taken
        // for the missing second header byte.
        if (c.header.size() == 1) input = c.header;
        BaseStream* src = static_cast<BaseStream*>(
            OOcNew(InStreamPtr_Class(), input.data(), static_cast<uint32_t>(input.size()), 0u));
        BaseStream* s = static_cast<BaseStream*>(OOcNew(StreamZLIB_Class(), src));
        Stream_Reset(s);
        EXPECT_EQ(s->status, 1) << c.what;
        OOcDelete(s);
    }
}

// The first byte holds the final flag in bit 0 and the block type in the next two bits: 0x01 is a
// final stored block and 0x07 is type 3. 0x02 is a fixed block that is not final, with only five
// bits left, too few for even the shortest 7-bit code. For length 3 the complement is 0xFFFC,
// stored as FC FF.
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
    // The stream takes 3 + 8 + 7 = 18 bits, so the third byte carries the last two bits of the end
    // code. Those bits are zeros, so a decoder that filled missing input with zeros would wrongly
    // accept the cut stream.
    whole.pop_back();
    EXPECT_EQ(inflate(whole, Inflate_Class()).status, 1);
}

TEST(Inflate, Deflate64LongestMatch) {
    BitWriter w;
    w.finalFixedBlock();
    w.literal('A');
    w.length(285);
    // In Deflate64 code 285 means 3 plus 16 extra bits, here 3 + 65535 = 65538. With the literal
    // before it the output is 65539 bytes.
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
        // With all 14 extra bits zero, codes 30 and 31 stand for distances 32769 and 49153. Both
        // reach far behind the single literal, so the three copied bytes must be zeros.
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
        // The fixed code has bit patterns for 286 and 287, but they name no length. The distance
        // and end code that follow are well formed, so the length code is the only fault.
        w.length(286);
        w.huff(0, 5);
        w.endOfBlock();
        EXPECT_EQ(inflate(w.done(), k).status, 1);
    }
}


// A source over memory that hands the decoder at most `chunk` bytes per refill, as a file
// read through a small buffer does; chunk 0 is the one-area source (32 KiB refills).
struct ChunkedSource {
    const Bytes* data;
    int32_t pos;
    // Takes only absolute positions (whence 0), the end itself included, and returns 0 on success
    // and 1 on refusal.
    static int seek(void* h, int32_t offset, int whence) {
        auto* c = static_cast<ChunkedSource*>(h);
        if (whence != 0 || offset < 0 || offset > static_cast<int32_t>(c->data->size())) return 1;
        c->pos = offset;
        return 0;
    }
    // Points the caller straight into the data instead of copying, so the vector must outlive the
    // stream and the bytes must not be written. At the end of the data it returns 0.
    static int32_t read(void* h, uint8_t** buffer, int32_t count) {
        auto* c = static_cast<ChunkedSource*>(h);
        int32_t left = static_cast<int32_t>(c->data->size()) - c->pos;
        int32_t n = std::min(count, left);
        *buffer = const_cast<uint8_t*>(c->data->data()) + c->pos;
        c->pos += n;
        return n;
    }
};

struct Outcome {
    Bytes data;
    int32_t status;
    int32_t largestPiece;
    uint32_t sourceOffset;  // where the source stands once the decoder is done
};

// Like inflate(), but with a chosen refill size and a chosen request size per call. The handle
// lives on this stack frame, so the stream must be gone before the return.
Outcome decodeAll(const Bytes& input, OOcClass* klass, int32_t chunk, int32_t take) {
    ChunkedSource handle{&input, 0};
    BaseStream* src = chunk == 0
        ? static_cast<BaseStream*>(OOcNew(InStreamPtr_Class(), const_cast<uint8_t*>(input.data()),
                                          static_cast<uint32_t>(input.size()), 0u))
        : static_cast<BaseStream*>(OOcNew(InStreamFile_Class(), chunk, static_cast<void*>(&handle),
                                          static_cast<StreamSeekFn>(ChunkedSource::seek),
                                          static_cast<StreamReadFn>(ChunkedSource::read), 0,
                                          static_cast<int32_t>(input.size())));
    BaseStream* s = static_cast<BaseStream*>(OOcNew(klass, src));
    Outcome o{{}, 0, 0, 0};
    Stream_Reset(s);
    while (Stream_Status(s) == 0) {
        uint8_t* p = nullptr;
        int32_t n = Stream_GetPtrSome(s, &p, take);
        if (n == 0 && Stream_Status(s) == 0) break;
        o.largestPiece = std::max(o.largestPiece, n);
        o.data.insert(o.data.end(), p, p + n);
    }
    o.status = Stream_Status(s);
    // Read before the decoder is deleted, since src has no delete of its own here.
    o.sourceOffset = Stream_Offset(src);
    OOcDelete(s);
    return o;
}

// Runs of period 1, 3 and 10 between noisy stretches: matches that overlap their own
// output byte by byte, in short steps and in whole words.
Bytes periodic(size_t n) {
    Bytes noise = zftest::noisy(n, 11);
    Bytes b;
    for (size_t i = 0; b.size() < n; ++i) {
        // Each round gives 700 patterned bytes and 300 noisy ones, the pattern going through AAAA,
        // ABCABC and A to J in turn.
        size_t period = i % 3 == 0 ? 1 : i % 3 == 1 ? 3 : 10;
        for (size_t k = 0; k < 700 && b.size() < n; ++k) b.push_back(static_cast<uint8_t>('A' + (k % period)));
        for (size_t k = 0; k < 300 && b.size() < n; ++k) b.push_back(noise[b.size()]);
    }
    return b;
}

struct StreamCase {
    std::string what;
    Bytes input;
    OOcClass* klass;
    // Because empty means refusal, a valid stream that decodes to nothing cannot be listed as a
    // case.
    Bytes expected;  // empty: the stream must be refused
};

// The valid streams with what they decode to, and the broken ones, each decoded with
// every kind of refill: the word-wise path runs on long buffers and the byte-wise path on
// short ones, and both must give the same bytes, status and end position.
std::vector<StreamCase> streamCases() {
    std::vector<StreamCase> cases;
    Bytes noisy = zftest::noisy(150000, 5);
    Bytes runs = periodic(200000);
    cases.push_back({"stored blocks", zlibCompress(noisy, 0, -15), Inflate_Class(), noisy});
    cases.push_back({"fixed codes", zlibCompress(noisy, 6, -15, Z_FIXED), Inflate_Class(), noisy});
    cases.push_back({"dynamic codes", zlibCompress(noisy, 9, -15), Inflate_Class(), noisy});
    cases.push_back({"overlapping runs", zlibCompress(runs, 9, -15), Inflate_Class(), runs});
    // Code 285 is a plain 258 in Deflate but takes 16 extra bits in Deflate64. This case therefore
    // holds only while the noisy data compresses without a 258-byte match; the periodic runs would
    // not do here.
    cases.push_back({"deflate stream read by the 64 KiB decoder",
                     zlibCompress(noisy, 9, -15), Inflate64_Class(), noisy});
    {
        // The farthest match a 32 KiB window allows: distance 32768 (code 29, extra 8191).
        Bytes lits = zftest::noisy(32768, 9);
        for (auto& b : lits) b &= 0x7F;  // 8-bit fixed literal codes only
        BitWriter w;
        w.finalFixedBlock();
        for (uint8_t b : lits) w.literal(b);
        w.length(285);  // 258
        w.huff(29, 5);
        // Code 29 starts at 24577, and 24577 + 8191 = 32768. After exactly 32768 literals the
        // match begins at the very first byte, so the expected output repeats the first 258.
        w.bits(8191, 13);
        for (int i = 0; i < 40; ++i) w.literal('z');
        w.endOfBlock();
        Bytes expected = lits;
        expected.insert(expected.end(), lits.begin(), lits.begin() + 258);
        expected.insert(expected.end(), 40, 'z');
        cases.push_back({"match at the window's edge", w.done(), Inflate_Class(), expected});
    }
    {
        // The longest Deflate64 length and the farthest distance in one symbol: more bits than
        // one fill of the register holds.
        BitWriter w;
        w.finalFixedBlock();
        for (int i = 0; i < 40; ++i) w.literal('a' + i % 26);
        // Length code, extra bits, distance code and extra bits come to 8 + 16 + 5 + 14 = 43 bits.
        w.length(285);
        w.bits(65535, 16);  // 3 + 65535
        w.huff(31, 5);
        w.bits(16383, 14);  // 49153 + 16383 = 65536: the byte the window held 64 KiB ago
        for (int i = 0; i < 40; ++i) w.literal('q');
        w.endOfBlock();
        Bytes expected;
        for (int i = 0; i < 40; ++i) expected.push_back(static_cast<uint8_t>('a' + i % 26));
        // Distance 65536 reads what stood at this very place one window ago: zeros first,
        // then the bytes this copy itself wrote.
        Bytes window(65536, 0);
        for (size_t i = 0; i < expected.size(); ++i) window[i] = expected[i];
        size_t wp = expected.size();
        // Source and target are the same slot, so the window repeats itself: from position 40 come
        // 65496 zeros, then the 40 letters again, then 2 zeros, 65538 bytes in all. While wp is
        // below 65536 the subtraction wraps around, and the mask still gives the right slot.
        for (uint32_t i = 0; i < 65538; ++i, ++wp) {
            uint8_t b = window[(wp - 65536) & 0xFFFF];
            window[wp & 0xFFFF] = b;
            expected.push_back(b);
        }
        expected.insert(expected.end(), 40, 'q');
        cases.push_back({"deflate64 longest length, farthest distance", w.done(), Inflate64_Class(), expected});
    }
    Bytes dynamic = zlibCompress(noisy, 9, -15);
    cases.push_back({"cut in half", Bytes(dynamic.begin(), dynamic.begin() + dynamic.size() / 2), Inflate_Class(), {}});
    // The last byte holds at least one bit of the final end code, so dropping it always cuts that
    // code.
    cases.push_back({"last byte missing", Bytes(dynamic.begin(), dynamic.end() - 1), Inflate_Class(), {}});
    {
        BitWriter w;
        w.finalFixedBlock();
        for (int i = 0; i < 300; ++i) w.literal('a' + i % 26);
        w.length(286);  // no such length code
        w.huff(0, 5);
        // The literals after the bad symbol keep plenty of input ahead, so the refusal has to come
        // from the symbol and not from running out of data.
        for (int i = 0; i < 40; ++i) w.literal('a');
        w.endOfBlock();
        cases.push_back({"length code 286 deep in a block", w.done(), Inflate_Class(), {}});
    }
    {
        BitWriter w;
        w.finalFixedBlock();
        for (int i = 0; i < 300; ++i) w.literal('a' + i % 26);
        w.length(257);
        w.huff(30, 5);  // no such distance code in a 32 KiB stream
        w.bits(0, 14);
        for (int i = 0; i < 40; ++i) w.literal('a');
        w.endOfBlock();
        cases.push_back({"distance code 30 deep in a block", w.done(), Inflate_Class(), {}});
    }
    {
        Bytes stored = zlibCompress(noisy, 0, -15);
        // The second stored block's header follows the first one's 5 bytes and its data.
        size_t second = 5 + (stored[1] | (stored[2] << 8));
        EXPECT_LT(second + 4, stored.size());
        // EXPECT_LT reports a failure but does not stop, so the write needs its own bounds check.
        if (second + 4 < stored.size()) stored[second + 3] ^= 0x01;
        cases.push_back({"second stored block's NLEN corrupted", stored, Inflate_Class(), {}});
    }
    return cases;
}

TEST(Inflate, EveryRefillDecodesAlikeAndStopsAtTheStreamsEnd) {
    const Bytes trailer = {'T', 'R', 'A', 'I', 'L', 'E', 'R', '!'};
    for (const StreamCase& c : streamCases()) {
        Bytes input = c.input;
        input.insert(input.end(), trailer.begin(), trailer.end());
        for (int32_t chunk : {0, 1, 5, 17, 4096}) {
            for (int32_t take : {1 << 20, 333}) {
                // Only valid streams get the trailer. Behind a cut stream the extra bytes would be
                // read as more compressed data, and the case would no longer test missing input.
                Outcome o = decodeAll(c.expected.empty() ? c.input : input, c.klass, chunk, take);
                std::string where =
                    c.what + ", refills of " + std::to_string(chunk) + ", taken " + std::to_string(take);
                // For refused streams only the status is compared; what was decoded before the
                // fault and where the source stopped are left open.
                if (c.expected.empty()) {
                    EXPECT_EQ(o.status, 1) << where;
                    continue;
                }
                EXPECT_EQ(o.status, -1) << where;
                EXPECT_TRUE(o.data == c.expected) << where << ": " << o.data.size() << " of " << c.expected.size();
                EXPECT_LE(o.largestPiece, 2048) << where;
                // The gzip and zip readers take what follows from here.
                EXPECT_EQ(o.sourceOffset, c.input.size()) << where;
            }
        }
    }
}

}  // namespace
