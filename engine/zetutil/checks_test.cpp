// CRC-32 and the block-CRC search, URI parsing, wildcard matching.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "CrcKernels.h"
#include "GlobCases.h"
#include "zetalloc.h"
#include "zetutil.h"

namespace {

// Reads exactly 16 bytes and writes the high half of each byte first in lowercase, so 0xd4 becomes
// "d4" and the result compares directly with a digest in its usual printed form.
std::string hex(const uint8_t* digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

// The digest must not depend on how the message is cut. The empty text makes no update call at
// all, so MD5Final has to work straight after MD5Init. The 62-byte text leaves no room for the
// 8-byte length in its block, which pushes the padding into a second one.
TEST(Md5, TestSuiteOfTheStandardInOneOrManySteps)
{
    struct Case {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        const size_t length = std::strlen(c.text);
        // A step of length + 1 takes the text in one call. With 64, the 80-byte text arrives as
        // one whole block and a 16-byte rest.
        for (size_t step : {length + 1, size_t{1}, size_t{7}, size_t{64}}) {
            MD5_CTX context;
            MD5Init(&context);
            for (size_t at = 0; at < length; at += step)
                MD5Update(&context, c.text + at, std::min(step, length - at));
            uint8_t digest[16];
            MD5Final(digest, &context);
            EXPECT_EQ(hex(digest), c.digest) << c.text << " in steps of " << step;
        }
    }
}

// Whole blocks are digested where they lie and split ones through the context's buffer: a long
// message must give the same digest however its pieces fall on block edges, and from an address
// that is not word-aligned.
TEST(Md5, AMillionAsInPiecesThatStraddleBlocks)
{
    // The spare byte lets the text start one past the allocation's aligned start, at an odd
    // address.
    std::vector<char> storage(1000000 + 1, 'a');
    const char* text = storage.data() + 1;
    const size_t length = storage.size() - 1;
    // 63 and 65 move the position within the block by one with each full piece, so block edges
    // fall at changing places in the pieces; 64 and 65536 keep them on the piece edges.
    for (size_t step : {length, size_t{63}, size_t{64}, size_t{65}, size_t{4096 + 3}, size_t{1} << 16}) {
        MD5_CTX context;
        MD5Init(&context);
        for (size_t at = 0; at < length; at += step)
            MD5Update(&context, text + at, std::min(step, length - at));
        uint8_t digest[16];
        MD5Final(digest, &context);
        static const uint8_t expected[16] = {0x77, 0x07, 0xd6, 0xae, 0x4e, 0x02, 0x7c, 0x70,
                                             0xee, 0xa2, 0xa9, 0x35, 0xc2, 0x29, 0x6f, 0x21};
        EXPECT_EQ(std::memcmp(digest, expected, 16), 0) << "in steps of " << step;
    }
}

// Blocks taken straight from the caller's bytes and blocks gathered from pieces must give the
// same digest: pieces that leave the block position anywhere, at every alignment.
TEST(Md5, ALongInputInUnevenPiecesHasItsDigest)
{
    // The low byte of k * 7 + 3 repeats after 256 bytes. Mixing in k >> 8 changes the pattern from
    // one such run to the next, so swapped or repeated blocks would alter the digest. The expected
    // digest below belongs to exactly this formula and length.
    std::vector<uint8_t> bytes(100003);
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = static_cast<uint8_t>(((k * 7 + 3) ^ (k >> 8)) & 255);
    // The first piece sets the block position for what follows: after 1 byte, each full 64-byte
    // piece straddles a block edge, and 63 leaves a block one byte short. A first piece of 0 also
    // requires that an empty update changes nothing.
    for (size_t first : {size_t{0}, size_t{1}, size_t{63}, size_t{64}, size_t{65}}) {
        for (size_t step : {size_t{3}, size_t{64}, size_t{100}, size_t{4096}, bytes.size()}) {
            MD5_CTX context;
            MD5Init(&context);
            MD5Update(&context, bytes.data(), first);
            for (size_t at = first; at < bytes.size(); at += step)
                MD5Update(&context, bytes.data() + at, std::min(step, bytes.size() - at));
            uint8_t digest[16];
            MD5Final(digest, &context);
            EXPECT_EQ(hex(digest), "ce97cd20d97a0afdbd99402bae8963d5") << first << " then steps of " << step;
        }
    }
}

// Two conventions meet here. CRC32_Mem3K takes the length, then the finished CRC of the bytes
// before (0 for none), so results chain directly. CRC32_Mem takes the raw register, then the
// length, and leaves the inversions to the caller: start at 0xFFFFFFFF and invert the result.
// Swapping the last two arguments would still compile.
TEST(Crc, StandardValueInOneOrTwoSteps)
{
    const char* digits = "123456789";
    EXPECT_EQ(CRC32_Mem3K(digits, 9, 0), 0xCBF43926u);
    EXPECT_EQ(CRC32_Mem3K(digits + 4, 5, CRC32_Mem3K(digits, 4, 0)), 0xCBF43926u);
    EXPECT_EQ(CRC32_Mem3K(digits, 0, 0), 0u);
    EXPECT_EQ(CRC32[1], 0x77073096u);
    EXPECT_EQ(~CRC32_Mem(digits, 0xFFFFFFFFu, 9), 0xCBF43926u);
    EXPECT_EQ(GET1CRC32(0xFFFFFFFFu, '1'), CRC32_Mem("1", 0xFFFFFFFFu, 1));
}

// A bit at a time, straight from the polynomial: the definition every fast path must match.
uint32_t crcBitwise(uint32_t reg, const uint8_t* p, size_t length)
{
    // Works on the raw register without inverting it at either end, so it compares directly with
    // CRC32_Mem. The polynomial is in its reflected form, which is why bits leave at the low end
    // and the shift goes right.
    for (size_t i = 0; i < length; ++i) {
        reg ^= p[i];
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1u) != 0 ? (reg >> 1) ^ 0xEDB88320u : reg >> 1;
    }
    return reg;
}

// Must stay as it is: the CRC values listed in the test below were taken from these bytes. The i
// >> 8 term keeps the pattern from repeating every 256 bytes.
std::vector<uint8_t> patternBytes(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>((i * 131 + 7) ^ (i >> 8));
    return bytes;
}

TEST(Crc, KnownValuesAtOddLengthsAndUnalignedStarts)
{
    struct Row {
        size_t offset;
        uint32_t length;
        uint32_t crc;
    };
    // Values of the standard CRC-32 of patternBytes() slices.
    const Row rows[] = {{0, 1, 0x4C667A2Eu}, {1, 3, 0x5642AA4Du}, {3, 15, 0x7BFBFBD2u}, {7, 17, 0x5AF401A8u},
        {1, 63, 0xBEAAAE0Eu}, {2, 65, 0x78309694u}, {3, 127, 0x891A4955u}, {5, 1025, 0x65FD84FCu},
        {1, 4099, 0x29ECB625u}, {3, 65537, 0x13E3796Eu}};
    const std::vector<uint8_t> data = patternBytes(70000);
    for (const Row& row : rows) {
        SCOPED_TRACE("offset " + std::to_string(row.offset) + " length " + std::to_string(row.length));
        const uint8_t* p = data.data() + row.offset;
        EXPECT_EQ(CRC32_Mem3K(p, row.length, 0), row.crc);
        EXPECT_EQ(~CRC32_Mem(p, 0xFFFFFFFFu, row.length), row.crc);
        // Length 17 splits into 5 and 12 bytes. Length 1 splits into 0 and 1, so the chain must
        // also survive an empty first part.
        const uint32_t split = row.length / 3;
        EXPECT_EQ(CRC32_Mem3K(p + split, row.length - split, CRC32_Mem3K(p, split, 0)), row.crc);
    }
    const struct {
        const char* text;
        uint32_t crc;
    } texts[]
        = {{"a", 0xE8B7BE43u}, {"abc", 0x352441C2u}, {"The quick brown fox jumps over the lazy dog", 0x414FA339u}};
    for (const auto& t : texts)
        EXPECT_EQ(CRC32_Mem3K(t.text, static_cast<uint32_t>(std::strlen(t.text)), 0), t.crc) << t.text;
}

TEST(Crc, EveryPathMatchesTheBitwiseDefinition)
{
    // The 16 spare bytes leave room for the longest length at the largest offset: 15 + 2048 = 2063
    // of 2064 bytes.
    const std::vector<uint8_t> data = patternBytes(2048 + 16);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (size_t n : {511, 512, 513, 1024, 1040, 2047, 2048})
        lengths.push_back(n);
    // Neither 0 nor all ones, so a path that ignores the register it is given and starts from a
    // usual value gives a different result.
    const uint32_t start = 0x12345678u;
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t n : lengths) {
            const uint8_t* p = data.data() + offset;
            const uint32_t expected = crcBitwise(start, p, n);
            ASSERT_EQ(CRC32_Mem(p, start, static_cast<uint32_t>(n)), expected)
                << "offset " << offset << " length " << n;
            ASSERT_EQ(zetutil::crcUpdateSliced(start, p, n), expected) << "offset " << offset << " length " << n;
            // The folded kernel is called just where the processor supports it and the length is a
            // multiple of 16 of at least 64. Elsewhere the other two paths are still compared.
            if (zetutil::crcFoldSupported() && n >= 64 && n % 16 == 0) {
                ASSERT_EQ(zetutil::crcUpdateFolded(start, p, n), expected) << "offset " << offset << " length " << n;
            }
        }
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
        const uint8_t b = static_cast<uint8_t>(byte);
        EXPECT_EQ(GET1CRC32(start, b), crcBitwise(start, &b, 1)) << byte;
    }
}

