// The cloud library against the cloud peer (tests/tools/fakes/cloud_peer.py) on 127.0.0.1:
// real sockets, real libcurl, bodies checked by the library's own message classes and by the
// peer's hand-written decoder.
#include "qivcomm.h"

#include "Objects.h"
#include "HexBytes.h"
#include "CloudPeer.h"
#include "RunChild.h"
#include "ProxyText.h"

#include "proto/header.pb.h"
#include "proto/ruvela3.pb.h"
#include "proto/vaz3.pb.h"

#include <gtest/gtest.h>
#include <zetalloc.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using engine_test::fromHex;
using engine_test::hexOf;
using nlohmann::json;
using Bytes = std::string;

// Shifts 6 bits per character into a group and takes a byte out whenever 8 or more are held. For
// "TWFu", T is 19 and W is 22: 19 * 64 + 22 = 1238, and 1238 >> 4 = 77, the letter M, with 4 bits
// kept for the next byte. Old bits fall off the top of the unsigned group. The text may hold only
// alphabet characters and the closing '=' signs.
Bytes fromBase64(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    uint32_t group = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        group = (group << 6) | static_cast<uint32_t>(alphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((group >> bits) & 0xFF);
        }
    }
    return out;
}

// The peer of the whole suite and its fixture of routes, one route per row.
using Peer = engine_test::CloudPeer;

// Set by the environment below and null outside its SetUp and TearDown, so only running test
// bodies and their helpers may use it.
Peer* g_peer = nullptr;

// Runs once around the whole suite. The library is initialised before the peer starts and released
// after it ends, which keeps libcurl loaded between tests; the load counting in CurlBinding
// depends on that.
class QivcommEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // libcurl follows these when a channel has no proxy.
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            ::unsetenv(name);
        // A failure here leaves SetUp at once, so no peer is started and g_peer stays null; the
        // delete in TearDown accepts that.
        ASSERT_EQ(CommInitLibrary(), 0);
        g_peer = new Peer;
    }
    void TearDown() override
    {
        delete g_peer;
        g_peer = nullptr;
        CommReleaseLibrary();
    }
};

// Registered while statics are initialised, before the tests run. GoogleTest takes ownership of
// the environment and deletes it, so nothing here may do so.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new QivcommEnvironment);

// One manager, channel and request, released in order.
struct Exchange {
    // URL and proxy are set before the channel is created, because a channel keeps the URL its
    // manager had at that moment. The checks are EXPECT because a fatal assertion cannot be used
    // in a constructor.
    explicit Exchange(int32_t system, const std::string& path, const char* proxy = nullptr)
    {
        EXPECT_EQ(CommCreateManager(system, &manager), 0);
        EXPECT_EQ(CommSetUrl(manager, g_peer->url(path).c_str()), 0);
        if (proxy != nullptr) {
            EXPECT_EQ(CommSetProxy(manager, proxy), 0);
        }
        EXPECT_EQ(CommCreateChannel(manager, &channel), 0);
        EXPECT_EQ(CommCreateRequest(channel, &request), 0);
    }
    ~Exchange()
    {
        // The request goes before the manager, and the manager releases its own channel, so the
        // channel is not released here.
        CommReleaseRequest(request);
        CommReleaseManager(manager);
    }
    void* manager = nullptr;
    void* channel = nullptr;
    void* request = nullptr;
};

// Reads the status from the library's internal object, as the public interface has no call for it.
// The handle must be a live request, since the cast is unchecked.
int32_t statusOf(void* request)
{
    return static_cast<qivcomm::ZetcommRequest*>(request)->status.load();
}

// ---- packets of the file query -------------------------------------------------------------

const Bytes kMuid = "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f";
// These constants are built from plain literals, which stop at the first zero byte; none of them
// contains one. Values with zeros, such as the product bytes below, must pass their length.
const Bytes kHash = "\xa0\xa1\xa2\xa3\xa4\xa5\xa6\xa7\xa8\xa9\xaa\xab\xac\xad\xae\xaf";
const Bytes kSig81 = "\x51\x52\x53\x54\x55\x56\x57\x58\x59";

// An entry carries no length: the type byte alone fixes it. The walker expects 16 bytes after 0x80
// and 0x83, 9 after 0x81 and 32 after 0x8A, so data of another length makes a malformed entry on
// purpose.
Bytes entry(unsigned char type, const Bytes& data)
{
    return Bytes(1, static_cast<char>(type)) + data;
}

// A record: 27 prefix bytes (in the first record, bytes 2 to 26 are the header values),
// the entry count, the entries.
Bytes record(const std::vector<Bytes>& entries, bool first)
{
    Bytes prefix(27, '\0');
    // The three values fill the prefix without a gap: 2 + 16 = 18, 18 + 4 = 22, 22 + 5 = 27. Each
    // replacement has the length of what it replaces; otherwise the entry count after the prefix
    // would move. The product is little-endian: 0x39 0x30 is 0x3039, or 12345.
    if (first) {
        prefix.replace(2, 16, kMuid);
        prefix.replace(18, 4, Bytes("\x39\x30\x00\x00", 4)); // product 12345
        prefix.replace(22, 5, Bytes("\x07\x08\x09\x04\x01", 5));
    }
    Bytes out = prefix + static_cast<char>(entries.size());
    for (const auto& e : entries)
        out += e;
    return out;
}

// The count is a separate argument and is not checked against the records, so that a test can
// state a wrong one. It lies little-endian at offsets 20 and 21, after 20 filler bytes, and the
// first record starts at 22.
Bytes packet(uint16_t count, const std::vector<Bytes>& records)
{
    Bytes out(20, '\x55');
    out += static_cast<char>(count & 0xFF);
    out += static_cast<char>(count >> 8);
    for (const auto& r : records)
        out += r;
    return out;
}

// The usual valid query: one file with its hash and one signature, 22 + 28 + 17 + 10 = 77 bytes.
Bytes onePacket()
{
    return packet(1, {record({entry(0x80, kHash), entry(0x81, kSig81)}, true)});
}

// The peer logs headers as a list of name and value pairs, not as an object, so their order and
// repeats survive for the order checks.
std::vector<std::string> headerNames(const json& request)
{
    std::vector<std::string> names;
    for (const auto& h : request["headers"])
        names.push_back(h[0].get<std::string>());
    return names;
}

// Gives the first match, with the name compared by case. A missing header and an empty one both
// read as an empty text.
std::string headerValue(const json& request, const std::string& name)
{
    for (const auto& h : request["headers"]) {
        if (h[0] == name)
            return h[1].get<std::string>();
    }
    return {};
}

// The order of `expected` among the request's headers, others between them allowed.
void expectInOrder(const json& request, const std::vector<std::string>& expected)
{
    const auto names = headerNames(request);
    // Counts how many expected names were met, moving forward only. For expected A, B the headers
    // A, X, B reach 2 and pass, while B, A reach only 1 and fail.
    std::size_t at = 0;
    for (const auto& name : names) {
        if (at < expected.size() && name == expected[at])
            ++at;
    }
    EXPECT_EQ(at, expected.size()) << request["headers"].dump();
}

