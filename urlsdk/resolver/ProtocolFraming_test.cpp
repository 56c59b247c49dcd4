/*
 * Pins down the protocol's bytes and the handling of back-off values. Requests are compared as hex
 * text; answers are built by Answer and OpResult, loaded into a stream by Fill and read back
 * through the response classes. Some tests look at the process-wide g_BackoffTimer, so their
 * counts depend on what was reported earlier in the process, while the timer's own test uses
 * separate instances with a hand-driven clock.
 */
#include "BackoffTimer.h"
#include "ProtocolFraming.h"
#include "ResolverString.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace RAVOSDK {
namespace {

// Prints the high four bits of a byte and then the low four, with a space between bytes: 0xA8
// becomes "A8". Reading through GetBuffer leaves the stream's content in place.
std::string Hex(const CProtocolStream& stream)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint32_t i = 0; i < stream.GetLength(); ++i) {
        if (i)
            text += ' ';
        text += digits[stream.GetBuffer()[i] >> 4];
        text += digits[stream.GetBuffer()[i] & 15];
    }
    return text;
}

void Fill(CProtocolStream& stream, const std::string& bytes)
{
    stream.Write(bytes.data(), static_cast<unsigned long>(bytes.size()));
}

// An op without a body, so that a request's bytes show just the code that AppendOP puts in front.
struct EmptyOp : CProtocolRequestOP {
    explicit EmptyOp(uint8_t code) : m_nCode(code) {}
    void Write(CProtocolStream&) override {}
    uint8_t GetOpCode() const override { return m_nCode; }
    uint8_t m_nCode;
};

// An op result whose body is one 16-bit string.
struct TextResult : CProtocolResponseOP {
    void ReadResponse(CProtocolStream& stream) override
    {
        CResolverString<unsigned short, char> text;
        text.ReadFromStream(stream);
        m_sBody = text.m_sText;
    }
    std::string m_sBody;
};

TEST(ProtocolFraming, RequestBytes)
{
    // In the second case 01 18 is the version, 87 65 43 21 the magic, 00 the kind and 00 00 00 07
    // the id. The ticket follows as length 00 01 and A8, which is 'T' (0x54) rotated left by one
    // bit. 00 00 is the empty engine, 18 the op code 24, and the last 00 the null op.
    struct {
        int32_t id;
        std::string ticket;
        std::vector<uint8_t> ops;
        const char* bytes;
    } cases[] = {
        {2, "", {}, "01 18 87 65 43 21 00 00 00 00 02 00 00 00 00 00"},
        {7, "T", {eOpGetRozIzuCacheSyncPoint}, "01 18 87 65 43 21 00 00 00 00 07 00 01 A8 00 00 18 00"},
        {0x01020304, "", {eOpAuth, eOpGetSettingsEx}, "01 18 87 65 43 21 00 01 02 03 04 00 00 00 00 04 08 00"},
    };
    for (const auto& c : cases) {
        CProtocolStream stream;
        CProtocolRequest request;
        request.m_nRequestId = c.id;
        request.m_sTicket = c.ticket;
        request.Write(stream);
        for (uint8_t code : c.ops) {
            EmptyOp op(code);
            request.AppendOP(stream, op);
        }
        request.AppendNullOP(stream);
        EXPECT_EQ(c.bytes, Hex(stream));
    }
}

// Header (magic, kind 3, id 9, status 0, text "ok"), then op results.
std::string Answer(uint32_t magic = CProtocolResponse::kMagic, uint32_t id = 9)
{
    CProtocolStream stream;
    WriteUInt32(stream, magic);
    WriteUInt8(stream, 3);
    WriteUInt32(stream, id);
    WriteUInt32(stream, 0);
    CResolverString<unsigned short, char>("ok").WriteToStream(stream);
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetLength());
}

// Lays out a result as CProtocolResponseOP::Read expects it. For a status other than 0 the backoff
// and body arguments are ignored, because a failed op ends after its text.
std::string OpResult(int32_t status, const std::string& text, uint32_t backoff, const std::string& body)
{
    CProtocolStream stream;
    WriteUInt32(stream, static_cast<uint32_t>(status));
    CResolverString<unsigned short, char>(text).WriteToStream(stream);
    if (status == 0) {
        WriteUInt32(stream, backoff);
        CResolverString<unsigned short, char>(body).WriteToStream(stream);
    }
    return std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetLength());
}

