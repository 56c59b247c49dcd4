/*
 * Pins down how address text is read and written: a lenient normalizer that turns many spellings
 * into one form, and a stricter parser and formatter modelled on the system calls. The tables pair
 * input with expected output and stream the input into failure messages. The last test repeats
 * part of the first table through a separate program, judging it by exit status and printed text.
 */
#include "drx/Socket.h"

#include "ProbeSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

TEST(IPAddress, NormalizeTable)
{
    struct Case {
        const char* in;
        bool ok;
        const char* out;
    } cases[] = {
        {"010.001.1.1", true, "10.1.1.1"},
        {"127.1", true, "127.0.0.1"},
        {"0x7f.0.0.1", true, "127.0.0.1"},
        {"2130706433", true, "127.0.0.1"},
        {" 2130706433", true, "127.0.0.1"},
        {"2130706433\t ", true, "127.0.0.1"},
        {"-1", true, "255.255.255.255"},
        {"::ffff:1.2.3.4", true, "1.2.3.4"},
        {"2001:DB8::1", true, "2001:0db8:0000:0000:0000:0000:0000:0001"},
        {"::1", true, "0000:0000:0000:0000:0000:0000:0000:0001"},
        {"fe80::", true, "fe80:0000:0000:0000:0000:0000:0000:0000"},
        {"example", false, "example"},
        {"-", false, "-"},
        {"127.1 junk", false, "127.1 junk"},
        {"", false, ""},
        {"99999999999", false, "99999999999"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(drx::NormalizeIP(text), c.ok) << c.in;
        EXPECT_EQ(text, c.out) << c.in;
    }
}

TEST(IPAddress, PtonAndNtop)
{
    unsigned char v4[4];
    // The leading zero does not mean octal: 010 must give 10, not 8.
    EXPECT_EQ(drx::drx_inet_pton(AF_INET, "010.001.1.1", v4), 1);
    EXPECT_EQ(v4[0], 10);
    EXPECT_EQ(v4[1], 1);
    // Blanks, hexadecimal and missing parts, which NormalizeIP tolerates, must fail here.
    for (const char* bad : {"1.2.3", "256.1.1.1", "1.2.3.4.5", "1.2.3.", " 1.2.3.4", "0x7f.0.0.1", "1..2.3"})
        EXPECT_EQ(drx::drx_inet_pton(AF_INET, bad, v4), 0) << bad;
    unsigned char v6[16];
    for (const char* bad : {":1::2", "1::2::3", "12345::1", "1:2:3:4:5:6:7:8:9", "g::1"})
        EXPECT_EQ(drx::drx_inet_pton(AF_INET6, bad, v6), 0) << bad;
    for (const char* good : {"::", "::1", "1::", "::ffff:1.2.3.4", "ABCD:ef01::9"})
        EXPECT_EQ(drx::drx_inet_pton(AF_INET6, good, v6), 1) << good;
    // An unsupported family gives -1, distinct from the 0 for malformed text.
    EXPECT_EQ(drx::drx_inet_pton(AF_UNIX, "x", v6), -1);

    // Of two equally long zero runs the first is shortened, and a single zero group stays written
    // out.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},
        {"0:0:0:0:0:0:0:1", "::1"},
        {"1:0:2:3:4:5:6:7", "1:0:2:3:4:5:6:7"},
        {"0:0:0:0:0:ffff:102:304", "::ffff:1.2.3.4"},
        {"0:0:0:0:0:0:102:304", "::1.2.3.4"},
    };
    char text[64];
    for (const Case& c : cases) {
        // The system parser supplies the bytes, so a fault in drx_inet_pton cannot hide one in the
        // formatter.
        ASSERT_EQ(inet_pton(AF_INET6, c.in, v6), 1);
        EXPECT_STREQ(drx::drx_inet_ntop(AF_INET6, v6, text, sizeof text), c.out);
    }
    EXPECT_EQ(drx::drx_inet_ntop(AF_INET6, v6, text, 5), nullptr);
    unsigned char local[4] = {127, 0, 0, 1};
    EXPECT_STREQ(drx::drx_inet_ntop(AF_INET, local, text, sizeof text), "127.0.0.1");
    // The bytes are reinterpreted in memory order, so the expected text is the same on any byte
    // order.
    EXPECT_STREQ(drx::inet_ntoa(*reinterpret_cast<unsigned int*>(local), text), "127.0.0.1");
}

TEST(IPAddressProbe, NormalizeInAProcess)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"010.001.1.1", "10.1.1.1"},   {"127.1", "127.0.0.1"},      {"0x7f.0.0.1", "127.0.0.1"},
                 {"2130706433", "127.0.0.1"},   {" 2130706433", "127.0.0.1"}, {"-1", "255.255.255.255"},
                 {"::ffff:1.2.3.4", "1.2.3.4"}, {"2001:DB8::1", "2001:0db8:0000:0000:0000:0000:0000:0001"}};
    for (const Case& c : cases) {
        auto result = drx::test::runProbe(DRXPROBE_PATH, {"normip", c.in}, {});
        EXPECT_EQ(result.status, 0) << c.in << result.err;
        EXPECT_EQ(result.out, std::string(c.out) + "\n");
    }
    EXPECT_EQ(drx::test::runProbe(DRXPROBE_PATH, {"normip", "example"}, {}).status, 1);
}