// ---- 7.140 argument rows -------------------------------------------------------------------

TEST(CommArguments, RefusalsAndIdleRequest)
{
    // Only 0 and 2 are protocols, so the neighbours 1 and 3 must be refused, and a refused call
    // must leave the caller's pointer null.
    void* manager = nullptr;
    EXPECT_EQ(CommCreateManager(1, &manager), COMM_FAILURE);
    EXPECT_EQ(CommCreateManager(3, &manager), COMM_FAILURE);
    EXPECT_EQ(CommCreateManager(0, nullptr), COMM_MISSING_ARGUMENT);
    EXPECT_EQ(manager, nullptr);

    Exchange ex(COMM_SYSTEM_FILE_QUERY, "/arguments");
    EXPECT_EQ(CommGetReasonCode(ex.request), COMM_FAILURE);
    EXPECT_EQ(CommAddParameter(ex.request, "PARTIAL_DOCUMENT", "x", 2), COMM_NOT_SUPPORTED);
    // Cancelling changes only a running request: an idle one stays idle here, and after the
    // refused start below a failed one stays failed. Both calls still answer 0.
    EXPECT_EQ(CommCancel(ex.request), 0);
    EXPECT_EQ(statusOf(ex.request), COMM_REQUEST_IDLE);
    EXPECT_EQ(CommStart(ex.request, nullptr, nullptr), COMM_NOT_FOUND);
    EXPECT_EQ(CommCancel(ex.request), 0);
    EXPECT_EQ(statusOf(ex.request), COMM_REQUEST_FAILED);

    const Bytes query = onePacket();
    // Every call in this table runs while the array is being filled, from top to bottom, so the
    // loop below only compares stored results. The request has already failed one start by then.
    const struct {
        const char* what;
        int32_t result;
        int32_t expected;
    } rows[] = {
        {"SetUrl null manager", CommSetUrl(nullptr, "x"), COMM_MISSING_ARGUMENT},
        {"SetUrl null URL", CommSetUrl(ex.manager, nullptr), COMM_MISSING_ARGUMENT},
        {"SetProxy null", CommSetProxy(ex.manager, nullptr), COMM_MISSING_ARGUMENT},
        {"CreateChannel null out", CommCreateChannel(ex.manager, nullptr), COMM_MISSING_ARGUMENT},
        {"GetState null", CommGetState(ex.channel, nullptr), COMM_MISSING_ARGUMENT},
        {"CreateRequest null out", CommCreateRequest(ex.channel, nullptr), COMM_MISSING_ARGUMENT},
        {"AddData null request", CommAddData(nullptr, nullptr, query.data(), 1), COMM_MISSING_ARGUMENT},
        {"AddData null data", CommAddData(ex.request, nullptr, nullptr, 5), COMM_MISSING_ARGUMENT},
        {"AddData length 0", CommAddData(ex.request, nullptr, query.data(), 0), COMM_MISSING_ARGUMENT},
        {"AddData with a name", CommAddData(ex.request, "name", query.data(), static_cast<uint32_t>(query.size())), COMM_NOT_FOUND},
        {"Start null", CommStart(nullptr, nullptr, nullptr), COMM_MISSING_ARGUMENT},
        {"Cancel null", CommCancel(nullptr), COMM_MISSING_ARGUMENT},
        {"ReasonCode null", CommGetReasonCode(nullptr), COMM_MISSING_ARGUMENT},
        {"GetParameter file query", CommGetParameter(ex.request, "PARTIAL_DOCUMENT", nullptr, nullptr), COMM_MISSING_ARGUMENT},
        {"release null manager", CommReleaseManager(nullptr), 0},
        {"release null channel", CommReleaseChannel(nullptr), 0},
        {"release null request", CommReleaseRequest(nullptr), 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.result, row.expected) << row.what;
    uint32_t length = 4;
    char buffer[4];
    // The same call with null pointers answered COMM_MISSING_ARGUMENT in the table, so arguments
    // are checked before the protocol. With a real buffer the file query reports that it has no
    // such parameter.
    EXPECT_EQ(CommGetParameter(ex.request, "PARTIAL_DOCUMENT", buffer, &length), COMM_NOT_SUPPORTED);
    EXPECT_EQ(CommGetData(ex.request, "Unknown", buffer, &length), COMM_NOT_FOUND);
}

// ---- the file query's packet walk ----------------------------------------------------------

TEST(RuvelaBody, PacketWalk)
{
    const Bytes sig83(16, '\x83');
    const Bytes sig8a(32, '\x8a');
    // A malformed first record refuses the whole packet, since the header values are in it. A
    // malformed or missing later record only ends the walk, and the files before it are kept: a
    // count of 3 with one record gives 1 file.
    const struct {
        const char* what;
        Bytes packet;
        int files; // -1: refused
    } rows[] = {
        {"one record, every type", packet(1, {record({entry(0x80, kHash), entry(0x81, kSig81), entry(0x83, sig83), entry(0x8A, sig8a)}, true)}), 1},
        {"no entries", packet(1, {record({}, true)}), 1},
        {"two records", packet(2, {record({entry(0x80, kHash)}, true), record({entry(0x81, kSig81)}, false)}), 2},
        {"second record of type 0x82", packet(2, {record({entry(0x80, kHash)}, true), record({entry(0x82, kHash)}, false)}), 1},
        {"first record of type 0x82", packet(1, {record({entry(0x82, kHash)}, true)}), -1},
        {"0x8A short by one", packet(1, {record({entry(0x8A, sig8a.substr(1))}, true)}), -1},
        {"count beyond the records", packet(3, {record({entry(0x80, kHash)}, true)}), 1},
        {"count 0", packet(0, {record({}, true)}), 0},
        {"27 bytes left", packet(1, {record({}, true).substr(0, 27)}), -1},
    };
    for (const auto& row : rows) {
        uint32_t size = 0;
        const auto length = static_cast<uint32_t>(row.packet.size());
        // Asking without a buffer yields the size, and a refused packet already shows itself here.
        // With a count of 0 the size is 0, yet the answer is still COMM_BUFFER_TOO_SMALL; the
        // second call then succeeds with the empty string's non-null pointer.
        const int32_t asked = createRuvelaBody(row.packet.data(), length, nullptr, &size);
        if (row.files < 0) {
            EXPECT_EQ(asked, COMM_FAILURE) << row.what;
            continue;
        }
        ASSERT_EQ(asked, COMM_BUFFER_TOO_SMALL) << row.what;
        std::string body(size, '\0');
        ASSERT_EQ(createRuvelaBody(row.packet.data(), length, body.data(), &size), 0) << row.what;
        ZAvezozed::FilesQuery query;
        // The partial parse does not insist on required fields, and some rows have files without a
        // 0x80 entry and so without a hash.
        ASSERT_TRUE(query.ParsePartialFromString(body)) << row.what;
        EXPECT_EQ(query.files_size(), row.files) << row.what;
    }
    // Entries in order, each type to its cloud type.
    const Bytes all = packet(1, {record({entry(0x81, kSig81), entry(0x80, kHash), entry(0x83, sig83), entry(0x8A, sig8a)}, true)});
    // The buffer is larger than needed on purpose. The call stores the written size back, and only
    // that many bytes may be parsed, because the zeros after them are not valid message data.
    uint32_t size = 1024;
    std::string body(size, '\0');
    ASSERT_EQ(createRuvelaBody(all.data(), static_cast<uint32_t>(all.size()), body.data(), &size), 0);
    ZAvezozed::FilesQuery query;
    ASSERT_TRUE(query.ParseFromArray(body.data(), static_cast<int>(size)));
    EXPECT_EQ(query.files(0).hash(), kHash);
    // Four entries give three signatures, because 0x80 becomes the file's hash wherever it stands.
    // The others keep their order and are renumbered: 0x81 to 1, 0x83 to 3, 0x8A to 19.
    ASSERT_EQ(query.files(0).signatures_size(), 3);
    EXPECT_EQ(query.files(0).signatures(0).type(), 1u);
    EXPECT_EQ(query.files(0).signatures(1).type(), 3u);
    EXPECT_EQ(query.files(0).signatures(2).type(), 19u);
    EXPECT_EQ(query.files(0).signatures(2).data(), sig8a);
}

TEST(RuvelaBody, WalkersCheckTheBytesLeft)
{
    const struct {
        const char* what;
        Bytes bytes;
        bool valid;
        uint32_t leftAfter;
    } signatures[] = {
        {"0x80 whole", entry(0x80, kHash), true, 0},
        {"0x80 with one more byte", entry(0x80, kHash) + "x", true, 1},
        {"0x81 whole", entry(0x81, kSig81), true, 0},
        {"0x83 short by one", entry(0x83, kHash.substr(1)), false, 0},
        {"0x8A short by one", entry(0x8A, Bytes(31, 'a')), false, 0},
        {"0x8A whole", entry(0x8A, Bytes(32, 'a')), true, 0},
        {"unknown type", entry(0x82, kHash), false, 0},
        {"nothing left", "", false, 0},
    };
    for (const auto& row : signatures) {
        SIGNATURE_T slot {};
        uint32_t left = static_cast<uint32_t>(row.bytes.size());
        const auto* start = reinterpret_cast<const uint8_t*>(row.bytes.data());
        const uint8_t* next = parseSignature(start, &left, &slot);
        EXPECT_EQ(next != nullptr, row.valid) << row.what;
        // The pointer and the remaining count must move together. For 0x80 with one extra byte, 18
        // bytes go in: 1 is left, the next position is start + 17, and the slot length is 16, the
        // type byte not counted.
        if (next != nullptr) {
            EXPECT_EQ(left, row.leftAfter) << row.what;
            EXPECT_EQ(next, start + row.bytes.size() - row.leftAfter) << row.what;
            EXPECT_EQ(slot.length + 1u, row.bytes.size() - row.leftAfter) << row.what;
        }
    }
    // The record is static because it takes 1 + 256 * 258 = 66049 bytes, much for a stack frame.
    // It keeps the contents of earlier calls, so only the returned pointer is judged. The count is
    // taken by value, which gives each call its own.
    auto fileOf = [](const Bytes& bytes, uint32_t left) {
        static FILEQUERY_T file;
        return parseFile(reinterpret_cast<const uint8_t*>(bytes.data()), &left, &file) != nullptr;
    };
    const Bytes empty = record({}, false);
    // 28 bytes are the smallest record: the 27-byte prefix and an entry count of 0. With 27 the
    // count byte itself is out of reach.
    EXPECT_TRUE(fileOf(empty, 28));
    EXPECT_FALSE(fileOf(empty, 27)) << "27 bytes left";
    const Bytes one = record({entry(0x81, kSig81)}, false);
    EXPECT_TRUE(fileOf(one, static_cast<uint32_t>(one.size())));
    // The last byte is still there in memory; only the stated count is short. The refusal
    // therefore proves that the walker obeys the count.
    EXPECT_FALSE(fileOf(one, static_cast<uint32_t>(one.size() - 1))) << "its entry short by one";
}

TEST(RuvelaBody, ResponseOfOurOwnEncoding)
{
    ZAvezozed::FilesResponse answer;
    auto* file = answer.add_files();
    // Four bytes longer than the 16 a verdict record has room for, so the hash must come back cut.
    file->set_hash(Bytes(20, 'h'));
    file->set_classification(ZAvezozed::CLASSIFICATION_4);
    file->set_iswanted(true);
    file->set_malwareid(-2);
    const std::string body = answer.SerializeAsString();
    _TRuvelaResponse* response = parseRuvelaResponse(200, body.data(), static_cast<uint32_t>(body.size()));
    ASSERT_NE(response, nullptr);
    ASSERT_EQ(response->count, 1u);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(response->records), 16), Bytes(16, 'h'));
    uint32_t value;
    std::memcpy(&value, response->records + 16, 4);
    EXPECT_EQ(value, 4u);
    // Fields start after the 16-byte hash and take 4 bytes each. The malware id is the eleventh,
    // at 16 + 10 * 4 = 56, and a negative value keeps its two's complement bits.
    std::memcpy(&value, response->records + 56, 4);
    EXPECT_EQ(value, static_cast<uint32_t>(-2));
    // The records are a separate allocation and must be freed before the response that points to
    // them.
    Pfree(response->records);
    Pfree(response);
    // The body is the same valid one, but any files in it are ignored under a 404: no records are
    // allocated, so only the response is freed.
    response = parseRuvelaResponse(404, body.data(), static_cast<uint32_t>(body.size()));
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->count, 0u);
    EXPECT_EQ(response->records, nullptr);
    Pfree(response);
}

