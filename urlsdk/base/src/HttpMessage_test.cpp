/*
 * Checks the URL, request and response classes purely in memory, with no server or socket. URLs
 * are compared by their printed form, requests by the complete header text, and responses by
 * feeding in raw header blocks and reading the parsed values back. Several expectations pin down
 * lenient or unusual results that callers may rely on, so a changed string here means changed
 * behaviour on the wire.
 */
#include "drx/http/HttpMessage.h"
#include "drx/http/HttpUrl.h"

#include <gtest/gtest.h>

using drx::http::DRXHttpRequest;
using drx::http::DRXHttpResponse;
using drx::http::DRXURL;

namespace {

std::string bodyText(const drx::DRXBufferEx<2000u>& body)
{
    return std::string(reinterpret_cast<const char*>(body.GetBuffer()), body.GetLength());
}

} // namespace

TEST(HttpUrl, SchemesAndFullPath)
{
    // The name given to SetScheme and what GetSheme prints afterwards. "ftp" and "mailto" are not
    // accepted by name, and neither is upper case.
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {{"http", "http"},     {"https", "https"},     {"gopher", "gopher"}, {"socks", "socks"},
                 {"file", "file"},     {"news", "news"},       {"ftp", "unknown"},   {"mailto", "unknown"},
                 {"HTTP", "unknown"},  {"", "unknown"}};
    for (const Case& c : cases) {
        DRXURL url;
        url.SetScheme(c.name);
        EXPECT_EQ(url.GetSheme(), c.shown) << c.name;
    }
    // The constructor takes the enum value directly, so ftp is printable this way although
    // SetScheme refuses its name.
    EXPECT_EQ(DRXURL(DRXURL::eFtp, 21).GetSheme(), "ftp");
    // 8 is one past the last named scheme and must not index beyond the name table.
    EXPECT_EQ(DRXURL(static_cast<DRXURL::SchemeType>(8), 80).GetSheme(), "unknown");

    DRXURL url(DRXURL::eHttp, 80);
    url.SetHostName("h.test");
    url.SetIP("10.0.0.1");
    url.SetPath("/x?y=1");
    url.SetUserName("u");
    url.SetUserPassword("secret");
    // A null pointer leaves the earlier name in place; the copy at the end still has "u".
    url.SetUserName(nullptr);
    drx::http::ProxyConfig proxy{"proxy.test", 3128, "pu", "pp", "dom"};
    url.setProxyConfig(proxy);
    // The query stays part of the path, while user, password and proxy settings do not appear in
    // the URL.
    EXPECT_EQ(url.GetFullRURLPath(), "http://h.test/x?y=1");
    url.SetPortNumber(8080);
    EXPECT_EQ(url.GetFullRURLPath(), "http://h.test:8080/x?y=1");
    // Port 80 is dropped for https too, and 443 is printed, because the port rule does not look at
    // the scheme.
    DRXURL https(DRXURL::eHttps, 80);
    https.SetHostName("s.test");
    EXPECT_EQ(https.GetFullRURLPath(), "https://s.test");
    https.SetPortNumber(443);
    EXPECT_EQ(https.GetFullRURLPath(), "https://s.test:443");
    DRXURL copy(url);
    EXPECT_EQ(copy.GetUserName(), "u");
    EXPECT_EQ(copy.proxyConfig().domain, "dom");
    EXPECT_EQ(copy.GetIP(), "10.0.0.1");
}

