/*
 * Checks the operations against exact bytes. Request tests append ops to a stream and compare the
 * content; result tests put a success head before a body and call Read, which takes the head and
 * then the op's own part. Strings travel with every byte rotated, so expected bytes are built with
 * the same rotation or with the library's string writer. Several cases also check that nothing is
 * left in the stream, which would show a field missed by the reader.
 */
#include "ClassifyUrlAnswer.h"
#include "ResolverString.h"
#include "UrlRoadOps.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

namespace RAVOSDK {
namespace {

std::string Bytes(const CProtocolStream& stream)
{
    // The length is passed explicitly because the content is binary and holds zero bytes.
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetLength());
}

void Fill(CProtocolStream& stream, const std::string& bytes)
{
    stream.Write(bytes.data(), static_cast<unsigned long>(bytes.size()));
}

std::string Rotated(const std::string& text)
{
    // Rotates each byte left by one bit, with the top bit coming round to the bottom: "s" is 0x73
    // and becomes 0xE6.
    std::string out;
    for (unsigned char c : text)
        out += static_cast<char>((c << 1) | (c >> 7));
    return out;
}

std::string Text16(const std::string& text)
{
    // Uses the library's own writer, so tests built on this check the order of fields and not the
    // string encoding itself.
    CProtocolStream stream;
    CResolverString<unsigned short, char>(text).WriteToStream(stream);
    return Bytes(stream);
}

// A successful op result's head (status 0, no text, back-off 0) before a body.
std::string Ok(const std::string& body)
{
    // Ten zero bytes: four for the status, two for the length of an empty text and four for the
    // back-off.
    return std::string(4, '\0') + std::string(2, '\0') + std::string(4, '\0') + body;
}

TEST(UrlRoadOps, ClassifyUrlRequestBody)
{
    CProtocolStream stream;
    CProtocolRequest request;
    CProtocolRequestOPClassifyUrl op;
    op.m_sKey = "shop.example";
    op.m_sUrl = "http://shop.example/cart";
    // The URL is set but must not be sent, so the body should hold an empty one.
    op.m_bSendUrl = false;
    request.AppendOP(stream, op);
    // The op code 0x16 comes first, then length 0x0018 for the 24 characters of the digest, then
    // 0x000C for the 12 of the key. After them come the empty URL's length, the version and the
    // flag. Lengths are given to the literals because they contain zero bytes.
    std::string expected = std::string("\x16\x00\x18", 3) + Rotated("RVw0ioyTxIyx2wgRim8bKA==") +
                           std::string("\x00\x0C\xE6\xD0\xDE\xE0\x5C\xCA\xF0\xC2\xDA\xE0\xD8\xCA", 14) +
                           std::string(4, '\0') + std::string(4, '\0') + std::string(1, '\0');
    EXPECT_EQ(expected, Bytes(stream));
    EXPECT_EQ("", op.m_sUrl) << "a URL not sent is not kept either";

    CProtocolStream sent;
    CProtocolRequestOPClassifyUrl withUrl;
    withUrl.m_sKey = "k";
    withUrl.m_sUrl = "u";
    // Has a bit above the low 32 so that the cut to 5 can be seen.
    withUrl.m_lVersion = 0x100000005L;
    withUrl.m_bDomainOnly = true;
    withUrl.Write(sent);
    std::string body = Bytes(sent);
    // The last ten bytes are four of URL length, one of URL, four of version and one of flag.
    EXPECT_EQ(std::string("\x00\x00\x00\x01", 4) + Rotated("u") + std::string("\x00\x00\x00\x05\x01", 5),
              body.substr(body.size() - 10)) << "32-bit URL string, low 32 bits of the version, the flag";
}

TEST(UrlRoadOps, AuthAndSyncRequests)
{
    CProtocolStream stream;
    CProtocolRequest request;
    CProtocolRequestOPAuth auth;
    auth.m_sCredential = "LicenseKey=abc";
    auth.m_sLocalAddress = "10.0.0.1";
    // All four ops go into one stream, so the comparison also shows that nothing is written
    // between them.
    request.AppendOP(stream, auth);
    CProtocolRequestOPGetSettingsEx settings;
    request.AppendOP(stream, settings);
    CProtocolRequestOPGetRozIzuCacheSyncPoint syncPoint;
    request.AppendOP(stream, syncPoint);
    CProtocolRequestOPGetRozIzuCacheDelta delta;
    delta.m_sSyncPoint = "p7";
    request.AppendOP(stream, delta);
    // The settings and sync point requests have no body and appear as a single op code byte each.
    EXPECT_EQ("\x04" + Text16("LicenseKey=abc") + Text16("10.0.0.1") + "\x08" + "\x18" + "\x19" + Text16("p7"),
              Bytes(stream));
}

TEST(UrlRoadOps, AuthResultKeepsTheParentEntry)
{
    struct {
        std::string header;
        const char* parent;
    } cases[] = {{"X-A: 1\r\nparent: centre-2\r\n", "centre-2"}, {"X-A: 1\r\n", ""}, {"", ""}};
    // An entry among others, a header without it, and an empty header.
    for (const auto& c : cases) {
        CProtocolStream stream;
        // The lifetime bytes 0x0E10 are 14 * 256 + 16 = 3600 seconds, most significant byte first.
        Fill(stream, Ok(Text16("TICKET") + std::string("\x00\x00\x0E\x10", 4) + Text16(c.header)));
        CProtocolResponseOPAuth result;
        // Must be gone afterwards even when the header names no parent.
        result.m_sParent = "stale";
        result.Read(stream);
        EXPECT_EQ("TICKET", result.m_sTicket);
        EXPECT_EQ(3600u, result.m_nLifetime);
        EXPECT_EQ(c.parent, result.m_sParent);
    }
}

TEST(UrlRoadOps, ClassifyUrlResultBuildsTheRecord)
{
    CClassifyUrlAnswer rule{.ids = {3}, .key = "host", .ttl = 60};
    // One rule with ids of its own and one without, so both shapes pass through the reader.
    rule.rules = {{.opCode = 1, .type = 1, .ids = {4}, .pattern = "^a$"}, {.opCode = 1, .type = 1, .pattern = "^b$"}};
    // Not full, so the reader should produce updates and not a parent.
    CClassifyUrlAnswer child{.full = false, .key = "host", .ttl = 60};
    child.childs = {{.opCode = 1, .ids = {5}, .prefix = "m", .port = 8080, .path = "/a"}};
    struct {
        CClassifyUrlAnswer answer;
        bool negativeChildCount;
        const std::type_info& type;
        bool full;
    } cases[] = {
        {{.ids = {3}, .key = "host", .ttl = 60}, false, typeid(CUrlCatParent), true},
        {rule, true, typeid(CUrlCatParentWithRules), true},
        {child, false, typeid(CUrlParentUpdates), false},
    };
    for (const auto& c : cases) {
        CProtocolStream body;
        c.answer.WriteToStream(body);
        std::string bytes = Bytes(body);
        // Overwrites the four bytes at offset 3, giving a count of -1 when read as a signed 32-bit
        // number. The answer has no children, and its rules must still be read.
        if (c.negativeChildCount)
            bytes.replace(3, 4, "\xFF\xFF\xFF\xFF");
        CProtocolStream stream;
        Fill(stream, Ok(bytes));
        CProtocolResponseOPClassifyUrl result;
        result.Read(stream);
        ASSERT_TRUE(result.m_pParent);
        // Compares the exact dynamic type; a dynamic_cast would also accept a derived record.
        EXPECT_EQ(c.type, typeid(*result.m_pParent));
        EXPECT_EQ(c.full, result.m_bFull);
        EXPECT_EQ(0u, stream.GetLength()) << "the whole body is read";
    }
    CProtocolStream stream;
    CProtocolStream body;
    child.WriteToStream(body);
    Fill(stream, Ok(Bytes(body)));
    CProtocolResponseOPClassifyUrl result;
    result.Read(stream);
    // A cast to a reference throws on the wrong type, so the test fails here instead of using a
    // null pointer.
    auto& updates = dynamic_cast<CUrlParentUpdates&>(*result.m_pParent);
    // The key is put together from the child's prefix, the parent's key, the port and the path.
    EXPECT_EQ("m.host:8080/a", updates.GetChild(0)->GetKey());
}

TEST(UrlRoadOps, DeltaResult)
{
    struct {
        std::string body;
        size_t entries;
        // False where the body ends before the announced count is reached. The third case
        // announces 0xFFFFFFFF entries and supplies one.
        bool complete;
    } cases[] = {
        {Text16("p8") + std::string(4, '\0'), 0, true},
        {Text16("p8") + std::string("\x00\x00\x00\x02", 4) + Text16("a.com") + '\x01' + Text16("b.com") + '\x00', 2,
         true},
        {Text16("p8") + std::string("\xFF\xFF\xFF\xFF", 4) + Text16("a.com") + '\x01', 1, false},
    };
    for (const auto& c : cases) {
        CProtocolStream stream;
        Fill(stream, Ok(c.body));
        CProtocolResponseOPGetRozIzuCacheDelta result;
        try {
            result.Read(stream);
            EXPECT_TRUE(c.complete);
        } catch (const reqio_exception& e) {
            EXPECT_FALSE(c.complete);
            EXPECT_EQ(kReqioShortIo, e.m_nCode);
        }
        // Checked after a short read as well: the sync point and the entries read before it must
        // have survived.
        EXPECT_EQ(c.entries, result.m_entries.size());
        EXPECT_EQ("p8", result.m_sSyncPoint);
    }
    // The table compares only the number of entries, so their order, keys and flags are checked
    // here.
    CProtocolStream stream;
    Fill(stream, Ok(Text16("p9") + std::string("\x00\x00\x00\x02", 4) + Text16("a.com") + '\x01' + Text16("b.com") +
                    '\x00'));
    CProtocolResponseOPGetRozIzuCacheDelta result;
    result.Read(stream);
    EXPECT_EQ("p9", result.m_sSyncPoint);
    EXPECT_EQ("a.com", result.m_entries[0].key);
    EXPECT_TRUE(result.m_entries[0].reclassify);
    EXPECT_FALSE(result.m_entries[1].reclassify);

    // This result's body is a single text, the sync point itself.
    CProtocolStream point;
    Fill(point, Ok(Text16("p10")));
    CProtocolResponseOPGetCacheSyncPoint syncPoint;
    syncPoint.Read(point);
    EXPECT_EQ("p10", syncPoint.m_sSyncPoint);
}

TEST(UrlRoadOps, SettingsAnswerRoundTrips)
{
    // Plays the centre's side: its record is written with WriteEx, the counterpart of what the
    // result op reads.
    CPtr<CSettings> served = MakeObject<CSettings>();
    served->m_extSettings.SetText("X-Backoff-Enabled: 1\r\n");
    CProtocolStream body;
    served->WriteEx(body);
    CProtocolStream stream;
    Fill(stream, Ok(Bytes(body)));
    // A separate object, so the values checked below can only have come through the stream. The
    // result op fills the settings it was given, which is why the checks look at this pointer.
    CPtr<CSettings> received = MakeObject<CSettings>();
    CProtocolResponseOPGetSettingsEx result(received);
    result.Read(stream);
    EXPECT_EQ(0u, stream.GetLength());
    EXPECT_EQ("X-Backoff-Enabled: 1\r\n", received->m_extSettings.GetText());
    // The text is not just stored: reading it also sets the flag it describes.
    EXPECT_TRUE(received->m_extSettings.m_bBackoffEnabled);
}

} // namespace
} // namespace RAVOSDK