// ---- the file query against the peer -------------------------------------------------------

TEST(RuvelaExchange, PostsHeaderAndBody)
{
    Exchange ex(COMM_SYSTEM_FILE_QUERY, "/query/one");
    const Bytes query = onePacket();
    ASSERT_EQ(CommAddData(ex.request, nullptr, query.data(), static_cast<uint32_t>(query.size())), 0);
    // A request holds one prepared query at a time. The second add is refused and does not disturb
    // the first, as the single file sent below shows.
    EXPECT_EQ(CommAddData(ex.request, nullptr, query.data(), static_cast<uint32_t>(query.size())), COMM_FAILURE);
    ASSERT_EQ(CommStart(ex.request, nullptr, nullptr), 0);
    EXPECT_EQ(CommGetReasonCode(ex.request), 0);

    // The peer's log is read by path. Tests use paths of their own, so these counts do not mix
    // with the exchanges of other tests.
    const auto requests = g_peer->requests("/query/one");
    ASSERT_EQ(requests.size(), 1u);
    const json& sent = requests[0];
    expectInOrder(sent, {"Content-Type", "Content-Length", "User-Agent", "X-Vqns-Header"});
    EXPECT_EQ(headerValue(sent, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(headerValue(sent, "User-Agent"), "Tivor Security Fenni");
    const Bytes body = fromHex(sent["body_hex"]);
    EXPECT_EQ(headerValue(sent, "Content-Length"), std::to_string(body.size()));
    ZAvezozed::FilesQuery decoded;
    ASSERT_TRUE(decoded.ParseFromString(body));
    ASSERT_EQ(decoded.files_size(), 1);
    EXPECT_EQ(decoded.files(0).hash(), kHash);
    ASSERT_EQ(decoded.files(0).signatures_size(), 1);
    EXPECT_EQ(decoded.files(0).signatures(0).type(), 1u);
    EXPECT_EQ(decoded.files(0).signatures(0).data(), kSig81);
    EXPECT_FALSE(decoded.has_queryversion());

    // Decoded by our own classes...
    VQNS::Header header;
    ASSERT_TRUE(header.ParseFromString(fromBase64(headerValue(sent, "X-Vqns-Header"))));
    EXPECT_EQ(header.muid(), kMuid);
    EXPECT_EQ(header.product(), 12345u);
    // Presence is checked apart from the value: the file query writes module 0 explicitly, and a
    // reader could not tell an absent field from 0 by value alone.
    EXPECT_TRUE(header.has_module());
    EXPECT_EQ(header.module(), 0u);
    EXPECT_EQ(header.fn(), 1u);
    EXPECT_EQ(header.version(), Bytes("\x07\x08\x09\x04\x01", 5));
    // ...and by the peer's.
    EXPECT_EQ(sent["header"]["Muid"], hexOf(kMuid));
    EXPECT_EQ(sent["header"]["Product"], 12345);
    // Field numbers found on the wire. The upload test without a version gets 1 to 4, so 5 is the
    // version field.
    EXPECT_EQ(sent["header"]["present"], json({1, 2, 3, 4, 5}));
    const json& files = sent["files_query"]["Files"];
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0]["Hash"], hexOf(kHash));
    EXPECT_EQ(files[0]["Signatures"], json::parse(R"([{"Type": 1, "Data": ")" + hexOf(kSig81) + R"("}])"));
}

