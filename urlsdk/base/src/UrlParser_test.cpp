#include "ProbeSupport.h"
#include "drx/UrlParser.h"

#include <gtest/gtest.h>

#include <clocale>

using drx::CNewUrlParser;
using drx::CUrlException;

namespace {

struct Normalized {
    const char* in;
    const char* out;
};

// The worked table: every one must come out exactly so.
const Normalized kWorked[] = {
    {"http://Shop.Example/", "shop.example"},
    {"HTTPS://User@LocalShop:8443/a/./b/../c//d/?B=2&a=1#Top", "localshop:8443/a/c/d?b=2&a=1#Top"},
    {"https://shop.example", "shop.example:443"},
    {"ftp://files.example/pub/", "files.example:21/pub"},
    {"http://shop.example:80/", "shop.example"},
    {"http://shop.example:0/", "shop.example"},
    {"shop.example/index.php/extra?x=1", "shop.example/index.php?x=1"},
    {"http://a%2Eb.example/%7Euser/%41?%62=1", "a.b.example/~user/A?b=1"},
    {"http://h.example/%254A", "h.example/%254A"},
    {"http://h.example/a b?q=a b", "h.example/a+b?q=a b"},
    {"http://h.example/?b=2&a=1&b=2&", "h.example?a=1&b=2"},
    {"http://h.example/a?", "h.example/a?"},
    {"shop.example:8080", "shop.example:8080"},
    {"http://[2001:db8::1]:8080/x", "2001:0db8:0000:0000:0000:0000:0000:0001:8080/x"},
    {"http://shop.example./", "shop.example"},
    {"http://user@shophost/", "shophost"},
};

std::string normalize(const std::string& url, bool validate = false)
{
    return CNewUrlParser(url, validate).GetNormalizedUrl();
}

std::string failure(const std::string& url, bool validate = false)
{
    try {
        CNewUrlParser parser(url, validate);
        return "no failure: " + parser.GetNormalizedUrl();
    } catch (const CUrlException& e) {
        return e.GetFunction() + " - " + e.GetMessage();
    }
}

} // namespace

TEST(NewUrlParser, WorkedTable)
{
    for (const Normalized& c : kWorked)
        EXPECT_EQ(normalize(c.in), c.out) << c.in;
}

