/*
 * Pins the ACL channel's payloads byte for byte and checks how they are read back. The helpers
 * convert between bytes and spaced hex text, so an expected payload can be written out and a
 * failure can be read. Messages built here go through encode() and decode(), while hand-written
 * payloads go straight to decode() to show what it does with packed lists, cut input and noise.
 * One test takes the same path through a real frame. The tests share no state and may run in any
 * order.
 */
#include "Tivor/ACLChannel/IPCSerializer.h"

#include <czmq.h>
#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace Tivor::ACLHelper;

namespace {

// Upper case with single spaces, the form in which the expected payloads are written. Reading the
// bytes as unsigned char keeps the table index between 0 and 15 for bytes above 7F.
std::string hex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char byte : bytes) {
        if (!out.empty())
            out += ' ';
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// Splits at white space, so the digits must come in pairs; an empty text gives an empty payload.
std::string bytesOf(const std::string& spaced)
{
    std::string out;
    std::istringstream in(spaced);
    std::string pair;
    while (in >> pair)
        out += static_cast<char>(std::stoi(pair, nullptr, 16));
    return out;
}

std::string encoded(const IPCMessage& message)
{
    std::string payload;
    // A fatal assertion would need a function returning void, so a failed encode is recorded and
    // the payload is returned empty.
    EXPECT_TRUE(IPCSerializer::encode(message, payload));
    return payload;
}

// The other settings keep their defaults, which is why the expected bytes hold 18 00 for ALLOW and
// 20 E8 07 for 1000 ms (0x68 + 7 * 128).
ACLWorkerSettings settingsWith(std::set<int32_t> pids)
{
    ACLWorkerSettings settings;
    settings.pidWhitelist = std::move(pids);
    return settings;
}

// The two certificate texts are emptied on purpose: their usual "-" would hide whether an empty
// text is still sent.
ACLRequest requestWithIds(int32_t uid, int32_t pid)
{
    ACLRequest request;
    request.protocol = ACLRequest::HTTPS;
    request.uri = "a.example:443";
    request.sni = "";
    request.certificateCN = "";
    request.channel = 4;
    request.uid = uid;
    request.pid = pid;
    return request;
}

TEST(IPCSerializer, EncodesTheChannelBytes)
{
    struct Case {
        const char* name;
        std::shared_ptr<IPCMessage> message;
        const char* bytes;
    };
    // Reading the plain response: 08 02 is the kind, 1A 06 opens field 3 with six bytes, 08 07 is
    // the exchange, 10 00 is ALLOW and 1A 00 an empty block page. The pids given as 3, 1, 2 leave
    // in ascending order because a set holds them, packed behind one tag as 0A 03 01 02 03.
    const std::vector<Case> cases{
        {"init", std::make_shared<IPCInit>(), "08 00"},
        {"response", std::make_shared<IPCResponse>(7, ALLOW, ""), "08 02 1A 06 08 07 10 00 1A 00"},
        // The blocking category is field 4, sent only when there is one.
        {"response with its category", std::make_shared<IPCResponse>(7, DENY, "", 77),
         "08 02 1A 08 08 07 10 01 1A 00 20 4D"},
        // Its name is field 5, likewise only when there is one.
        {"response with its category's name", std::make_shared<IPCResponse>(7, DENY, "", 77, "Gambling"),
         "08 02 1A 12 08 07 10 01 1A 00 20 4D 2A 08 47 61 6D 62 6C 69 6E 67"},
        {"settings with pids", std::make_shared<IPCSettings>(settingsWith({3, 1, 2})),
         "08 03 22 0C 0A 03 01 02 03 18 00 20 E8 07 2A 00"},
        {"settings without pids", std::make_shared<IPCSettings>(settingsWith({})), "08 03 22 07 18 00 20 E8 07 2A 00"},
        // No fields 7 and 8; empty texts still travel as fields 5 and 6.
        {"request without ids", std::make_shared<IPCRequest>(9, requestWithIds(-1, -1)),
         "08 01 12 19 08 09 10 04 18 01 22 0D 61 2E 65 78 61 6D 70 6C 65 3A 34 34 33 2A 00 32 00"},
        {"log", std::make_shared<IPCLog>("hi"), "08 04 2A 04 0A 02 68 69"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(encoded(*c.message)), c.bytes) << c.name;
}

TEST(IPCSerializer, EveryKindRoundTrips)
{
    // Real ids this time, so the optional fields take part, and a negative exchange id to show
    // that the sign survives.
    ACLRequest request = requestWithIds(1000, 4321);
    request.aclTag = "tag";
    request.processName = "firefox";
    request.parentPids = {1, 2};
    const IPCRequest sentRequest(-17, request);
    // Both temporaries live until the call has ended. They are separate strings, but the same
    // message encodes to the same bytes, so the pointer of one fits the size of the other.
    auto back = IPCSerializer::decode(encoded(sentRequest).data(), encoded(sentRequest).size());
    ASSERT_EQ(back->type(), IPCMessage::REQUEST);
    const auto& gotRequest = static_cast<const IPCRequest&>(*back);
    EXPECT_EQ(gotRequest.exchangeID(), -17);
    // What the helper keeps for itself does not travel.
    ACLRequest expected = request;
    expected.aclTag.clear();
    expected.processName.clear();
    expected.parentPids.clear();
    EXPECT_EQ(gotRequest.requestData(), expected);

    const IPCRequest unknownIds(3, requestWithIds(-1, -1));
    // The -1 values come back although no id was on the wire.
    back = IPCSerializer::decode(encoded(unknownIds).data(), encoded(unknownIds).size());
    EXPECT_EQ(static_cast<const IPCRequest&>(*back).requestData().uid, -1);
    EXPECT_EQ(static_cast<const IPCRequest&>(*back).requestData().pid, -1);

    const IPCResponse response(123456, DENY, "block.example/b?cat=1001");
    back = IPCSerializer::decode(encoded(response).data(), encoded(response).size());
    ASSERT_EQ(back->type(), IPCMessage::RESPONSE);
    const auto& gotResponse = static_cast<const IPCResponse&>(*back);
    EXPECT_EQ(gotResponse.exchangeID(), 123456);
    EXPECT_EQ(gotResponse.action(), DENY);
    EXPECT_EQ(gotResponse.redirectURI(), "block.example/b?cat=1001");
    EXPECT_EQ(gotResponse.blockingCategory(), 0);
    // A category may come without a name; the name then reads as empty.
    const IPCResponse categorised(5, DENY, "", 1001);
    back = IPCSerializer::decode(encoded(categorised).data(), encoded(categorised).size());
    EXPECT_EQ(static_cast<const IPCResponse&>(*back).blockingCategory(), 1001);
    EXPECT_EQ(static_cast<const IPCResponse&>(*back).blockingCategoryName(), "");
    const IPCResponse named(6, DENY, "", 77, "Arts & \"Culture\"");
    back = IPCSerializer::decode(encoded(named).data(), encoded(named).size());
    EXPECT_EQ(static_cast<const IPCResponse&>(*back).blockingCategory(), 77);
    EXPECT_EQ(static_cast<const IPCResponse&>(*back).blockingCategoryName(), "Arts & \"Culture\"");
    // A category no 16 bits hold is none rather than another one.
    const std::string wide = bytesOf("08 02 1A 09 08 07 10 01 1A 00 20 F0 A2 04");
    // F0 A2 04 is 112 + 34 * 128 + 4 * 16384 = 70000. Cutting it to 16 bits would give 4464, a
    // different category.
    back = IPCSerializer::decode(wide.data(), wide.size());
    ASSERT_EQ(back->type(), IPCMessage::RESPONSE);
    EXPECT_EQ(static_cast<const IPCResponse&>(*back).blockingCategory(), 0);

    // The timeout of 1 << 40 would not survive a 32-bit field, and -4 tests a negative id in the
    // list. The log flag is not listed and keeps its default, true.
    ACLWorkerSettings settings{{-4, 9, 2}, {1000}, "http://blk.example/p#f", ERROR, 1LL << 40};
    const IPCSettings sentSettings(settings);
    back = IPCSerializer::decode(encoded(sentSettings).data(), encoded(sentSettings).size());
    ASSERT_EQ(back->type(), IPCMessage::SETTINGS);
    EXPECT_EQ(static_cast<const IPCSettings&>(*back).settings(), settings);
    // A service that keeps no helper lines says so; one that says nothing keeps them.
    ACLWorkerSettings quiet = settings;
    quiet.logToService = false;
    back = IPCSerializer::decode(encoded(IPCSettings(quiet)).data(), encoded(IPCSettings(quiet)).size());
    EXPECT_FALSE(static_cast<const IPCSettings&>(*back).settings().logToService);
    // The default flag adds no byte: these are the same bytes as for settings without pids in the
    // table above.
    EXPECT_EQ(hex(encoded(IPCSettings(settingsWith({})))), "08 03 22 07 18 00 20 E8 07 2A 00");
    back = IPCSerializer::decode(encoded(IPCSettings(settingsWith({}))).data(),
                                 encoded(IPCSettings(settingsWith({}))).size());
    EXPECT_TRUE(static_cast<const IPCSettings&>(*back).settings().logToService);

    // The explicit length of 13 keeps the text behind the NUL; without it the string would end
    // after "line".
    const IPCLog log(std::string("line\0with nul", 13));
    back = IPCSerializer::decode(encoded(log).data(), encoded(log).size());
    ASSERT_EQ(back->type(), IPCMessage::LOG);
    EXPECT_EQ(static_cast<const IPCLog&>(*back).message(), log.message());
}

TEST(IPCSerializer, ZeroMQFrameCarriesThePayload)
{
    // The old content is 11 bytes and the new payload 10, so a leftover byte would show in the
    // comparison below.
    zframe_t* frame = zframe_new("old content", 11);
    ASSERT_TRUE(IPCSerializer::serialize(frame, IPCResponse(7, ALLOW, "")));
    EXPECT_EQ(hex(std::string(reinterpret_cast<const char*>(zframe_data(frame)), zframe_size(frame))),
              "08 02 1A 06 08 07 10 00 1A 00");
    const auto back = IPCSerializer::deserialize(frame);
    EXPECT_EQ(back->type(), IPCMessage::RESPONSE);
    zframe_destroy(&frame);
}

TEST(IPCSerializer, SetsArriveUnpackedOrPackedAndCollapse)
{
    // Field 1 unpacked twice (5 and 3) and packed (3 again), field 2 unpacked (7).
    const std::string payload = bytesOf("08 03 22 15 08 05 08 03 0A 01 03 10 07 18 00 20 DC 0B 2A 05 68 74 74 70 3A");
    // The body length 15 is hexadecimal for 21 bytes. Pid 3 arrives twice, once in each form, and
    // must end up in the set once.
    const auto back = IPCSerializer::decode(payload.data(), payload.size());
    ASSERT_EQ(back->type(), IPCMessage::SETTINGS);
    const ACLWorkerSettings& got = static_cast<const IPCSettings&>(*back).settings();
    EXPECT_EQ(got.pidWhitelist, (std::set<int32_t>{3, 5}));
    EXPECT_EQ(got.uidWhitelist, (std::set<int32_t>{7}));
    // DC 0B is 92 + 11 * 128.
    EXPECT_EQ(got.timeout, 1500);
    EXPECT_EQ(got.redirectURI, "http:");
}

TEST(IPCSerializer, DamagedPayloadsKeepWhatWasRead)
{
    struct Case {
        const char* name;
        const char* bytes;
        IPCMessage::Type kind;
    };
    // The first four payloads give no usable kind and so count as INIT. The cut request promises
    // 16 bytes of body and brings 8, and the garbage is a tag that does not end; in both the kind
    // was read before the fault and stands.
    const std::vector<Case> cases{
        {"empty", "", IPCMessage::INIT},
        {"no type, only a log", "2A 04 0A 02 68 69", IPCMessage::INIT},
        {"type cut", "08", IPCMessage::INIT},
        {"kind out of range", "08 07", IPCMessage::INIT},
        {"response without its body", "08 02", IPCMessage::RESPONSE},
        {"request cut in its uri", "08 01 12 10 08 05 18 00 22 0A 68 74", IPCMessage::REQUEST},
        {"garbage after the type", "08 03 FF FF FF", IPCMessage::SETTINGS},
    };
    for (const Case& c : cases) {
        const std::string payload = bytesOf(c.bytes);
        const auto back = IPCSerializer::decode(payload.data(), payload.size());
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(back->type(), c.kind) << c.name;
    }
    // Absent ids of a request read as unknown, an absent channel as 0.
    const std::string bare = bytesOf("08 01 12 02 08 05");
    // The body holds just 08 05, the exchange id. The text reads as empty and not as "-", since
    // the wire's default replaces the one of ACLRequest.
    const auto request = IPCSerializer::decode(bare.data(), bare.size());
    ASSERT_EQ(request->type(), IPCMessage::REQUEST);
    const auto& data = static_cast<const IPCRequest&>(*request).requestData();
    EXPECT_EQ(static_cast<const IPCRequest&>(*request).exchangeID(), 5);
    EXPECT_EQ(data.uid, -1);
    EXPECT_EQ(data.pid, -1);
    EXPECT_EQ(data.channel, 0);
    EXPECT_EQ(data.uri, "");
}

TEST(IPCSerializer, RandomPayloadsAlwaysDecode)
{
    // A fixed seed repeats the same payloads on each run, so a failure can be reproduced; the
    // failing payload is printed as hex.
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> length(0, 64);
    // The distribution is over int because the standard does not allow a character type here.
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 10000; ++round) {
        std::string payload(static_cast<size_t>(length(random)), '\0');
        for (char& c : payload)
            c = static_cast<char>(byte(random));
        const auto message = IPCSerializer::decode(payload.data(), payload.size());
        // Holds for random kinds too, since an undeclared number leaves the kind at INIT.
        ASSERT_NE(message, nullptr) << hex(payload);
        ASSERT_LE(message->type(), IPCMessage::LOG);
    }
}

TEST(IPCSerializer, LogTexts)
{
    std::ostringstream out;
    // The value 9 has no text, so nothing stands between the last space and the bar. The set
    // prints in ascending order, not as listed.
    out << ALLOW << ' ' << DENY << ' ' << ERROR << ' ' << static_cast<ACL_RESPONSE_ACTION>(9) << '|'
        << std::set<int32_t>{3, -1, 2} << std::set<int32_t>{};
    EXPECT_EQ(out.str(), "ALLOW DENY ERROR |[-1, 2, 3][]");
}

} // namespace