TEST(RuvelaExchange, SecondBadRecordDroppedEmptyCountAndShortPacket)
{
    {
        Exchange ex(COMM_SYSTEM_FILE_QUERY, "/query/dropped");
        // 0x82 is not a known entry type, so the second record ends the walk. The add still
        // succeeds and one file is sent, without any sign to the caller that the other was
        // dropped.
        const Bytes query = packet(2, {record({entry(0x80, kHash)}, true), record({entry(0x82, kHash)}, false)});
        ASSERT_EQ(CommAddData(ex.request, nullptr, query.data(), static_cast<uint32_t>(query.size())), 0);
        ASSERT_EQ(CommStart(ex.request, nullptr, nullptr), 0);
        const auto requests = g_peer->requests("/query/dropped");
        ASSERT_EQ(requests.size(), 1u);
        ASSERT_EQ(requests[0]["files_query"]["Files"].size(), 1u);
        EXPECT_EQ(requests[0]["files_query"]["Files"][0]["Hash"], hexOf(kHash));
    }
    {
        Exchange ex(COMM_SYSTEM_FILE_QUERY, "/query/empty");
        // 20 lead bytes, 2 count bytes and the 27-byte prefix make 49, just enough for the header
        // values at prefix bytes 2 to 26. With a count of 0 no entry count byte is needed. The
        // 48-byte packet below loses the last version byte and is refused.
        Bytes query = packet(0, {record({}, true)}).substr(0, 49);
        ASSERT_EQ(query.size(), 49u);
        ASSERT_EQ(CommAddData(ex.request, nullptr, query.data(), 49), 0);
        ASSERT_EQ(CommStart(ex.request, nullptr, nullptr), 0);
        const auto requests = g_peer->requests("/query/empty");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(headerValue(requests[0], "Content-Length"), "0");
        EXPECT_EQ(requests[0]["body_hex"], "");
        Bytes shorter = query.substr(0, 48);
        EXPECT_EQ(CommAddData(ex.request, nullptr, shorter.data(), 48), COMM_FAILURE);
    }
}

// Adds the hash to a copy of the other fields, which gives one file in the form the peer's routes
// take.
json verdict(const std::string& hash, const json& more)
{
    json v = more;
    v["Hash"] = hash;
    return v;
}

TEST(RuvelaExchange, VerdictRecords)
{
    // The first hash has 21 bytes and must be cut to 16; the second has 10 and must be padded with
    // zeros. The first verdict sets every field to a value of its own, apart from the two flags,
    // so swapped fields show up.
    g_peer->route("/query/verdicts",
                  {{"files",
                    {verdict(hexOf(kHash) + "0102030405", {{"Classification", 2}, {"IsWanted", true}, {"Prevalence", 3},
                                                          {"Stored", true}, {"Firstseen", -5}, {"Category", 6},
                                                          {"Type", 7}, {"Flags", 8}, {"DetectionId", 9}, {"ActionId", 10},
                                                          {"MalwareId", 11}, {"WinnerTech", 12}}),
                     verdict("00112233445566778899", {{"Classification", 7}, {"IsWanted", false}})}}});
    Exchange ex(COMM_SYSTEM_FILE_QUERY, "/query/verdicts");
    const Bytes query = onePacket();
    ASSERT_EQ(CommAddData(ex.request, nullptr, query.data(), static_cast<uint32_t>(query.size())), 0);
    ASSERT_EQ(CommStart(ex.request, nullptr, nullptr), 0);
    ASSERT_EQ(CommGetReasonCode(ex.request), 0);

    Bytes data(100, '\0');
    // Too small on purpose. The answer is a 2-byte count and, for each verdict, a 2-byte index and
    // an 84-byte record: 2 + 2 * 86 = 174.
    uint32_t length = 100;
    ASSERT_EQ(CommGetData(ex.request, "RuvelaResponse", data.data(), &length), COMM_BUFFER_TOO_SMALL);
    ASSERT_EQ(length, 174u);
    data.assign(174, '\0');
    ASSERT_EQ(CommGetData(ex.request, "RuvelaResponse", data.data(), &length), 0);
    // The bytes are made unsigned before they are joined; a plain char of 0x80 or more could be
    // negative and spoil the upper bits.
    auto u16 = [&](std::size_t at) { return static_cast<unsigned>(static_cast<uint8_t>(data[at]) | (static_cast<uint8_t>(data[at + 1]) << 8)); };
    // Copied and not read through a pointer, since the 2-byte indexes push fields off 4-byte
    // boundaries: the second record's first field is at 88 + 2 + 16 = 106.
    auto u32 = [&](std::size_t at) {
        uint32_t v;
        std::memcpy(&v, data.data() + at, 4);
        return v;
    };
    EXPECT_EQ(u16(0), 2u);
    EXPECT_EQ(u16(2), 0u);
    EXPECT_EQ(data.substr(4, 16), kHash);
    // The expected values in record order, the flags as 1. Twelve fields of 4 bytes after the hash
    // end at 16 + 48 = 64, and the 20 bytes from there to 84 must be zero.
    const uint32_t fields[] = {2, 1, 3, 1, static_cast<uint32_t>(-5), 6, 7, 8, 9, 10, 11, 12};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        EXPECT_EQ(u32(4 + 16 + 4 * i), fields[i]) << "field " << i;
    EXPECT_EQ(data.substr(4 + 64, 20), Bytes(20, '\0'));
    const std::size_t second = 2 + 86;
    EXPECT_EQ(u16(second), 1u);
    EXPECT_EQ(data.substr(second + 2, 16), Bytes("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99", 10) + Bytes(6, '\0'));
    EXPECT_EQ(u32(second + 2 + 16), 0u) << "a Classification of 7 reads 0";

    uint32_t value = 0;
    length = 4;
    EXPECT_EQ(CommGetData(ex.request, "RequestError", &value, &length), 0);
    EXPECT_EQ(value, 0u);
    length = 2;
    EXPECT_EQ(CommGetData(ex.request, "RequestElapsedTime", &value, &length), COMM_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 4u);
}