TEST(NewUrlParser, EdgeCases)
{
    const std::string long3500 = "http://h.example/" + std::string(3500 - 17, 'a');
    const Normalized cases[] = {
        {" \thttp://h.example/x \t", "h.example/x"},
        {"http://h.example/%25254A", "h.example/%25254A"},
        {"http://h.example/%2525254A", "h.example/%2525254A"},
        {"http://h.example/a%4g", "h.example/a%4G"},
        {"http://h.example/a%", "h.example/a%"},
        {"http://h.example/a%0ab%c3?q=%0a", "h.example/a%0Ab%C3?q=%0a"},
        {"http://h.example/a\nb\xc3?q=\x01", "h.example/ab%C3?q=%01"},
        {"http://h.example../", "h.example."},
        {"http://./p", "/p"},
        {"http://h.example/a/..", "h.example"},
        {"http://h.example/../x", "h.example/x"},
        {"http://h.example/.../b", "h.example/.../b"},
        {"http://h.example/a/.", "h.example/a"},
        {"http://h.example\\a\\b", "h.example/a/b"},
        {"http://h.example/a\\.x", "h.example/a\\.x"},
        {"http://h.example/page.html5/x", "h.example/page.html5/x"},
        {"http://h.example/page.html/x", "h.example/page.html"},
        {"http://h.example/xphpx.php.html", "h.example/xphpx.php.html"},
        {"http://h.example/a.phpx/b.php/c", "h.example/a.phpx/b.php"},
        {"http://h.example/?A=1&a=1", "h.example?a=1&a=1"},
        {"http://h.example/?&a=1", "h.example?&a=1"},
        {"http://h.example/?a=1&", "h.example?a=1"},
        {"http://h.example/?a=1;b=2#Frag?X", "h.example?a=1&b=2#Frag?X"},
        {"http://h.example/#Frag", "h.example#Frag"},
        {"shop.example:0", "shop.example"},
        {"shop.example:", "shop.example"},
        {"shop.example:00", "shop.example"},
        {"shop.example:000000000000008080", "shop.example:8080"},
        {"https://shop.example:443/", "shop.example:443"},
        {"gopher://g.example/", "g.example:70"},
        {"weird://w.example/", "w.example"},
        {"u@shop.example:8080/p", "shop.example:8080/p"},
        {"http://u:pw@h.example/", "h.example"},
        {"http:/host/x", "host/x"},
        {"http:///host/x", "host/x"},
        {"http:\\\\host\\x", "host/x"},
        {"//host/x", "host/x"},
        {"http://010.001.1.1/", "8.1.1.1"},
        {"http://0x7f.0.0.1/", "127.0.0.1"},
        {"https://", ":443"},
        {"http://h ost.Example/", "host.example"},
    };
    for (const Normalized& c : cases)
        EXPECT_EQ(normalize(c.in), c.out) << c.in;

    CNewUrlParser cut(long3500, false);
    EXPECT_EQ(cut.GetRawUrl().size(), 3000u);
    EXPECT_EQ(cut.GetNormalizedUrl(), "h.example/" + std::string(3000 - 17, 'a'));
    // Text-follows tests use the length before cutting: "?" at 3000 still opens a query.
    CNewUrlParser stillQuery("http://h.example/" + std::string(3000 - 18, 'a') + "?" + std::string(500, 'b'), false);
    EXPECT_EQ(stillQuery.GetRawPath(), "/" + std::string(3000 - 18, 'a'));
    EXPECT_EQ(stillQuery.GetNormalizedUrl(), "h.example/" + std::string(3000 - 18, 'a'));

    CNewUrlParser parts("HTTPS://User:Secret@LocalShop:8443/a/./b?B=2#Top", false);
    EXPECT_EQ(parts.GetProtocol(), 1);
    EXPECT_EQ(parts.GetUserName(), "User");
    EXPECT_EQ(parts.GetUserPassword(), "Secret");
    EXPECT_EQ(parts.GetRawHost(), "LocalShop");
    EXPECT_EQ(parts.GetPathTokens(), 2);
    EXPECT_EQ(parts.GetHostTokens(), 4);
    EXPECT_FALSE(parts.IsIP());
    std::string dump = parts.DebugString();
    EXPECT_EQ(dump.find("Secret"), std::string::npos) << dump;
    EXPECT_NE(dump.find("User Password: ***\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Protocol:     \thttps\n"), std::string::npos) << dump;
    EXPECT_NE(CNewUrlParser("http://h/", false).DebugString().find("User Password: \n"), std::string::npos);
    CNewUrlParser copy(parts);
    EXPECT_EQ(copy.GetNormalizedUrl(), parts.GetNormalizedUrl());
    EXPECT_EQ(copy.GetRefCount(), 0);
    EXPECT_TRUE(CNewUrlParser("http://[::1]/", false).IsIP());
}

TEST(NewUrlParser, Failures)
{
    const Normalized cases[] = {
        {"  x ", "CNewUrlParser::parseUrlStr() - URL too shortx"},
        {"   ", "CNewUrlParser::parseUrlStr() - URL too short"},
        {"http://", "CNewUrlParser::parseUrlStr() - Invalid URL http://"},
        {"///", "CNewUrlParser::parseUrlStr() - Invalid URL (no host) ///"},
        {"http://u:pw@", "CNewUrlParser::parseUrlStr() - Invalid URL http://u:***@"},
        {"http://.h.example/", "CNewUrlParser::NormalizeHost() - Invalid URL (starts with '.')"},
        {"http://a..b/", "CNewUrlParser::NormalizeHost() - Invalid URL (containing '..')"},
        {"http://[nothing]/", "CNewUrlParser::NormalizeIPV6() - invalid ipv6"},
        {"shop.example:65536", "CNewUrlParser::parseUrlStr() - Invalid port in URL: shop.example:65536"},
        {"shop.example:abc", "CNewUrlParser::parseUrlStr() - Invalid port in URL: shop.example:abc"},
        {"shop.example:4295032831", "CNewUrlParser::parseUrlStr() - Invalid port in URL: shop.example:4295032831"},
        {"http://u:pw@h:8o/", "CNewUrlParser::parseUrlStr() - Invalid port in URL: http://u:***@h:8o/"},
    };
    for (const Normalized& c : cases)
        EXPECT_EQ(failure(c.in), c.out) << c.in;
    EXPECT_EQ(failure("http://h\x01.example/", true), "CNewUrlParser::ValidateHost - Invalid character");
    EXPECT_EQ(failure("http://b\xc3\xbc.example/", true), "CNewUrlParser::ValidateHost - Invalid character");
    EXPECT_EQ(normalize("http://b\xc3\xbc.example/", false), "xn--b-eha.example");
    EXPECT_EQ(drx::MaskUrlPassword("u:pw@h"), "u:***@h");
    EXPECT_EQ(drx::MaskUrlPassword("http://u@h/a:b"), "http://u@h/a:b");
}