// The rule applies while the register is 0. Zeros alone would not show it, since a plain CRC from
// register 0 over zeros is 0 anyway; "a" does, because its plain CRC from 0 is not. From register
// 5 the same zeros are counted as ordinary data.
TEST(Crc, StartBlocksOfOneRepeatedByteCountAsNothing)
{
    const std::vector<unsigned char> zeros(64, 0);
    EXPECT_EQ(SDet_CRC_EEB(0, zeros.data(), 64), 0u);
    EXPECT_EQ(SDet_CRC_EEB(0, "a", 1), 0u);
    EXPECT_EQ(SDet_CRC_EEB(0, "ab", 2), CRC32_Mem("ab", 0, 2));
    EXPECT_EQ(SDet_CRC_EEB(5, zeros.data(), 64), CRC32_Mem(zeros.data(), 5, 64)) << "a running register goes on";
}

// Shared state for the block search: the data, the registered tables, the computed words and the
// hits. The tables are laid out in rows of SEARCH_CRC_BLOCKS entries, so block b of row r is at r
// * SEARCH_CRC_BLOCKS + b. gtest builds a new fixture for each test, so tables and words do not
// carry over.
class CrcSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A crafted 2048-byte start: block 0 varies, block 1 is all 0x41, the rest varies.
        for (size_t i = 0; i < start_.size(); ++i)
            start_[i] = static_cast<unsigned char>(i * 7 + 3);
        std::memset(start_.data() + 64, 0x41, 64);
    }

    std::vector<unsigned char> start_ = std::vector<unsigned char>(2048);
    std::vector<SEARCH_CRC_TABLE> tables_ = std::vector<SEARCH_CRC_TABLE>(2 * SEARCH_CRC_BLOCKS);
    SEARCH_CRC_RESULTS results_ {};
    uint32_t words_[SEARCH_CRC_BLOCKS] = {};
};