TEST(RuvelaExchange, Http500)
{
    g_peer->route("/query/500", {{"status", 500}});
    Exchange ex(COMM_SYSTEM_FILE_QUERY, "/query/500");
    const Bytes query = onePacket();
    ASSERT_EQ(CommAddData(ex.request, nullptr, query.data(), static_cast<uint32_t>(query.size())), 0);
    // An HTTP error is still a finished exchange, so the start answers 0 and only the reason code
    // tells of the failure. A response exists as well, and its data is just a count of 0, which
    // must overwrite the 0x7f filler.
    EXPECT_EQ(CommStart(ex.request, nullptr, nullptr), 0);
    EXPECT_EQ(CommGetReasonCode(ex.request), COMM_FAILURE);
    Bytes data(8, '\x7f');
    uint32_t length = 8;
    ASSERT_EQ(CommGetData(ex.request, "RuvelaResponse", data.data(), &length), 0);
    EXPECT_EQ(data.substr(0, 2), Bytes(2, '\0'));
    EXPECT_EQ(g_peer->requests("/query/500").size(), 2u) << "a status other than 200 is tried twice";
}

TEST(RuvelaExchange, RetryAfterADroppedFirstAttemptSucceeds)
{
    g_peer->route("/query/drop", {{"drop_first", true}, {"files", {verdict(hexOf(kHash), {{"Classification", 1}, {"IsWanted", false}})}}});
    Exchange ex(COMM_SYSTEM_FILE_QUERY, "/query/drop");
    const Bytes query = onePacket();
    ASSERT_EQ(CommAddData(ex.request, nullptr, query.data(), static_cast<uint32_t>(query.size())), 0);
    EXPECT_EQ(CommStart(ex.request, nullptr, nullptr), 0);
    EXPECT_EQ(CommGetReasonCode(ex.request), 0);
    EXPECT_EQ(g_peer->requests("/query/drop").size(), 2u);
    // Room for the count alone is refused when a verdict follows: 2 + 86 = 88 bytes are needed.
    // This also shows that the answer of the second attempt was kept.
    uint32_t length = 2;
    uint16_t count = 0;
    ASSERT_EQ(CommGetData(ex.request, "RuvelaResponse", &count, &length), COMM_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 88u);
}