// The host a browser connects to, written from the URL standard's host rules: userinfo ends at
// the last "@", parts are split before anything is decoded, numbers are IPv4 in every form a
// browser reads, tabs and line breaks vanish and other controls are refused. "!" means the
// address is refused (as a browser refuses it), never with an unhandled exception.
TEST(NewUrlParser, HostAsBrowsersReadIt)
{
    const Normalized cases[] = {
        // user information
        {"http://example.com%2f@evil.example/", "evil.example"},
        {"http://example.com%2F@evil.example/", "evil.example"},
        {"http://user:p%40ss@example.com/", "example.com"},
        {"user:p%40ss@example.com", "example.com"},
        {"http://a@b@c.example/", "c.example"},
        {"http://a:b:c@d.example/", "d.example"},
        {"http://@host.example/", "host.example"},
        {"http://allowed.example%2f@denied.example/", "denied.example"},
        {"http://allowed.example%40denied.example/", "!"},
        // escaped separators in the host
        {"http://example.com%2f.evil.example/", "!"},
        {"http://evil.example%3f.good.example/", "!"},
        {"http://evil.example%23.good.example/", "!"},
        {"http://evil.example%5c.good.example/", "!"},
        {"http://a%2Eb.example/", "a.b.example"},
        {"http://%65xample.com/", "example.com"},
        {"http://ex%252ample.com/", "!"},
        // IPv4 in all its forms
        {"http://0177.0.0.1/", "127.0.0.1"},
        {"0177.0.0.1", "127.0.0.1"},
        {"http://0x7f.0.0.1/", "127.0.0.1"},
        {"http://0X7F.1/", "127.0.0.1"},
        {"http://127.1/", "127.0.0.1"},
        {"http://127.0.1/", "127.0.0.1"},
        {"http://2130706433/", "127.0.0.1"},
        {"http://0x7f000001/", "127.0.0.1"},
        {"http://017700000001/", "127.0.0.1"},
        {"http://0/", "0.0.0.0"},
        {"http://0x/", "0.0.0.0"},
        {"http://1.2.3.4./", "1.2.3.4"},
        {"http://192.168.0.257/", "!"},
        {"http://192.168.257/", "192.168.1.1"},
        {"http://255.255.255.255/", "255.255.255.255"},
        {"http://4294967295/", "255.255.255.255"},
        {"http://4294967296/", "!"},
        {"http://256.0.0.1/", "!"},
        {"http://1.2.3.4.5/", "!"},
        {"http://09.1.1.1/", "!"},
        {"http://0x1g.1.1.1/", "!"},
        {"http://example.1/", "!"},
        {"http://1.example/", "1.example"},
        {"http://0x.example/", "0x.example"},
        {"http://-2/", "-2"},
        {"http://-1.example/", "-1.example"},
        // tabs, line breaks and other controls
        {"http://ex\tample.com/", "example.com"},
        {"http://example.com\n/", "example.com"},
        {"ht\rtp://h.example/", "h.example"},
        {"http://ex\x01ample.com/", "!"},
        {"http://ex%01ample.com/", "!"},
        {"http://ex%00ample.com/", "!"},
        {"http://a\x7f.example/", "!"},
        {"http://Example.COM/", "example.com"},
        // no host before the path
        {"//host", "host"},
        {"///x", "x"},
        {"//", "!"},
    };
    for (const Normalized& c : cases) {
        try {
            CNewUrlParser parser(c.in, false);
            EXPECT_EQ(parser.GetHost(), c.out) << c.in;
        } catch (const CUrlException& e) {
            EXPECT_STREQ(c.out, "!") << c.in << ": " << e.GetMessage();
            EXPECT_EQ(e.GetMessage().find("Unhandle"), std::string::npos) << c.in;
        }
    }
    CNewUrlParser user("http://user:p%40ss@example.com/", false);
    EXPECT_EQ(user.GetUserName(), "user");
    EXPECT_EQ(user.GetUserPassword(), "p@ss");
}

