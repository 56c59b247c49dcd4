#include "Tivor/ACLHelperClient/SquidProtocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace Tivor::ACLHelper;

TEST(SquidLine, SplitCountsFieldsBetweenRunsOfWhiteSpace)
{
    struct Row {
        const char* line;
        int result;
        size_t fields;
    };
    const Row rows[] = {
        {"", 1, 0},
        {" ", 2, 0},
        {"1 2 3 4 5 6 7 8 9 10", 0, 10},
        {"  1\t2  3 4 5 6 7 8 9 10\r", 0, 10},
        {"2 3 4 5 6 7 8 9 10", 0, 9},
        {"1 2 3 4 5 6 7 8", 2, 8},
        {"1 2 3 4 5 6 7 8 9 10 11", 0, 11},
        {"1 2 3 4 5 6 7 8 9 10 11 12", 2, 12},
    };
    for (const Row& row : rows) {
        std::vector<std::string> fields;
        EXPECT_EQ(splitRequestLine(row.line, fields), row.result) << row.line;
        EXPECT_EQ(fields.size(), row.fields) << row.line;
    }
}

TEST(SquidLine, ParseFillsTheRequestFromItsFields)
{
    struct Row {
        const char* line;
        int result;
        int protocol;
        const char* uri;
        bool haveChannel;
    };
    const Row rows[] = {
        {"3 - 40000 443 - - - 127.0.0.1%3A8080 hxaclhttps -", 0, ACLRequest::HTTPS, "127.0.0.1:8080", true},
        {"5 - 40002 80 - - - http%3A%2F%2Fx.test%2Fa+b%20c hxaclhttp -", 0, ACLRequest::HTTP, "http://x.test/a+b c",
         true},
        {"5 - 40002 8080 - - - x hxaclhttp -", 0, ACLRequest::OTHER, "x", true},
        {"5 - 40002 080 - - - x hxaclhttp -", 0, ACLRequest::OTHER, "x", true},
        {"6 - abc 80 - - - x hxaclhttp -", 2, 0, "", true},
        {"6 - -1 80 - - - x hxaclhttp -", 2, 0, "", true},
        {"x - 1 80 - - - x hxaclhttp -", 2, 0, "", false},
        {"- 40002 80 - - - x hxaclhttp -", 2, 0, "", false},
        {"", 1, 0, "", false},
        {"7 - 1 80 - - - http%3A%2F%2Fx%zz hxaclhttp -", -1, 0, "", true},
        {"7 - 1 80 - - - http%3 hxaclhttp -", -1, 0, "", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        ParsedLine parsed;
        std::vector<std::string> logged;
        EXPECT_EQ(parseRequestLine(row.line, parsed, [&](const std::string& text) { logged.push_back(text); }),
                  row.result);
        EXPECT_EQ(parsed.haveChannel, row.haveChannel);
        if (row.result == 0) {
            EXPECT_EQ(parsed.request.protocol, row.protocol);
            EXPECT_EQ(parsed.request.uri, row.uri);
        }
    }
}

TEST(SquidLine, ParseKeepsTheServerNameTagAndPortsAndLogsTheRawLine)
{
    ParsedLine parsed;
    std::vector<std::string> logged;
    const std::string line = "12 - 40003 443 www.sni.example /C=US/CN=cert.example/O=x - u hxaclhttps -";
    ASSERT_EQ(parseRequestLine(line, parsed, [&](const std::string& text) { logged.push_back(text); }), 0);
    EXPECT_EQ(parsed.channel, 12u);
    EXPECT_EQ(parsed.sourcePort, 40003);
    EXPECT_EQ(parsed.request.sni, "www.sni.example");
    EXPECT_EQ(parsed.request.certificateCN, "cert.example");
    EXPECT_EQ(parsed.request.aclTag, "hxaclhttps");
    EXPECT_EQ(logged, std::vector<std::string>{line});

    logged.clear();
    EXPECT_EQ(parseRequestLine("1 2 3 4 5 6 7 8 9", parsed, [&](const std::string& text) { logged.push_back(text); }),
              2);
    EXPECT_EQ(logged, (std::vector<std::string>{"1 2 3 4 5 6 7 8 9", "ERROR: failed to find channel id"}));

    logged.clear();
    EXPECT_EQ(parseRequestLine("7 - 1 80 - - - a%zz t -", parsed, [&](const std::string& text) { logged.push_back(text); }),
              -1);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1].rfind("Warning: Catch exception during decoding URI a%zz : ", 0), 0u) << logged[1];
}