TEST(HttpRequest, Headers)
{
    DRXHttpRequest request;
    request.SetHostName("h.test");
    // The string holds 5 bytes with a zero in the middle, and only the part before the zero
    // becomes the body.
    request.SetBody(std::string("ab\0cd", 5));
    EXPECT_EQ(bodyText(request.GetBody()), "ab");
    // The new length replaces the earlier Content-Length, so the header text below contains it
    // just once.
    request.SetBody("", 0);
    // Removing a Connection header that was not set must do no harm.
    request.SetKeepAlive(false);
    EXPECT_FALSE(request.IsKeepAlive());
    EXPECT_EQ(request.headers().GetText(), "Host: h.test\r\nContent-Length: 0\r\n");
    EXPECT_TRUE(request.SetContentType(0, "ignored"));
    // An unsupported type is refused and leaves the header alone, so the XML type set before it is
    // still there in the next comparison.
    EXPECT_FALSE(request.SetContentType(1, "b"));
    request.SetKeepAlive(true);
    request.SetBasicAuthorization("u", "p");
    request.SetIfModifyedSince("Sun, 06 Nov 1994 08:49:37 GMT");
    // Headers appear in the order they were first set. The two blanks after "Content-Type:" are
    // right, since the stored value itself starts with one.
    EXPECT_EQ(request.headers().GetText(), "Host: h.test\r\nContent-Length: 0\r\nContent-Type:  text/xml\r\n"
                                           "Connection: Keep-Alive\r\nAuthorization: Basic dTpw\r\n"
                                           "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n");
    EXPECT_TRUE(request.SetContentType(2, "XYZ"));
    request.SetKeepAlive(false);
    request.SetBasicAuthorization("user", "pass1");
    std::string value;
    EXPECT_TRUE(request.headers().get("Content-Type", value));
    EXPECT_EQ(value, "multipart/form-data; boundary=XYZ");
    EXPECT_FALSE(request.headers().get("Connection", value));
    EXPECT_TRUE(request.headers().get("Authorization", value));
    // The second call replaces the first credentials. "user:pass1" has 10 bytes, one more than a
    // multiple of 3, hence the two padding signs.
    EXPECT_EQ(value, "Basic dXNlcjpwYXNzMQ==");
}

TEST(HttpResponse, StatusLinesAndHeaders)
{
    // The rows cover a missing reason text, runs of blanks and tabs, a missing number, a number
    // too large for the code (-1) and lines ending in LF alone. Connection and Proxy-Connection
    // must each affect only their own flag.
    struct Case {
        const char* block;
        int32_t code;
        const char* text;
        bool keepAlive;
        bool proxyKeepAlive;
    } cases[] = {
        {"HTTP/1.1 304 Not Modified\r\n\r\n", 304, "Not Modified", false, false},
        {"HTTP/1.0 200\r\nConnection: close\r\n\r\n", 200, "", false, false},
        {"HTTP/1.0  \t 404 \t Not  Found \r\nConnection: keep-alive\r\n\r\n", 404, "Not  Found ", true, false},
        {"HTTP/1.1 OK\r\nProxy-Connection: close, Keep-Alive\r\n\r\n", 0, "", false, true},
        {"HTTP/1.1\r\n\r\n", 0, "", false, false},
        {"HTTP/1.1 99999999999999999999 Big\r\n\r\n", -1, "", false, false},
        {"HTTP/1.1 200 OK\nConnection: KEEP-ALIVE\n\n", 200, "OK", true, false},
    };
    for (const Case& c : cases) {
        DRXHttpResponse response;
        response.SetHeaders(c.block, static_cast<uint32_t>(strlen(c.block)));
        EXPECT_EQ(response.GetStatusCode(), c.code) << c.block;
        EXPECT_EQ(response.GetStatusText(), c.text) << c.block;
        EXPECT_EQ(response.IsKeepAlive(), c.keepAlive) << c.block;
        EXPECT_EQ(response.IsProxyKeepAlive(), c.proxyKeepAlive) << c.block;
        EXPECT_EQ(response.GetLastModified(), "") << c.block;
    }
    DRXHttpResponse response;
    // The length has a blank and a sign before the digits and a letter after them, and still reads
    // as 42.
    const char block[] = "HTTP/1.1 200 OK\r\nContent-Length:  +42x\r\nLast-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n";
    response.SetHeaders(block, sizeof(block) - 1);
    uint32_t length = 0;
    EXPECT_TRUE(response.GetContentLength(length));
    EXPECT_EQ(length, 42u);
    EXPECT_EQ(response.GetLastModified(), "Sun, 06 Nov 1994 08:49:37 GMT");
    response.SetBody("xyz", 3);
    EXPECT_EQ(bodyText(response.GetBody()), "xyz");
    DRXHttpResponse none;
    none.SetHeaders("HTTP/1.1 200 OK\r\n\r\n", 19);
    // A recognisable start value shows that a missing header leaves the caller's variable
    // unchanged.
    length = 7;
    EXPECT_FALSE(none.GetContentLength(length));
    EXPECT_EQ(length, 7u);
}