// Host, port and path of each address as the URL standard reads it: host parsing percent-decodes,
// maps the domain by UTS #46 (non-transitional, CheckHyphens off, STD3 rules off), refuses a
// forbidden sign in the result, then reads an IPv4 address when the last label is a number; an
// IPv6 literal in either spelling of its last 32 bits is one address; a port is ASCII digits up
// to 65535 or the address is refused; after a special scheme the slashes are optional. The port
// column is the one connected to (the scheme's default when none is given); paths are written
// as the standard serialises them (a raw non-ASCII byte percent-encoded). "!" means refused.
TEST(NewUrlParser, HostPortAndPathAsTheUrlStandardReadsThem)
{
    struct Row {
        const char* in;
        const char* host;
        int32_t port;
        const char* path;
    };
    const std::string longPath = "/" + std::string(3000 - 17 - 1, 'p');
    const std::string longUrl = "http://h.example" + longPath;
    const Row rows[] = {
        // UTS #46 mapping: case folding beyond ASCII, NFC, full-width forms, other full stops
        {"http://B\xC3\x9C" "CHER.de/x", "xn--bcher-kva.de", 80, "/x"},
        {"http://bu\xCC\x88" "cher.de/x", "xn--bcher-kva.de", 80, "/x"},
        {"http://b%C3%BC.example/", "xn--b-eha.example", 80, ""},
        {"http://example\xEF\xBC\x8E" "com/", "example.com", 80, ""},
        {"http://example.com\xE3\x80\x82" "jp/", "example.com.jp", 80, ""},
        {"http://example\xEF\xBD\xA1" "org/", "example.org", 80, ""},
        {"http://\xEF\xBC\xA5\xEF\xBC\xB8\xEF\xBC\xA1\xEF\xBC\xAD\xEF\xBC\xB0\xEF\xBC\xAC\xEF\xBC\xA5.com/",
         "example.com", 80, ""},
        {"http://fa\xC3\x9F.de/", "xn--fa-hia.de", 80, ""},
        {"http://XN--BCHER-KVA.de/", "xn--bcher-kva.de", 80, ""},
        {"http://user:pw@B\xC3\x9C" "CHER.de:8080/a", "xn--bcher-kva.de", 8080, "/a"},
        {"http://ab--cd.example/", "ab--cd.example", 80, ""},
        {"http://-x.example/", "-x.example", 80, ""},
        {"http://a_b.example/", "a_b.example", 80, ""},
        {"http://xn--zz.de/", "!", 0, ""},
        {"http://\xFF.example/", "!", 0, ""},
        {"http://b%FF.example/", "!", 0, ""},
        {"http://ex\xEF\xBC\x8F" "ample.com/", "!", 0, ""},
        {"http://a\xE2\x80\x8C" "b.example/", "!", 0, ""},
        // IPv4 in every form the standard reads, full-width digits included
        {"http://\xEF\xBC\x91\xEF\xBC\x99\xEF\xBC\x92\xEF\xBC\x8E\xEF\xBC\x91\xEF\xBC\x96\xEF\xBC\x98\xEF\xBC\x8E"
         "\xEF\xBC\x90\xEF\xBC\x8E\xEF\xBC\x91/",
         "192.168.0.1", 80, ""},
        {"http://127\xE3\x80\x82" "1/", "127.0.0.1", 80, ""},
        {"http://0300.0250.0.1/", "192.168.0.1", 80, ""},
        {"http://3232235521/", "192.168.0.1", 80, ""},
        {"http://0xc0.0xa8.1/", "192.168.0.1", 80, ""},
        {"http://192.168.0.1./", "192.168.0.1", 80, ""},
        {"http://192.168.0.0x100/", "!", 0, ""},
        // IPv6, the embedded IPv4 address in either spelling
        {"http://[::ffff:c0a8:1]/", "0000:0000:0000:0000:0000:ffff:c0a8:0001", 80, ""},
        {"http://[::ffff:192.168.0.1]/", "0000:0000:0000:0000:0000:ffff:c0a8:0001", 80, ""},
        {"http://[::FFFF:C0A8:1]:8080/x", "0000:0000:0000:0000:0000:ffff:c0a8:0001", 8080, "/x"},
        {"http://[::192.168.0.1]/", "0000:0000:0000:0000:0000:0000:c0a8:0001", 80, ""},
        {"http://[1:2:3:4:5:6:1.2.3.4]/", "0001:0002:0003:0004:0005:0006:0102:0304", 80, ""},
        {"http://[1::2:3:4:5:6:7]/", "0001:0000:0002:0003:0004:0005:0006:0007", 80, ""},
        {"http://[::ffff:01.2.3.4]/", "!", 0, ""},
        {"http://[::1.2.3]/", "!", 0, ""},
        {"http://[1:2:3:4:5:6:7:8:9]/", "!", 0, ""},
        {"http://[fe80::1%251]/", "!", 0, ""},
        // ports
        {"http://example.com:8080/", "example.com", 8080, ""},
        {"http://example.com:0080/", "example.com", 80, ""},
        {"http://example.com:/", "example.com", 80, ""},
        {"https://example.com/", "example.com", 443, ""},
        {"http://example.com:65535/", "example.com", 65535, ""},
        {"http://example.com:65536/", "!", 0, ""},
        {"http://example.com:80a/", "!", 0, ""},
        {"http://example.com:-80/", "!", 0, ""},
        {"http://example.com:+80/", "!", 0, ""},
        {"http://example.com:0x50/", "!", 0, ""},
        {"http://example.com:\xEF\xBC\x98\xEF\xBC\x90/", "!", 0, ""},
        {"http://example.com:99999999999999999999/", "!", 0, ""},
        // the slashes after a special scheme are optional
        {"http:example.com/p", "example.com", 80, "/p"},
        {"HTTP:Example.COM", "example.com", 80, ""},
        {"https:example.com/p", "example.com", 443, "/p"},
        {"http:\\\\example.com\\p", "example.com", 80, "/p"},
        {"ftp:files.example/pub", "files.example", 21, "/pub"},
        // paths: nothing cut below the length the address may have, no extension inside a word
        {longUrl.c_str(), "h.example", 80, longPath.c_str()},
        {"http://h.example/a.phpx/b", "h.example", 80, "/a.phpx/b"},
        {"http://h.example/a.htmlx/b", "h.example", 80, "/a.htmlx/b"},
        {"http://h.example/\xC3\xBC", "h.example", 80, "/%C3%BC"},
    };
    for (const Row& row : rows) {
        try {
            CNewUrlParser parser(row.in, false);
            EXPECT_EQ(parser.GetHost(), row.host) << row.in;
            EXPECT_EQ(parser.GetPort(), row.port) << row.in;
            EXPECT_EQ(parser.GetPath(), row.path) << row.in;
            const std::string host = row.host;
            const bool address = host.find_first_not_of("0123456789.") == std::string::npos ||
                                 host.find(':') != std::string::npos;
            EXPECT_EQ(parser.IsIP(), address) << row.in;
        } catch (const CUrlException& e) {
            EXPECT_STREQ(row.host, "!") << row.in << ": " << e.GetMessage();
            EXPECT_EQ(e.GetMessage().find("Unhandle"), std::string::npos) << row.in;
        }
    }
    EXPECT_EQ(CNewUrlParser(longUrl, false).GetNormalizedUrl(), "h.example" + longPath);
}