// Word 0 is the file's own value as passed in. Words 1 to 32 stand for the 64-byte blocks, each
// started from register 0, so word n covers block n - 1. Words 33 to 37 cover the first 128, 256,
// 512, 1024 and 2048 bytes by carrying the register on from word 1.
TEST_F(CrcSearch, BlockWords)
{
    ASSERT_EQ(SEARCH_CRCFile(start_.data(), 2048, 1, 0xABCD, words_, 0, tables_.data(), &results_), 1);
    EXPECT_EQ(words_[0], 0xABCDu);
    EXPECT_EQ(words_[1], CRC32_Mem(start_.data(), 0, 64));
    EXPECT_EQ(words_[2], 0u) << "one repeated byte";
    EXPECT_EQ(words_[32], CRC32_Mem(start_.data() + 1984, 0, 64));
    // Block 1 gives 0 as a word of its own, but here the register already holds block 0, so its
    // repeated bytes do count.
    uint32_t chained = CRC32_Mem(start_.data() + 64, words_[1], 64);
    EXPECT_EQ(words_[33], chained);
    chained = CRC32_Mem(start_.data() + 128, chained, 128);
    EXPECT_EQ(words_[34], chained);
    chained = CRC32_Mem(start_.data() + 256, chained, 256);
    chained = CRC32_Mem(start_.data() + 512, chained, 512);
    chained = CRC32_Mem(start_.data() + 1024, chained, 1024);
    EXPECT_EQ(words_[37], chained);
    EXPECT_EQ(results_.count, 0u);
}