// The proxy sends the TLS check's server name and subject escaped like the URI.
TEST(SquidLine, TheTlsChecksNameAndSubjectAreDecoded)
{
    struct Row {
        const char* line;
        int result;
        const char* sni;
        const char* cn;
    };
    const Row rows[] = {
        {"21 127.0.0.1 40100 443 www.a.example - CONNECT 198.18.0.2%3A443 hxaclhttps 127.0.0.1 3129", 0,
         "www.a.example", "-"},
        {"22 127.0.0.1 40101 443 - %2FO%3DOrigin%2C%20Inc.%2FCN%3Dwww.b.example CONNECT 198.18.0.4%3A443 hxaclhttps "
         "127.0.0.1 3129",
         0, "-", "www.b.example"},
        {"23 127.0.0.1 40102 443 - - CONNECT www.c.example%3A443 hxaclhttps 127.0.0.1 3130", 0, "-", "-"},
        {"24 - 40103 443 a%zz - - x hxaclhttps -", -1, "", ""},
        {"25 - 40104 443 - %2FCN%3D%zz - x hxaclhttps -", -1, "", ""},
    };
    for (const Row& row : rows) {
        ParsedLine parsed;
        ASSERT_EQ(parseRequestLine(row.line, parsed, [](const std::string&) {}), row.result) << row.line;
        if (row.result != 0)
            continue;
        EXPECT_EQ(parsed.request.sni, row.sni) << row.line;
        EXPECT_EQ(parsed.request.certificateCN, row.cn) << row.line;
    }
}

// The proxy's local port ends the line of a proxy configured to send it; a line without it
// still parses, and one that ends in anything but a port is refused.
TEST(SquidLine, TheConnectionsEndsAreKeptAndALocalPortMustBeAPort)
{
    struct Row {
        const char* line;
        int result;
        const char* clientAddress;
        const char* localAddress;
        int32_t localPort;
    };
    const Row rows[] = {
        {"3 127.0.0.1 40000 80 - - GET x hxaclhttp 127.0.0.1", 0, "127.0.0.1", "127.0.0.1", 0},
        {"3 127.0.0.1 40000 80 - - GET x hxaclhttp 127.0.0.1 3130", 0, "127.0.0.1", "127.0.0.1", 3130},
        {"3 ::1 40000 443 - - GET x hxaclhttps ::1 65535", 0, "::1", "::1", 65535},
        {"3 10.0.0.2 40000 80 - - GET x hxaclhttp 198.18.0.2 1", 0, "10.0.0.2", "198.18.0.2", 1},
        {"3 127.0.0.1 40000 80 - - GET x hxaclhttp 127.0.0.1 0", 2, "", "", 0},
        {"3 127.0.0.1 40000 80 - - GET x hxaclhttp 127.0.0.1 65536", 2, "", "", 0},
        {"3 127.0.0.1 40000 80 - - GET x hxaclhttp 127.0.0.1 99999999999", 2, "", "", 0},
        {"3 127.0.0.1 40000 80 - - GET x hxaclhttp 127.0.0.1 -", 2, "", "", 0},
        {"3 127.0.0.1 40000 80 - - GET x hxaclhttp 127.0.0.1 -1", 2, "", "", 0},
        {"3 127.0.0.1 40000 80 - - GET x hxaclhttp 127.0.0.1 +80", 2, "", "", 0},
        {"3 127.0.0.1 40000 80 - - GET x hxaclhttp 127.0.0.1 80x", 2, "", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        ParsedLine parsed;
        EXPECT_EQ(parseRequestLine(row.line, parsed, [](const std::string&) {}), row.result);
        // A refused line is still answered on its channel.
        EXPECT_TRUE(parsed.haveChannel);
        EXPECT_EQ(parsed.channel, 3u);
        if (row.result == 0) {
            EXPECT_EQ(parsed.sourcePort, 40000);
            EXPECT_EQ(parsed.clientAddress, row.clientAddress);
            EXPECT_EQ(parsed.localAddress, row.localAddress);
            EXPECT_EQ(parsed.localPort, row.localPort);
            EXPECT_EQ(parsed.request.uri, "x");
        }
    }
}

// A password a user typed into a URL never reaches a log line of the helper.
TEST(SquidLine, CredentialsOfALoggedLineAreMasked)
{
    for (const std::string line : {"1 - 40000 80 - - - http%3A%2F%2Fuser%3Asecret%40x.test%2F hxaclhttp -",
                                   "1 - 40000 80 - - - http%3A%2F%2Fuser%3Asecret%40x.test%2F hxaclhttp - 3130"}) {
        SCOPED_TRACE(line);
        ParsedLine parsed;
        std::vector<std::string> logged;
        ASSERT_EQ(parseRequestLine(line, parsed, [&](const std::string& text) { logged.push_back(text); }), 0);
        EXPECT_EQ(parsed.request.uri, "http://user:secret@x.test/");
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].find("secret"), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find("user:***@x.test"), std::string::npos) << logged[0];
        EXPECT_EQ(describe(parsed.request).find("secret"), std::string::npos);
    }
}