TEST(ProtocolFraming, ResponseHeaderChecks)
{
    // The first case carries the magic in reversed byte order. The second answers request 10 while
    // 9 is expected. The third keeps 12 of the header's 17 bytes: magic, kind and id take 9, so
    // the four-byte status is one byte short.
    struct {
        std::string bytes;
        int64_t code;
        const char* message;
    } cases[] = {
        {Answer(0x98BADCFE), -1, "Invalid Response format"},
        {Answer(CProtocolResponse::kMagic, 10), -1, "Invalid Response format. bad request id"},
        {Answer().substr(0, 12), kReqioShortIo, kReqioShortIoText},
    };
    for (const auto& c : cases) {
        CProtocolStream stream;
    Fill(stream, c.bytes);
        CProtocolResponse response;
        response.m_nRequestId = 9;
        try {
            response.Read(stream);
            ADD_FAILURE() << c.message;
        } catch (const reqio_exception& e) {
            EXPECT_EQ(c.code, e.m_nCode);
            EXPECT_EQ(c.message, e.m_sMessage);
        }
    }
    CProtocolStream stream;
    Fill(stream, Answer());
    CProtocolResponse response;
    response.m_nRequestId = 9;
    response.Read(stream);
    EXPECT_EQ(3, response.m_nKind);
    EXPECT_EQ(0, response.m_nStatus);
    EXPECT_EQ("ok", response.m_sStatusText);
}

TEST(ProtocolFraming, FailedOpCarriesNoBodyAndTheNextResultFollows)
{
    CProtocolStream stream;
    // Two results back to back: if reading the failed one took a byte too many or too few, the
    // next would start at the wrong place. The empty stream at the end shows that both were
    // consumed exactly.
    Fill(stream, OpResult(516, "expired", 0, "") + OpResult(0, "", 0, "body"));
    TextResult failed;
    failed.Read(stream);
    EXPECT_EQ(516, failed.m_nStatus);
    EXPECT_EQ("expired", failed.m_sStatusText);
    EXPECT_EQ("", failed.m_sBody);
    TextResult next;
    next.Read(stream);
    EXPECT_EQ(0, next.m_nStatus);
    EXPECT_EQ("body", next.m_sBody);
    EXPECT_EQ(0u, stream.GetLength());
    EXPECT_EQ(0, g_BackoffTimer.GetCount()) << "back-off 0 leaves the timer alone";
}

TEST(ProtocolFraming, CutAnywhereIsAnIoErrorNeverACrash)
{
    std::string bytes = Answer() + OpResult(0, "s", 10, "body");
    // Header and result take 17 bytes each, so the cuts run from 0 to 33. From 28 on the back-off
    // value 10 is complete and just the body is short; the count checked after the loop shows that
    // it is still not reported.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        CProtocolStream stream;
    Fill(stream, bytes.substr(0, cut));
        try {
            CProtocolResponse response;
            response.m_nRequestId = 9;
            response.Read(stream);
            TextResult result;
            result.Read(stream);
            ADD_FAILURE() << "cut at " << cut;
        } catch (const reqio_exception& e) {
            EXPECT_EQ(kReqioShortIo, e.m_nCode) << "cut at " << cut;
        }
    }
    EXPECT_EQ(0, g_BackoffTimer.GetCount()) << "a cut-off result reports nothing";
    CProtocolStream whole;
    Fill(whole, bytes);
    CProtocolResponse response;
    response.m_nRequestId = 9;
    response.Read(whole);
    // The uncut bytes are the counterpart: the same value is now reported exactly once.
    TextResult result;
    result.Read(whole);
    EXPECT_EQ(10u, result.m_nBackoff);
    EXPECT_EQ(1, g_BackoffTimer.GetCount());
}

TEST(BackoffTimer, FifthValueOpensACappedWindow)
{
    // The clock is captured by reference, so adding to now moves time for all the timers in this
    // test.
    int64_t now = 1000000;
    CBackoffTimer timer([&] { return now; });
    for (int i = 0; i < 4; ++i) {
        timer.Report(10);
        EXPECT_FALSE(timer.ShouldBackoff()) << "after value " << i + 1;
    }
    timer.Report(10);
    EXPECT_TRUE(timer.ShouldBackoff());
    // The value 10 opens a window of 10,000 ms. Its end still counts as inside, and one
    // millisecond later the window is closed and the count is back at 0.
    now += 10000;
    EXPECT_TRUE(timer.ShouldBackoff()) << "the window's last millisecond";
    now += 1;
    EXPECT_FALSE(timer.ShouldBackoff());
    EXPECT_EQ(0, timer.GetCount());
    timer.Report(10);
    EXPECT_FALSE(timer.ShouldBackoff()) << "a new count of five";

    CBackoffTimer hour([&] { return now; });
    for (int i = 0; i < 5; ++i)
        hour.Report(3600);
    // 3600 would mean an hour, but the window ends at kMaxWindowMs.
    now += CBackoffTimer::kMaxWindowMs;
    EXPECT_TRUE(hour.ShouldBackoff());
    now += 1;
    EXPECT_FALSE(hour.ShouldBackoff()) << "five minutes at the most";

    CBackoffTimer idle([&] { return now; });
    // A value of 0 is not counted at all.
    idle.Report(0);
    EXPECT_FALSE(idle.ShouldBackoff());
    EXPECT_EQ(0, idle.GetCount());
}

} // namespace
} // namespace RAVOSDK