// 200 bytes fill blocks 0 to 2 and leave 8 bytes in block 3, which is completed with zeros and
// still gets its word. Block 4 would start at 256, so word 5 keeps what the caller had there. The
// chained words run over the zero padding up to 2048.
TEST_F(CrcSearch, ShortFilesArePaddedAndLaterBlocksLeftAlone)
{
    words_[5] = 0x5555;
    ASSERT_EQ(SEARCH_CRCFile(start_.data(), 200, 0, 0, words_, 0, tables_.data(), &results_), 1);
    std::vector<unsigned char> padded(2048, 0);
    std::memcpy(padded.data(), start_.data(), 200);
    EXPECT_EQ(words_[4], CRC32_Mem(padded.data() + 192, 0, 64));
    EXPECT_EQ(words_[5], 0x5555u) << "block 4 starts beyond the data";
    uint32_t chained = words_[1];
    // Goes through 64-128, 128-256 and so on to 1024-2048. The step must copy to into from before
    // doubling it.
    for (uint32_t from = 64, to = 128; to <= 2048; from = to, to *= 2)
        chained = SDet_CRC_EEB(chained, padded.data() + from, to - from);
    EXPECT_EQ(words_[37], chained);
}

TEST_F(CrcSearch, FindsEveryPositionAndThenTheOwnValue)
{
    // This first run, with nothing registered, supplies the words from which the tables below are
    // built.
    ASSERT_EQ(SEARCH_CRCFile(start_.data(), 2048, 1, 77, words_, 0, tables_.data(), &results_), 1);
    std::vector<uint32_t> block3 = {1, words_[3], words_[3], words_[3], 0xFFFFFFF0u};
    std::sort(block3.begin(), block3.end());
    // The place of the three equal values is computed because it depends on the word: 1 as long as
    // the word lies between 1 and 0xFFFFFFF0. lower_bound needs the sort above.
    const auto first
        = static_cast<uint32_t>(std::lower_bound(block3.begin(), block3.end(), words_[3]) - block3.begin());
    const std::vector<uint32_t> block37 = {words_[37]};
    const std::vector<uint32_t> own = {5, 77, 78};
    EXPECT_EQ(SEARCH_CRCRegisterTable(tables_.data(), 3, 1, block3.data(), 5), 5u);
    SEARCH_CRCRegisterTable(tables_.data(), 37, 1, block37.data(), 1);
    SEARCH_CRCRegisterTable(tables_.data(), 0, 1, own.data(), 3);
    // 41 is 38 + 3: one full row of word indexes 0 to 37, then block 3.
    EXPECT_EQ(tables_[1 * SEARCH_CRC_BLOCKS + 3].id, 41u);
    ASSERT_EQ(SEARCH_CRCFile(start_.data(), 2048, 1, 77, words_, 1, tables_.data(), &results_), 1);
    // One hit for word 37, three for the equal values of block 3 in rising position, and last the
    // own value 77, found at position 1 of its table.
    ASSERT_EQ(results_.count, 5u);
    EXPECT_EQ(results_.hits[0].block, 37u); // from the last block index down
    EXPECT_EQ(results_.hits[1].position, first);
    EXPECT_EQ(results_.hits[3].position, first + 2);
    EXPECT_EQ(results_.hits[3].block, 3u);
    EXPECT_EQ(results_.hits[4].block, 0u);
    EXPECT_EQ(results_.hits[4].position, 1u);
    SEARCH_CRCFree(&results_);
    EXPECT_EQ(results_.hits, nullptr);
    EXPECT_EQ(SEARCH_CRCFile(nullptr, 2048, 1, 77, words_, 0, tables_.data(), &results_), 0);
}

// The own value is registered and would match, but it is looked up only after some block has hit.
// The call still returns 1: finding nothing is not a failure.
TEST_F(CrcSearch, NoBlockHitNoOwnValueSearch)
{
    const std::vector<uint32_t> own = {77};
    SEARCH_CRCRegisterTable(tables_.data(), 0, 0, own.data(), 1);
    ASSERT_EQ(SEARCH_CRCFile(start_.data(), 2048, 0, 77, words_, 0, tables_.data(), &results_), 1);
    EXPECT_EQ(results_.count, 0u);
}