TEST(SquidLine, CommonNameOfTheCertificateSubject)
{
    struct Row {
        const char* subject;
        const char* cn;
    };
    const Row rows[] = {
        {"-", "-"},
        {"CN", "-"},
        {"/C=US/O=x", "-"},
        {"/C=US/CN=www.example/O=x", "www.example"},
        {"CN=end.example", "end.example"},
        {"[CN=bracket.example]", "bracket.example"},
        {"/CN=/O=x", ""},
        {"/cn=lower.example", "-"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(extractCertificateCN(row.subject), row.cn) << row.subject;
}

// The message of a DENY is the only text of an answer the service chooses: nothing in it
// can end the line or leave the quotes.
TEST(SquidLine, AnswersAndTheirQuotedMessage)
{
    struct Row {
        SquidReply reply;
        const char* line;
    };
    const Row rows[] = {
        {{ALLOW, "ignored", 3}, "3 OK"},
        {{ERROR, "", 4}, "4 BH"},
        {{DENY, "", 5}, "5 ERR"},
        {{DENY, "block.example/p?u=\"x\"", 5}, "5 ERR message=\"block.example/p?u=\\\"x\\\"\""},
        {{DENY, "a\\b", 6}, "6 ERR message=\"a\\\\b\""},
        {{DENY, "a\r\n7 OK", 7}, "7 ERR message=\"a%0D%0A7 OK\""},
        {{DENY, "x", 18446744073709551615u}, "18446744073709551615 ERR message=\"x\""},
        // A TLS verdict by the server name says so, whichever way it went; a broken answer not.
        {{ALLOW, "", 8, true}, "8 OK tag=hxsni"},
        {{DENY, "", 9, true}, "9 ERR tag=hxsni"},
        {{DENY, "b.example/x", 9, true}, "9 ERR tag=hxsni message=\"b.example/x\""},
        {{ERROR, "", 10, true}, "10 BH"},
        // Without an address the product's own page shows the category; with one, the address
        // alone goes back, as before.
        {{DENY, "", 11, false, 77}, "11 ERR hx_page=1 message=\"77\""},
        {{DENY, "", 12, true, 1001}, "12 ERR tag=hxsni hx_page=1 message=\"1001\""},
        {{DENY, "b.example/x", 13, false, 77}, "13 ERR message=\"b.example/x\""},
        {{ALLOW, "", 14, false, 77}, "14 OK"},
        // The category's name stands in for its number where the service knows one, quoted as
        // any message; with an address the name does not travel either.
        {{DENY, "", 15, false, 77, "Gambling"}, "15 ERR hx_page=1 message=\"Gambling\""},
        {{DENY, "", 16, false, 77, "Arts \"&\" C\\ulture\r\n17 OK"},
         "16 ERR hx_page=1 message=\"Arts \\\"&\\\" C\\\\ulture%0D%0A17 OK\""},
        {{DENY, "b.example/x", 18, false, 77, "Gambling"}, "18 ERR message=\"b.example/x\""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(answerLine(row.reply), row.line);
}

TEST(SquidLine, OnlyTheTlsCheckOfANamedServerIsJudgedByItsName)
{
    struct Row {
        const char* tag;
        const char* sni;
        bool byName;
    };
    const Row rows[] = {
        {"hxaclhttps", "www.a.example", true},
        {"hxaclhttps", "-", false},
        {"hxaclhttps", "", false},
        {"hxaclhttp", "www.a.example", false},
        {"other", "www.a.example", false},
    };
    for (const Row& row : rows) {
        ACLRequest request;
        request.aclTag = row.tag;
        request.sni = row.sni;
        EXPECT_EQ(judgedByServerName(request), row.byName) << row.tag << " " << row.sni;
    }
}

TEST(SquidLine, TheDescriptionNamesTheProcessAndItsAncestors)
{
    ACLRequest request;
    request.aclTag = "hxaclhttp";
    request.protocol = ACLRequest::HTTP;
    request.uri = "http://x.test/";
    request.pid = 42;
    request.uid = 1000;
    EXPECT_EQ(describe(request), "hxaclhttp http URI: http://x.test/ SNI: - CN : - PID: 42 UID: 1000");
    request.processName = "curl";
    request.parentPids = {7, 1};
    EXPECT_EQ(describe(request),
              "hxaclhttp http URI: http://x.test/ SNI: - CN : - PID: 42 UID: 1000 Process: curl  Parent PIDs: 1 7 ");
}

} // namespace