TEST(RuvelaExchange, CancelFromAnotherThread)
{
    g_peer->route("/query/slow", {{"delay_ms", 3000}});
    Exchange ex(COMM_SYSTEM_FILE_QUERY, "/query/slow");
    const Bytes query = onePacket();
    ASSERT_EQ(CommAddData(ex.request, nullptr, query.data(), static_cast<uint32_t>(query.size())), 0);
    // Written by the cancelling thread and read here, hence atomic. It holds the clock's plain
    // tick count, which is turned back into a time point after the join.
    std::atomic<std::chrono::steady_clock::time_point::rep> cancelledAt {0};
    std::thread canceller([&] {
        // Cancel once the exchange runs and the peer holds the request.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The deadline keeps the join below from hanging for good if the request never reaches the
        // peer.
        while (g_peer->requests("/query/slow").empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancelledAt = std::chrono::steady_clock::now().time_since_epoch().count();
        CommCancel(ex.request);
    });
    CommStart(ex.request, nullptr, nullptr);
    // Taken before the join, so that waiting for the other thread does not count towards the
    // measured delay.
    const auto returned = std::chrono::steady_clock::now();
    canceller.join();
    const std::chrono::steady_clock::time_point cancelled {std::chrono::steady_clock::duration(cancelledAt.load())};
    EXPECT_LT(returned - cancelled, std::chrono::seconds(1)) << "the peer holds its answer for 3 s";
    EXPECT_EQ(CommGetReasonCode(ex.request), COMM_FAILURE);
}

TEST(RuvelaExchange, CallbackSeesTheResponseBeforeTheFinalStatus)
{
    Exchange ex(COMM_SYSTEM_FILE_QUERY, "/query/callback");
    const Bytes query = onePacket();
    ASSERT_EQ(CommAddData(ex.request, nullptr, query.data(), static_cast<uint32_t>(query.size())), 0);
    // The starting status and reason differ from the values expected below, so a callback that
    // never ran would fail the test. The data result starts at its expected value and proves
    // nothing alone.
    struct Seen {
        int32_t status = -1;
        int32_t reason = 0;
        int32_t data = 0;
    } seen;
    // Has no captures, so it converts to the plain function pointer CommStart takes; the results
    // travel through the context. While it runs, the reason code still reads COMM_FAILURE though
    // the response can be read, so a callback must not judge success by that code.
    auto callback = [](void* request, void* context) {
        auto* s = static_cast<Seen*>(context);
        s->status = statusOf(request);
        s->reason = CommGetReasonCode(request);
        uint16_t count = 0;
        uint32_t length = 2;
        s->data = CommGetData(request, "RuvelaResponse", &count, &length);
    };
    ASSERT_EQ(CommStart(ex.request, callback, &seen), 0);
    EXPECT_EQ(seen.status, COMM_REQUEST_RUNNING);
    EXPECT_EQ(seen.reason, COMM_FAILURE);
    EXPECT_EQ(seen.data, 0);
    EXPECT_EQ(statusOf(ex.request), COMM_REQUEST_SUCCEEDED);
}

TEST(Channels, UrlChangeMarksExistingChannels)
{
    void* manager = nullptr;
    ASSERT_EQ(CommCreateManager(COMM_SYSTEM_FILE_QUERY, &manager), 0);
    ASSERT_EQ(CommSetUrl(manager, g_peer->url("/url/old").c_str()), 0);
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(CommCreateChannel(manager, &first), 0);
    ASSERT_EQ(CommCreateChannel(manager, &second), 0);
    // Setting the URL again marks the channels that took the old one but does not redirect them.
    // Only a channel created afterwards uses the new URL, which the two posts below confirm, one
    // on each path.
    ASSERT_EQ(CommSetUrl(manager, g_peer->url("/url/new").c_str()), 0);
    int32_t state = -1;
    ASSERT_EQ(CommGetState(first, &state), 0);
    EXPECT_EQ(state, COMM_STATE_URL_CHANGED);
    ASSERT_EQ(CommGetState(second, &state), 0);
    EXPECT_EQ(state, COMM_STATE_URL_CHANGED);
    void* third = nullptr;
    ASSERT_EQ(CommCreateChannel(manager, &third), 0);
    ASSERT_EQ(CommGetState(third, &state), 0);
    EXPECT_EQ(state, COMM_STATE_CURRENT_URL);

    for (void* channel : {first, third}) {
        void* request = nullptr;
        ASSERT_EQ(CommCreateRequest(channel, &request), 0);
        const Bytes query = onePacket();
        ASSERT_EQ(CommAddData(request, nullptr, query.data(), static_cast<uint32_t>(query.size())), 0);
        EXPECT_EQ(CommStart(request, nullptr, nullptr), 0);
        CommReleaseRequest(request);
    }
    EXPECT_EQ(g_peer->requests("/url/old").size(), 1u);
    EXPECT_EQ(g_peer->requests("/url/new").size(), 1u);
    // The manager releases its open channels and their handles.
    EXPECT_EQ(CommReleaseManager(manager), 0);
}

// ---- the sample upload ---------------------------------------------------------------------

void add(void* request, const char* name, const std::string& value, bool withNul = true)
{
    // By default the terminating zero is counted in the length, as a C caller would pass it. A
    // failed assertion leaves only this helper, and the test that called it goes on.
    ASSERT_EQ(CommAddData(request, name, value.c_str(), static_cast<uint32_t>(value.size() + (withNul ? 1 : 0))), 0) << name;
}

const std::string kMuidText = "0123456789ABCDEF0123456789abcdef";

// Adds the items shared by the question (function "3") and the send (function "1"). IDModule is
// given twice on purpose, and the header must carry 6.
void addCommon(void* request, const std::string& function, const std::string& muid = kMuidText)
{
    add(request, "MUID", muid);
    add(request, "IDProduct", "77");
    add(request, "IDModule", "5");
    add(request, "IDModule", "6"); // the later value holds
    add(request, "Function", function);
}

VQNS::Header sentHeader(const json& request)
{
    VQNS::Header header;
    EXPECT_TRUE(header.ParseFromString(fromBase64(headerValue(request, "X-Vqns-Header"))));
    return header;
}

TEST(VazQuestion, AlreadyStoredAndHeader)
{
    // One flag for each file asked about. Of these values only 1 reads as stored; 6 and 2 both
    // give 0. Three files need 3 * 4 = 12 bytes, so the first read with 8 is refused.
    g_peer->route("/vaz/ask", {{"flags", {1, 6, 2}}});
    Exchange ex(COMM_SYSTEM_SAMPLE_UPLOAD, "/vaz/ask");
    addCommon(ex.request, "3");
    add(ex.request, "Version", "1.2.3.260");
    add(ex.request, "MD5Checksum", "00112233445566778899aabbccddeeff");
    ASSERT_EQ(CommStart(ex.request, nullptr, nullptr), 0);
    ASSERT_EQ(CommGetReasonCode(ex.request), 0);

    uint32_t stored[3] = {9, 9, 9};
    uint32_t length = 8;
    ASSERT_EQ(CommGetData(ex.request, "AlreadyStored", stored, &length), COMM_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 12u);
    ASSERT_EQ(CommGetData(ex.request, "AlreadyStored", stored, &length), 0);
    EXPECT_EQ(stored[0], 1u);
    EXPECT_EQ(stored[1], 0u);
    EXPECT_EQ(stored[2], 0u);

    const auto requests = g_peer->requests("/vaz/ask");
    ASSERT_EQ(requests.size(), 1u);
    expectInOrder(requests[0], {"Content-Type", "Content-Length", "User-Agent", "X-Vqns-Header"});
    EXPECT_EQ(headerValue(requests[0], "User-Agent"), "Tivor Security MacOsX");
    const VQNS::Header header = sentHeader(requests[0]);
    EXPECT_EQ(hexOf(header.muid()), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(header.product(), 77u);
    EXPECT_EQ(header.module(), 6u);
    EXPECT_EQ(header.fn(), 3u);
    // The first three parts take one byte each and the last takes two, little-endian: 260 is
    // 0x0104, stored as 04 01.
    EXPECT_EQ(header.version(), Bytes("\x01\x02\x03\x04\x01", 5));
    EXPECT_EQ(requests[0]["upload_query"]["Files"][0]["Md5"], "00112233445566778899aabbccddeeff");
    RUZO::FileUploadQuery body;
    ASSERT_TRUE(body.ParseFromString(fromHex(requests[0]["body_hex"])));
    ASSERT_EQ(body.files_size(), 1);
    EXPECT_EQ(hexOf(body.files(0).md5()), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(requests[0]["header"]["present"], json({1, 2, 3, 4, 5}));
}

TEST(VazQuestion, MuidDashesAndAbsentVersion)
{
    Exchange ex(COMM_SYSTEM_SAMPLE_UPLOAD, "/vaz/dashes");
    // The dashes must be skipped, giving the same 16 bytes as the text without them. As no version
    // was added, the header leaves the field out instead of sending five zeros.
    addCommon(ex.request, "3", "01234567-89AB-CDEF-0123-456789abcdef");
    add(ex.request, "MD5Checksum", "00112233445566778899aabbccddeeff");
    ASSERT_EQ(CommStart(ex.request, nullptr, nullptr), 0);
    const auto requests = g_peer->requests("/vaz/dashes");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(hexOf(sentHeader(requests[0]).muid()), "0123456789abcdef0123456789abcdef");
    EXPECT_FALSE(sentHeader(requests[0]).has_version());
    EXPECT_EQ(requests[0]["header"]["present"], json({1, 2, 3, 4}));
    // The items were consumed.
    EXPECT_EQ(CommStart(ex.request, nullptr, nullptr), COMM_NOT_FOUND);
}

TEST(VazSend, HeadersAndBody)
{
    const struct {
        // The MD5 item is optional for a send: it adds an inner hash header and changes nothing
        // else.
        const char* path;
        bool md5;
    } rows[] = {{"/vaz/send/md5", true}, {"/vaz/send/plain", false}};
    for (const auto& row : rows) {
        Exchange ex(COMM_SYSTEM_SAMPLE_UPLOAD, row.path);
        addCommon(ex.request, "1");
        add(ex.request, "VAZOrigin", "origin-a");
        add(ex.request, "MD5Checksum", "00112233445566778899aabbccddeeff");
        if (row.md5)
            add(ex.request, "MD5", "ffeeddccbbaa99887766554433221100");
        add(ex.request, "timeout", "30");
        // The length is explicit because the data holds a zero byte: 4 + 1 + 5 + 1 = 11. The file
        // is added without a terminator, and the body must match it byte for byte.
        const std::string file("file\0bytes\xff", 11);
        ASSERT_EQ(CommAddData(ex.request, "fichero", file.data(), static_cast<uint32_t>(file.size())), 0);
        ASSERT_EQ(CommStart(ex.request, nullptr, nullptr), 0) << row.path;
        EXPECT_EQ(CommGetReasonCode(ex.request), 0);
        const auto requests = g_peer->requests(row.path);
        ASSERT_EQ(requests.size(), 1u) << row.path;
        std::vector<std::string> expected = {"Content-Type", "Content-Length", "User-Agent", "X-Vqns-Header", "X-Vqns-Type", "X-Vqns-Hash"};
        if (row.md5)
            expected.push_back("X-Vqns-InnerHash");
        expectInOrder(requests[0], expected);
        EXPECT_EQ(headerNames(requests[0]).back(), expected.back()) << row.path;
        EXPECT_EQ(headerValue(requests[0], "X-Vqns-Type"), "origin-a");
        EXPECT_EQ(headerValue(requests[0], "X-Vqns-Hash"), "00112233445566778899aabbccddeeff");
        const auto names = headerNames(requests[0]);
        EXPECT_EQ(std::count(names.begin(), names.end(), "X-Vqns-InnerHash"), row.md5 ? 1 : 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), "Expect"), 0);
        EXPECT_EQ(requests[0]["body_hex"], hexOf(file));
        uint32_t length = 0;
        // A response is there but has no flags, so zero bytes are needed and a null buffer is
        // enough.
        EXPECT_EQ(CommGetData(ex.request, "AlreadyStored", nullptr, &length), 0) << "a send has no per-file answer";
    }
}

TEST(VazSend, TimeoutItemLimitsTheTransfer)
{
    g_peer->route("/vaz/send/slow", {{"delay_ms", 8000}});
    Exchange ex(COMM_SYSTEM_SAMPLE_UPLOAD, "/vaz/send/slow");
    addCommon(ex.request, "1");
    add(ex.request, "VAZOrigin", "o");
    add(ex.request, "MD5Checksum", "00112233445566778899aabbccddeeff");
    add(ex.request, "fichero", "x");
    add(ex.request, "timeout", "1");
    const auto start = std::chrono::steady_clock::now();
    // Unlike an HTTP error, a transfer without any answer makes the start itself fail. No response
    // is kept, so AlreadyStored is then not found, where an answered send gives an empty result.
    EXPECT_EQ(CommStart(ex.request, nullptr, nullptr), COMM_FAILURE);
    // Two attempts of one second each, well before the peer's answer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(6000));
    EXPECT_EQ(CommGetReasonCode(ex.request), COMM_FAILURE);
    uint32_t error = 0;
    uint32_t length = 4;
    EXPECT_EQ(CommGetData(ex.request, "AlreadyStored", &error, &length), COMM_NOT_FOUND) << "no response";
}

TEST(VazSend, RefusedItemsAndFunctions)
{
    Exchange ex(COMM_SYSTEM_SAMPLE_UPLOAD, "/vaz/refused");
    EXPECT_EQ(CommStart(ex.request, nullptr, nullptr), COMM_NOT_FOUND);
    // All items of a send are present, so the refusal below comes from the function "2" alone.
    addCommon(ex.request, "2");
    add(ex.request, "VAZOrigin", "o");
    add(ex.request, "MD5Checksum", "00");
    add(ex.request, "fichero", "x");
    EXPECT_EQ(CommStart(ex.request, nullptr, nullptr), COMM_NOT_SUPPORTED);
    // Only the common items are added again. The start then lacks the others, which shows that a
    // refused start uses up the items too.
    addCommon(ex.request, "1");
    EXPECT_EQ(CommStart(ex.request, nullptr, nullptr), COMM_NOT_FOUND) << "a send without its items";
    EXPECT_EQ(CommAddData(ex.request, "Unknown", "x", 1), COMM_NOT_FOUND);
    // Texts that become header lines.
    const std::string injected = "a\r\nX-Other: b";
    // One byte over the limit: 128 characters are refused and 127 accepted. The three names tested
    // are those whose text is copied into a header line, where a line break would begin another
    // header.
    const std::string longText(128, 'a');
    for (const char* name : {"VAZOrigin", "MD5Checksum", "MD5"}) {
        EXPECT_EQ(CommAddData(ex.request, name, injected.c_str(), static_cast<uint32_t>(injected.size() + 1)), COMM_NOT_FOUND) << name;
        EXPECT_EQ(CommAddData(ex.request, name, longText.c_str(), static_cast<uint32_t>(longText.size())), COMM_NOT_FOUND) << name;
        EXPECT_EQ(CommAddData(ex.request, name, longText.c_str(), 127), 0) << name;
    }
    EXPECT_TRUE(g_peer->requests("/vaz/refused").empty());
    // The free text of the request.
    EXPECT_EQ(CommAddParameter(ex.request, "OTHER", "x", 2), COMM_NOT_SUPPORTED);
    // The text ends at its first zero byte even though 9 bytes are given, so "part" and its
    // terminator remain: 5 bytes. The refused read stores that size, and the next read uses it.
    ASSERT_EQ(CommAddParameter(ex.request, "PARTIAL_DOCUMENT", "part\0rest", 9), 0);
    char text[8];
    uint32_t length = 4;
    EXPECT_EQ(CommGetParameter(ex.request, "PARTIAL_DOCUMENT", text, &length), COMM_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 5u);
    ASSERT_EQ(CommGetParameter(ex.request, "PARTIAL_DOCUMENT", text, &length), 0);
    EXPECT_STREQ(text, "part");
}

TEST(VazText, VersionsAndHex)
{
    // Missing parts read as zero, so "10.2" fills only the first two bytes. The last part may use
    // both of its bytes, up to 65535. The length passed includes the terminating zero.
    const struct {
        const char* text;
        Bytes bytes;
    } rows[] = {
        {"1.2.3.260", Bytes("\x01\x02\x03\x04\x01", 5)},
        {"10.2", Bytes("\x0a\x02\x00\x00\x00", 5)},
        {"", Bytes(5, '\0')},
        {"7.8.9.65535", Bytes("\x07\x08\x09\xff\xff", 5)},
    };
    for (const auto& row : rows) {
        uint8_t out[5];
        toHexVersion(row.text, static_cast<uint32_t>(std::strlen(row.text) + 1), out, 5);
        EXPECT_EQ(Bytes(reinterpret_cast<char*>(out), 5), row.bytes) << row.text;
    }
    uint8_t out[4];
    // Six characters make three bytes: "0a" gives 0x0A, "Ff" gives 0xFF in either case, and "zz"
    // gives 0. The fourth byte has no text left and must still be written.
    toHex("0aFfzz", 6, out, 4);
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(out), 4), Bytes("\x0a\xff\x00\x00", 4)) << "non-digits read 0, a short text ends in zeros";
}

