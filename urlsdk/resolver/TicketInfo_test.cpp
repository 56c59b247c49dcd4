/*
 * Checks tickets by building them from a list of 32 field texts, cutting the list at a chosen
 * count and encoding the result for Init. The cases cover the Base64 pair, the defaults, the
 * accepted counts, the magic, the round trip through Format, and expiry. Expiry cases are set
 * relative to the current time, so they do not depend on the date of the run.
 */
#include "TicketInfo.h"

#include "ProtocolStream.h"
#include "drx/DateTime.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace RAVOSDK {
namespace {

int64_t Now()
{
    return drx::CDateTime().GetCurrentGMTTime().GetTime();
}

std::string Hex8(uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%08X", value);
    return buffer;
}

// The 32 fields of a whole decoded ticket; the texts hold ";" on purpose.
std::vector<std::string> WholeFields(uint32_t expiry)
{
    // Field p sits at index p - 1, so the magic of position 2 is f[1]. The numbers mostly equal
    // their position, which makes a shifted field show up.
    std::vector<std::string> f = {Hex8(0x1234), Hex8(CTicketInfo::kMagic), "-42", Hex8(expiry)};
    f.insert(f.end(), {Hex8(5), Hex8(6), Hex8(7), "0", Hex8(9), Hex8(10), Hex8(11), "1", Hex8(13), "0", Hex8(15),
                       Hex8(0x7F000001), Hex8(17), std::string("text;of;27;characters;here!").substr(0, 27),
                       Hex8(19), Hex8(20), "fifteen;chars  ", Hex8(22), Hex8(23), "00AB", Hex8(25), Hex8(26),
                       Hex8(27), Hex8(28), Hex8(29), std::string("long;text") + std::string(211, ' '), Hex8(31),
                       "-7"});
    return f;
}

std::string Ticket(const std::vector<std::string>& fields, size_t count)
{
    // Joins the first count fields without a trailing separator, so the parser should report
    // exactly that count.
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += (i ? ";" : "") + fields[i];
    std::string out;
    CTicketInfo::Encode(text, out);
    return out;
}

bool Parses(const std::string& ticket)
{
    // A new record for each ticket, so no earlier parse can influence the result.
    CTicketInfo info;
    try {
        info.Init(ticket);
        return true;
    } catch (const reqio_exception& e) {
        EXPECT_EQ(517, e.m_nCode);
        EXPECT_EQ("Invalid ticket", e.m_sMessage);
        return false;
    }
}

TEST(TicketInfo, Base64OfTheTicketModule)
{
    // "Y!==" has a character outside the alphabet in a place that matters; "YWJjYQ" loses its last
    // two characters as a partial group.
    struct {
        const char* in;
        const char* out;
    } decodes[] = {{"YWJj", "abc"}, {"YQ==", "a"}, {"YWI=", "ab"}, {"Y!==", "???"}, {"YWJjYQ", "abc"}, {"", ""}};
    for (const auto& c : decodes) {
        // Old content shows that Decode replaces its output and does not append.
        std::string out = "old";
        CTicketInfo::Decode(c.in, out);
        EXPECT_EQ(c.out, out) << c.in;
    }
    std::string encoded;
    CTicketInfo::Encode("abcd", encoded);
    EXPECT_EQ("YWJjZA==", encoded);
}

TEST(TicketInfo, ShortestTicketTakesTheDefaults)
{
    uint32_t expiry = static_cast<uint32_t>(Now() + 3600);
    CTicketInfo info;
    info.Init(Ticket(WholeFields(expiry), 4));
    EXPECT_EQ(-42, info.GetClientId());
    EXPECT_EQ(static_cast<int64_t>(expiry), info.GetExpiry());
    EXPECT_EQ(0xFFFFFFFFu, info.GetValue(5));
    EXPECT_EQ(0xFFFFFFFFu, info.GetValue(6));
    EXPECT_EQ(9u, info.GetValue(7));
    for (int flag : {8, 12, 14})
        EXPECT_EQ(1u, info.GetValue(flag)) << flag;
    EXPECT_EQ(0xFFFFu, info.GetValue(13));
    EXPECT_EQ(128u, info.GetValue(24));
    EXPECT_EQ(0u, info.GetResolverIP());
    EXPECT_EQ("", info.GetText(18));
    info.Validate();
    EXPECT_TRUE(info.IsValid());
    EXPECT_FALSE(info.IsExpired());
}

TEST(TicketInfo, OnlyTheListedFieldCountsParse)
{
    // Written out separately from the parser's own list, so changing the accepted counts means
    // changing both.
    const std::set<size_t> accepted = {4, 8, 10, 11, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 29, 30, 31, 32};
    std::vector<std::string> fields = WholeFields(0x7FFFFFFF);
    for (size_t n = 1; n <= 32; ++n)
        EXPECT_EQ(accepted.count(n) == 1, Parses(Ticket(fields, n))) << n << " fields";
    EXPECT_FALSE(Parses("not base64 at all!"));
}

TEST(TicketInfo, WrongMagicFailsAfterTheFieldsAreRead)
{
    std::vector<std::string> fields = WholeFields(0x01020304);
    // One above the right magic, with an accepted count of 4, so only the magic check can reject
    // it.
    fields[1] = Hex8(0x13243547);
    CTicketInfo info;
    EXPECT_FALSE([&] {
        try {
            info.Init(Ticket(fields, 4));
            return true;
        } catch (const reqio_exception&) {
            return false;
        }
    }());
    // The exception comes after scanning, so expiry and client id are readable all the same.
    EXPECT_EQ(0x01020304, info.GetExpiry());
    EXPECT_EQ(-42, info.GetClientId());
}

TEST(TicketInfo, FormatParsesBackWithTheSameFields)
{
    // A whole ticket, one that stops just before the first text, and the shortest one; Format
    // writes 32 fields for each.
    for (size_t count : {32u, 17u, 4u}) {
        CTicketInfo info;
        info.Init(Ticket(WholeFields(0x65000000), count));
        std::string formatted;
        info.Format(formatted);
        CTicketInfo back;
        back.Init(formatted);
        EXPECT_EQ(32, back.GetFieldCount()) << count;
        for (int p = 3; p <= 32; ++p) {
            // The texts hold no number. Position 18 is compared only for the whole ticket, because
            // an absent one comes back as 27 blanks and not as empty.
            if (p != 18 && p != 21 && p != 30) {
                EXPECT_EQ(info.GetValue(p), back.GetValue(p)) << "position " << p << " of " << count;
            }
        }
        EXPECT_EQ(info.GetExpiry(), back.GetExpiry());
        EXPECT_EQ(info.GetText(21), back.GetText(21));
        EXPECT_EQ(info.GetText(30), back.GetText(30));
        if (count == 32) {
            EXPECT_EQ("text;of;27;characters;here!", back.GetText(18));
            EXPECT_EQ("fifteen;chars", back.GetText(21)) << "trailing blanks go";
            EXPECT_EQ("long;text", back.GetText(30));
            EXPECT_EQ(0x7F000001u, back.GetResolverIP());
            // The default here is 1, so a 0 proves that the flag was carried over.
            EXPECT_EQ(0u, back.GetValue(8));
            EXPECT_EQ(0xABu, back.GetValue(24));
        }
    }
}

TEST(TicketInfo, ExpiredTicketIsInvalid)
{
    CTicketInfo info;
    info.Init(Ticket(WholeFields(static_cast<uint32_t>(Now() - 10)), 4));
    // Init does not judge the expiry; the flag keeps its initial true until Validate runs.
    EXPECT_TRUE(info.IsValid()) << "until validated";
    EXPECT_TRUE(info.IsExpired());
    info.Validate();
    EXPECT_FALSE(info.IsValid());

    info.Construct();
    EXPECT_EQ("", info.m_sTicket);
    EXPECT_EQ("", info.m_sDecoded);
}

} // namespace
} // namespace RAVOSDK