// Paths are kept as given apart from dot segments: an escaped "?" or "#" does not end the path,
// an escaped "/" does not make a segment, and a doubly escaped dot is no dot.
TEST(NewUrlParser, PathsKeepTheirEscapedSeparators)
{
    const Normalized cases[] = {
        {"http://h.example/a%3Fb", "h.example/a%3Fb"},
        {"http://h.example/a%23b", "h.example/a%23b"},
        {"http://h.example/a%2Fb", "h.example/a%2Fb"},
        {"http://h.example/a%2fb/../c", "h.example/c"},
        {"http://h.example/x/%252e%252e/y", "h.example/x/%252e%252e/y"},
        {"http://h.example/x/%2e%2e/y", "h.example/y"},
        {"http://h.example/x/%2E/y", "h.example/x/y"},
        {"http://h.example/?a=%26b&c=1", "h.example?a=%26b&c=1"},
    };
    for (const Normalized& c : cases)
        EXPECT_EQ(normalize(c.in), c.out) << c.in;
}

TEST(NewUrlParser, WhichProtocol)
{
    EXPECT_EQ(CNewUrlParser::whichProtocol("HTTP"), 0);
    EXPECT_EQ(CNewUrlParser::whichProtocol("Ldap"), 5);
    EXPECT_EQ(CNewUrlParser::whichProtocol("unknown"), 6);
    EXPECT_EQ(CNewUrlParser::whichProtocol(""), 6);
}