// ---- proxies -------------------------------------------------------------------------------

TEST(ProxyText, Parser)
{
    // The last '@' splits credentials from host, so "a@b" can be a user name. The user ends at the
    // first colon and the password starts after the last one, hence "two" in "user:one:two". A
    // 0xFF byte is dropped and makes the next character plain text, so "pa\xFF:ss" keeps its
    // colon. Without an '@' the whole text is credentials and there is no host.
    const struct {
        std::string text;
        std::string user, password;
        bool hasHost;
        std::string host;
        std::string port;
    } rows[] = {
        {"user:pass@proxy:8080", "user", "pass", true, "proxy", "8080"},
        {"user:pa\xFF:ss@127.0.0.1:3128", "user", "pa:ss", true, "127.0.0.1", "3128"},
        {"@proxy:8080", "", "", true, "proxy", "8080"},
        {"a@b:c@proxy", "a@b", "c", true, "proxy", ""},
        {"user:one:two@h:1", "user", "two", true, "h", "1"},
        {"us\xFFxer:p@h", "usxer", "p", true, "h", ""},
        {"justcredentials", "justcredentials", "", false, "", ""},
    };
    for (const auto& row : rows) {
        const auto parsed = qivcomm::parseProxyText(row.text);
        EXPECT_EQ(parsed.user, row.user) << row.text;
        EXPECT_EQ(parsed.password, row.password) << row.text;
        EXPECT_EQ(parsed.hasHost, row.hasHost) << row.text;
        EXPECT_EQ(parsed.host, row.host) << row.text;
        EXPECT_EQ(parsed.port, row.port) << row.text;
    }
}