// All 250 equal values must be reported, so the hit array has to grow with its earlier entries
// kept. A capacity of 300 shows that room is taken ahead of need.
TEST_F(CrcSearch, HitsGrowInSteps)
{
    const std::vector<uint32_t> many(250, 9);
    SEARCH_CRC(many.data(), 250, 4, 9, &results_);
    EXPECT_EQ(results_.count, 250u);
    EXPECT_EQ(results_.capacity, 300u);
    SEARCH_CRCFree(&results_);
}

// A null pointer means the component must be absent, and port 0 means none was given. When parses
// is false the remaining fields are not looked at.
struct UriText {
    const char* text;
    bool parses;
    const char* scheme;
    const char* server;
    int port;
    const char* path;
    const char* query;
    const char* fragment;
};

// Turns an absent component into visible text, so that comparisons go by content, a null never
// reaches std::string, and absent stays distinct from empty.
std::string show(const char* s)
{
    return s != nullptr ? s : "<none>";
}

TEST(Uri, ParsesIntoComponents)
{
    const UriText cases[] = {
        {"http://a.example:8%30/x", true, "http", "a.example", 80, "/x", nullptr, nullptr},
        {"https://user@host.example/a%20b?q=1#frag", true, "https", "host.example", 0, "/a b", "q=1", "frag"},
        {"www.example.com/p", true, "http", "www.example.com", 0, "/p", nullptr, nullptr},
        {"intranet", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
        {"http://intranet", true, "http", "intranet", 0, nullptr, nullptr, nullptr},
        {"http://10.0.0.1:8080/", true, "http", "10.0.0.1", 8080, "/", nullptr, nullptr},
        {"http://a.example/x \xC2\xA0", true, "http", "a.example", 0, "/x", nullptr, nullptr},
        {"http://a.example/x \xE2\x80\xAF\t\r\n", true, "http", "a.example", 0, "/x", nullptr, nullptr},
        {"http://a.example/x word", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
        {"http://a.example/x{y}", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
        {"example.", false, nullptr, nullptr, 0, nullptr, nullptr, nullptr},
    };
    for (const UriText& c : cases) {
        URI* uri = URI_Parse(c.text);
        ASSERT_EQ(uri != nullptr, c.parses) << c.text;
        if (uri == nullptr)
            continue;
        EXPECT_EQ(show(uri->scheme), show(c.scheme)) << c.text;
        EXPECT_EQ(show(uri->server), show(c.server)) << c.text;
        EXPECT_EQ(uri->port, c.port) << c.text;
        EXPECT_EQ(show(uri->path), show(c.path)) << c.text;
        EXPECT_EQ(show(uri->query), show(c.query)) << c.text;
        EXPECT_EQ(show(uri->fragment), show(c.fragment)) << c.text;
        URI_Free(uri);
    }
}

TEST(Uri, OtherForms)
{
    URI* uri = URI_Parse("mailto:someone@example.org");
    ASSERT_NE(uri, nullptr);
    EXPECT_EQ(show(uri->scheme), "mailto");
    EXPECT_EQ(show(uri->opaque), "someone@example.org");
    URI_Free(uri);

    uri = URI_Parse("http://my_host:x/"); // not a host name: registry-based
    ASSERT_NE(uri, nullptr);
    EXPECT_EQ(uri->server, nullptr);
    EXPECT_EQ(show(uri->authority), "my_host:x");
    URI_Free(uri);

    uri = URI_Parse("http:\\\\srv.example\\share\\f"); // a server must end at '/', '?' or the end
    ASSERT_NE(uri, nullptr);
    EXPECT_EQ(uri->server, nullptr);
    EXPECT_EQ(show(uri->authority), "srv.example");
    // The backslash that ends the authority comes out as '/', while the later one stays in the
    // path unchanged.
    EXPECT_EQ(show(uri->path), "/share\\f");
    URI_Free(uri);

    uri = URI_Parse("");
    ASSERT_NE(uri, nullptr);
    EXPECT_EQ(uri->scheme, nullptr);
    URI_Free(uri);
    EXPECT_EQ(URI_Parse(nullptr), nullptr);

    uri = URI_Create();
    // Has to be set before parsing, which is why the object is created first here instead of by
    // URI_Parse, which rejects this same text. URI_ParseReference returns 0 for success.
    uri->cleanup = 1;
    const char* text = "http://a.example/x{y}";
    EXPECT_EQ(URI_ParseReference(uri, &text), 0) << "the lenient flag accepts braces";
    EXPECT_EQ(show(uri->path), "/x{y}");
    URI_Free(uri);
}

// Takes the text up to the end of the server and port; the path is left null even though the text
// has one. Without a scheme, http is filled in. A bare single name, a form without a server, a
// scheme that starts with a digit and null all give null.
TEST(Uri, ServerOnly)
{
    URI* uri = URI_GetServer("https://user@srv.example:444/path?q");
    ASSERT_NE(uri, nullptr);
    EXPECT_EQ(show(uri->scheme), "https");
    EXPECT_EQ(show(uri->server), "srv.example");
    EXPECT_EQ(show(uri->user), "user");
    EXPECT_EQ(uri->port, 444);
    EXPECT_EQ(uri->path, nullptr);
    URI_Free(uri);

    uri = URI_GetServer("srv.example/x");
    ASSERT_NE(uri, nullptr);
    EXPECT_EQ(show(uri->scheme), "http");
    EXPECT_EQ(show(uri->server), "srv.example");
    URI_Free(uri);

    EXPECT_EQ(URI_GetServer("intranet"), nullptr);
    EXPECT_EQ(URI_GetServer("mailto:a@b.example"), nullptr);
    EXPECT_EQ(URI_GetServer("1http://x.example"), nullptr);
    EXPECT_EQ(URI_GetServer(nullptr), nullptr);
}

TEST(Uri, UnescapingAndNoBreakSpaces)
{
    // Length 0 takes the whole string, and a null target makes the function allocate the result,
    // which the caller releases with Pfree. "%zz" and the cut-off "%4" are not valid escapes and
    // stay as they are.
    char* text = URI_UnescapeString("a%41%6a%zz%4", 0, nullptr);
    EXPECT_STREQ(text, "aAj%zz%4");
    Pfree(text);
    char target[8];
    // The length counts input characters: 6 covers "%41%42" and leaves "%43" out. The result is
    // terminated in the caller's buffer, which is also the return value.
    EXPECT_EQ(URI_UnescapeString("%41%42%43", 6, target), target);
    EXPECT_STREQ(target, "AB");
    EXPECT_EQ(Is_NO_BREAK_SPACE("\xC2\xA0"), 1);
    EXPECT_EQ(Is_NO_BREAK_SPACE("\xE2\x80\xAF"), 1);
    EXPECT_EQ(Is_NO_BREAK_SPACE("\xEF\xBB\xBF"), 1);
    EXPECT_EQ(Is_NO_BREAK_SPACE(" "), 0);
}

TEST(Glob, SelfTestTable)
{
    for (const zetutil::GlobCase& c : zetutil::kGlobCases)
        EXPECT_EQ(GlobWildMatchUTF8(c.text, c.pattern, c.utf8), c.match) << c.text << " / " << c.pattern;
    TestGlob(); // returns when every case holds
}

// '*' takes at least one character, so "ab*" does not match "ab" and "*" does not match the empty
// text; in "**c" the two stars take 'a' and 'b'. The last argument turns on UTF-8 matching, which
// also ignores case. Without it '?' takes one byte, too little for the three-byte character.
TEST(Glob, MoreCases)
{
    EXPECT_EQ(GlobWildMatchUTF8("ab", "ab*", 0), 0);
    EXPECT_EQ(GlobWildMatchUTF8("abc", "ab*", 0), 1);
    EXPECT_EQ(GlobWildMatchUTF8("abc", "ABC", 0), 0);
    EXPECT_EQ(GlobWildMatchUTF8("abc", "ABC", 1), 1);
    EXPECT_EQ(GlobWildMatchUTF8("\xE2\x82\xAC"
                                "x",
                  "?x", 1),
        1)
        << "'?' takes a whole character";
    EXPECT_EQ(GlobWildMatchUTF8("\xE2\x82\xAC"
                                "x",
                  "?x", 0),
        0);
    EXPECT_EQ(GlobWildMatchUTF8("", "", 0), 1);
    EXPECT_EQ(GlobWildMatchUTF8("", "*", 0), 0);
    EXPECT_EQ(GlobWildMatchUTF8("abc", "**c", 0), 1);
    EXPECT_EQ(GlobWildMatchUTF8(nullptr, "a", 0), 0);
}

} // namespace