TEST(UrlParser, LegacySplitter)
{
    struct Case {
        const char* url;
        bool ok;
        const char* user;
        const char* password;
        const char* host;
        const char* port;
        const char* path;
    } cases[] = {
        {"u%41:p@h.example:81/seg/more?q", true, "uA", "p", "h.example", "81", "seg"},
        {"/h.example/x", true, "", "", "h.example", "", "x"},
        {"h.example?x/y", true, "", "", "h.example", "", ""},
        {"user@h", true, "user", "", "h", "", ""},
        {"h%4", false, "", "", "", "", ""},
        {"h%zz", false, "", "", "", "", ""},
        {"h%FF", false, "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        drx::CUrlParser p;
        EXPECT_EQ(p.Parse(c.url), c.ok) << c.url;
        if (!c.ok)
            continue;
        EXPECT_EQ(p.GetUser(), c.user) << c.url;
        EXPECT_EQ(p.GetPassword(), c.password) << c.url;
        EXPECT_EQ(p.GetHost(), c.host) << c.url;
        EXPECT_EQ(p.GetPort(), c.port) << c.url;
        EXPECT_EQ(p.GetPath(), c.path) << c.url;
    }
    EXPECT_EQ(drx::hex2ascii('4', 'a'), 'J');
    EXPECT_EQ(drx::hex2ascii('4', 'A'), 'J');
    EXPECT_EQ(drx::hex2ascii('g', '0'), static_cast<char>(0xFF));
    std::string out = "x";
    EXPECT_TRUE(drx::CUrlParser::Decode("a%20b", out));
    EXPECT_EQ(out, "a b");
}

TEST(LibIDNConvertor, MissingLibraryConvertsNothing)
{
    drx::test::processTrace().drain(0);
    CRefCount<drx::CLibIDNConvertor> convertor(new drx::CLibIDNConvertor);
    EXPECT_FALSE(convertor->Load("libhalvex-no-such-library.so"));
    EXPECT_TRUE(drx::test::traced("Failed to load library - "));
    std::string host = "b\xc3\xbc" "cher.example";
    EXPECT_FALSE(convertor->Convert(host));
    EXPECT_EQ(host, "b\xc3\xbc" "cher.example");
}

TEST(LibIDNConvertor, RealLibraryThroughProbe)
{
    auto idn = drx::test::runProbe(DRXPROBE_PATH, {"idn", "b\xc3\xbc" "cher.example"}, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(idn.status, 0) << idn.err;
    EXPECT_EQ(idn.out, "xn--bcher-kva.example\n");
    // Non-transitional processing keeps the sharp s, as browsers do: the other domain is
    // "fass.de". The host is UTF-8 whatever the locale.
    for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
        auto sharp = drx::test::runProbe(DRXPROBE_PATH, {"idn", "fa\xc3\x9f.de"}, {locale});
        EXPECT_EQ(sharp.status, 0) << sharp.err;
        EXPECT_EQ(sharp.out, "xn--fa-hia.de\n") << locale;
    }
}

TEST(NewUrlParser, ProbeNormalize)
{
    for (const Normalized& c : kWorked) {
        auto r = drx::test::runProbe(DRXPROBE_PATH, {"normalize", c.in}, {"LC_ALL=C"});
        EXPECT_EQ(r.status, 0) << c.in << r.err;
        EXPECT_EQ(r.out, std::string(c.out) + "\n") << c.in;
    }
    const Normalized failures[] = {
        {"http://", "CNewUrlParser::parseUrlStr() - Invalid URL http://\n"},
        {"///", "CNewUrlParser::parseUrlStr() - Invalid URL (no host) ///\n"},
        {"http://u:pw@", "CNewUrlParser::parseUrlStr() - Invalid URL http://u:***@\n"},
    };
    for (const Normalized& c : failures) {
        auto r = drx::test::runProbe(DRXPROBE_PATH, {"normalize", c.in}, {"LC_ALL=C"});
        EXPECT_EQ(r.status, 1) << c.in;
        EXPECT_EQ(r.err, c.out) << c.in;
    }
    auto strict = drx::test::runProbe(DRXPROBE_PATH, {"normalize", "--strict", "http://h\x01x.example/"}, {"LC_ALL=C"});
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.err, "CNewUrlParser::ValidateHost - Invalid character\n");
}