TEST(ProxyExchange, CredentialsReachTheProxy)
{
    // The peer plays the proxy as well. It must see the full URL as the target, as a proxied
    // request carries it, and the credentials with the 0xFF marker removed.
    const std::string proxy = "user:pa\xFF:ss@127.0.0.1:" + std::to_string(g_peer->port());
    {
        Exchange ex(COMM_SYSTEM_FILE_QUERY, "/proxy/through", proxy.c_str());
        const Bytes query = onePacket();
        ASSERT_EQ(CommAddData(ex.request, nullptr, query.data(), static_cast<uint32_t>(query.size())), 0);
        ASSERT_EQ(CommStart(ex.request, nullptr, nullptr), 0);
    }
    const auto through = g_peer->requests("/proxy/through");
    ASSERT_EQ(through.size(), 1u);
    EXPECT_EQ(through[0]["target"], g_peer->url("/proxy/through"));
    EXPECT_EQ(through[0]["proxy_authorization"], "Basic dXNlcjpwYTpzcw==");
    {
        // This text names no host, so there is no proxy to use: the request goes straight to the
        // peer with only the path as its target, and the credentials are not sent.
        Exchange ex(COMM_SYSTEM_FILE_QUERY, "/proxy/direct", "user:secret");
        const Bytes query = onePacket();
        ASSERT_EQ(CommAddData(ex.request, nullptr, query.data(), static_cast<uint32_t>(query.size())), 0);
        ASSERT_EQ(CommStart(ex.request, nullptr, nullptr), 0);
    }
    const auto direct = g_peer->requests("/proxy/direct");
    ASSERT_EQ(direct.size(), 1u);
    EXPECT_EQ(direct[0]["target"], "/proxy/direct");
    EXPECT_TRUE(direct[0]["proxy_authorization"].is_null());
}

// ---- the binding ---------------------------------------------------------------------------

TEST(CurlBinding, ForwardersCountLoads)
{
    // The suite holds one load; two more and their releases leave it loaded.
    void* first = QIVCOMM_easy_init();
    void* second = QIVCOMM_easy_init();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(QIVCOMM_easy_cleanup(first), 0);
    EXPECT_EQ(QIVCOMM_easy_cleanup(second), 0);
    EXPECT_EQ(QIVCOMM_easy_cleanup(nullptr), 0) << "a null handle still releases one load";
    // Restores the suite's own load. Each easy_init took one and each cleanup gave one back,
    // including the one with a null handle: 1 + 2 - 3 = 0. Without this call the release in
    // TearDown would have no matching load; the channel created next shows that the binding works
    // again.
    EXPECT_EQ(loadCurl(), 0);
    void* manager = nullptr;
    ASSERT_EQ(CommCreateManager(COMM_SYSTEM_FILE_QUERY, &manager), 0);
    void* channel = nullptr;
    EXPECT_EQ(CommCreateChannel(manager, &channel), 0);
    CommReleaseManager(manager);
}

// A child finds the stand-in first; LD_LIBRARY_PATH is read at its start only.
engine_test::ChildResult probeWith(const char* folder, const std::string& url)
{
    ::setenv("LD_LIBRARY_PATH", folder, 1);
    auto result = engine_test::runChild({HX_LOADER_PROBE, url});
    ::unsetenv("LD_LIBRARY_PATH");
    return result;
}

TEST(CurlBinding, WithoutMultiWaitItLoadsAndPolls)
{
    // The delay leaves the transfer with nothing to do for a while, so the child has to wait
    // without the missing function. A single logged request shows that the first attempt was
    // enough.
    g_peer->route("/loader/poll", {{"delay_ms", 200}});
    const auto result = probeWith(HX_CURL_NO_WAIT_DIR, g_peer->url("/loader/poll"));
    EXPECT_EQ(result.out, "unloaded 2\nload 0\nstart 0 reason 0\n") << result.err;
    EXPECT_EQ(g_peer->requests("/loader/poll").size(), 1u);
}

TEST(CurlBinding, WithoutSocketActionItDoesNotLoad)
{
    // The load answers 1 and the child prints no start line after it, so the exchange is never
    // tried.
    const auto result = probeWith(HX_CURL_NO_SOCKET_ACTION_DIR, g_peer->url("/loader/none"));
    EXPECT_EQ(result.out, "unloaded 2\nload 1\n") << result.err;
}

TEST(CurlBinding, OldLibcurlMakesOneBlockingAttempt)
{
    // A dropped first request is not tried again by the blocking transfer.
    g_peer->route("/loader/old", {{"drop_first", true}});
    // The peer drops the first request and this child makes no second one, so both the start and
    // the reason code fail. Compare the file query on a dropping route, which logs two requests.
    auto result = probeWith(HX_CURL_OLD_VERSION_DIR, g_peer->url("/loader/old"));
    EXPECT_EQ(result.out, "unloaded 2\nload 0\nstart -256 reason -256\n") << result.err;
    EXPECT_EQ(g_peer->requests("/loader/old").size(), 1u);
    // The same route again in a new child: the one drop is used up, so the single attempt now
    // succeeds.
    result = probeWith(HX_CURL_OLD_VERSION_DIR, g_peer->url("/loader/old"));
    EXPECT_EQ(result.out, "unloaded 2\nload 0\nstart 0 reason 0\n") << result.err;
}

TEST(ResponseData, BodiesStopAtTheirLimit)
{
    _TResponseData response {nullptr, 0};
    // One piece is 1 MiB, so sixteen of them reach the limit of 16777216 bytes exactly. The limit
    // itself is still accepted, and the closing zero lies beyond it.
    const std::string piece(1 << 20, 'x');
    uint32_t taken = 0;
    for (int i = 0; i < 16; ++i)
        taken += curlWriteCallback(piece.data(), 1, static_cast<uint32_t>(piece.size()), &response);
    EXPECT_EQ(taken, QIVCOMM_MAX_BODY);
    EXPECT_EQ(response.data[response.length], '\0');
    // One byte more is refused with 0. libcurl treats a count other than the one it offered as a
    // write error and ends the transfer.
    EXPECT_EQ(curlWriteCallback("y", 1, 1, &response), 0u);
    EXPECT_EQ(curlWriteCallback("y", 1, 1, nullptr), 0u);
    EXPECT_EQ(curlResponseCallback(nullptr, &response), COMM_MISSING_ARGUMENT);
    // The callback grew this buffer from the engine allocator, and the caller owns it.
    Pfree(response.data);
}

} // namespace
