/*
 * Checks the quarantine key's helpers from outside: the class chosen for a detection, the CRC-32
 * of a file's head and the key's text. The key is tested by a round trip, in which
 * encodeDiscardInfo writes it and a separate Base64 decoder and the protobuf parser read it back.
 * Line breaks are checked on the text itself, since the decoder skips them. Files are made in a
 * temporary folder, so no quarantine object is needed.
 */
#include "Tivor/Quarantine/QuarantineManager.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"
#include "service_api/service_api.pb.h"

#include <Poco/Base64Decoder.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

#include <sstream>

using Tivor::QuarantineManager;

namespace {

Tivor::ServiceAPI::QuarantineItemDiscardInfo decoded(const std::string& text)
{
    std::istringstream in(text);
    Poco::Base64Decoder decoder(in);
    std::string bytes;
    Poco::StreamCopier::copyToString(decoder, bytes);
    Tivor::ServiceAPI::QuarantineItemDiscardInfo message;
    // EXPECT rather than ASSERT, as a fatal assertion can only stand in a function returning void.
    EXPECT_TRUE(message.ParseFromString(bytes)) << text;
    return message;
}

TEST(QuarantineKey, ClassifyDetection)
{
    struct Case {
        const char* type;
        const char* subtype;
        const char* detection;
        const char* action;
        unsigned code;
    };
    // The pairs show which field decides: "5" with action "3" gives 3, but detection "0" with the
    // same action gives 0, or 1 when the type is "20". Empty and placeholder texts match nothing
    // and give 0.
    const Case cases[] = {
        {"200", "0", "0", "0", 3},   {"1", "112", "0", "0", 3},  {"1", "1", "5", "3", 3},
        {"1", "1", "5", "10", 3},    {"1", "1", "5", "7", 3},    {"1", "1", "0", "3", 0},
        {"20", "1", "0", "3", 1},    {"20", "1", "5", "4", 1},   {"100", "1", "5", "1", 2},
        {"7", "1", "5", "1", 0},     {"", "", "", "", 0},        {"<non existed>", "<non existed>", "<non existed>", "<non existed>", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuarantineManager::classifyDetection(c.type, c.subtype, c.detection, c.action), c.code)
            << c.type << " " << c.subtype << " " << c.detection << " " << c.action;
}

TEST(QuarantineKey, Crc32)
{
    hx::test::TempDir dir;
    // The "abc" after the nine digits must not count: 0xCBF43926 is the well-known CRC-32 check
    // value of "123456789" alone.
    hx::test::writeFile(dir / "digits", "123456789abc");
    EXPECT_EQ(QuarantineManager::crc32(dir / "digits", 9), 0xCBF43926u);
    EXPECT_EQ(QuarantineManager::crc32(dir / "digits", 0), 0u);
    hx::test::LogCapture log("QRNTN");
    EXPECT_EQ(QuarantineManager::crc32(dir / "missing", 9), 0u);
    EXPECT_TRUE(log.contains("ERROR Cannot open file " + dir / "missing"));
}

TEST(QuarantineKey, DiscardInfoDecodesToItsFourFields)
{
    const std::string md5 = "0123456789abcdef0123456789abcdef";
    const std::string text = QuarantineManager::encodeDiscardInfo({7, 4096, 0xCBF43926u, md5, "/data/archive.zip"});
    EXPECT_EQ(text.find("\r\n"), std::string::npos) << text;
    // 72 characters hold 54 message bytes, so a key with a 32-character hash fits on one line.
    EXPECT_LE(text.size(), 72u);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    const auto message = decoded(text);
    EXPECT_EQ(message.flags(), 7u);
    EXPECT_EQ(message.size(), 4096u);
    EXPECT_EQ(message.crc32(), 0xCBF43926u);
    EXPECT_EQ(message.hash(), md5);
}

TEST(QuarantineKey, LongKeyBreaksAfterEachRunOf72)
{
    // A hash of 64 characters takes the message past the 54 bytes of one line, yet not past the
    // 108 of two, so exactly one break is due.
    const std::string hash(64, 'f');
    const std::string text = QuarantineManager::encodeDiscardInfo({7, 1, 2, hash, "/p"});
    // Fatal, because the checks below need text on both sides of the break, which takes up
    // characters 72 and 73.
    ASSERT_GT(text.size(), 74u);
    EXPECT_EQ(text.substr(72, 2), "\r\n");
    EXPECT_EQ(text.find("\r\n", 74), std::string::npos);
    EXPECT_EQ(decoded(text).hash(), hash);

    // Empty and zero fields are written all the same.
    const auto empty = decoded(QuarantineManager::encodeDiscardInfo({3, 0, 0, "", "/p"}));
    // Presence is checked, not value: a field left out would also read as 0 or empty.
    EXPECT_TRUE(empty.has_size() && empty.has_crc32() && empty.has_hash());
    EXPECT_EQ(empty.flags(), 3u);
}

} // namespace
