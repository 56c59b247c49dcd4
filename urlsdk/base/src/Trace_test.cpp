#include "drx/Trace.h"

#include "ProbeSupport.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using drx::test::datagramText;
using drx::test::runProbe;
using drx::test::TraceCollector;

namespace {

uint32_t le32(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<size_t>(i)]);
    return value;
}

struct LogRecord {
    int level = -1;
    std::string text;
};
LogRecord g_lastLog;

void recordLog(int level, const char* text)
{
    g_lastLog.level = level;
    g_lastLog.text = text;
}

bool isStartup(const std::string& datagram)
{
    return datagramText(datagram).rfind("InitTraceOrDiag() - Initialized g_lInitTrace. Addr=", 0) == 0;
}

} // namespace

TEST(Trace, DefaultNamesAndOverrides)
{
    // This process names its own collector before any trace and the
    // process-wide options keep it; the defaults are what a process without
    // the variables gets.
    const std::string own = TraceOptions::instance().traceSocketName();
    EXPECT_EQ(own, drx::test::processTrace().path());
    const std::string ownDiag = TraceOptions::instance().diagSocketName();
    ::unsetenv("WIRN_TRACE_SOCKET_NAME");
    ::unsetenv("WIRN_DIAG_SOCKET_NAME");
    TraceOptions defaults;
    EXPECT_EQ(defaults.traceSocketName(), "/tmp/VELKTraceCon");
    EXPECT_EQ(defaults.traceActiveSocketName(), "/tmp/VELKTraceCon_Active");
    EXPECT_EQ(defaults.diagSocketName(), "/tmp/VELKDiagCon");
    EXPECT_EQ(defaults.diagActiveSocketName(), "/tmp/VELKDiagCon_Active");
    ::setenv("WIRN_TRACE_SOCKET_NAME", "/x/t", 1);
    ::setenv("WIRN_DIAG_SOCKET_NAME", "/x/d", 1);
    TraceOptions set;
    EXPECT_EQ(set.traceActiveSocketName(), "/x/t_Active");
    EXPECT_EQ(set.diagSocketName(), "/x/d");
    EXPECT_EQ(TraceOptions::instance().traceSocketName(), own);
    ::setenv("WIRN_TRACE_SOCKET_NAME", own.c_str(), 1);
    ::setenv("WIRN_DIAG_SOCKET_NAME", ownDiag.c_str(), 1);
}

TEST(Trace, LogCallbackGetsTextAndLevel)
{
    DrxSetLogFunc(recordLog);
    DrxLog(0, "failed %d times: %s", 3, "connect");
    EXPECT_EQ(g_lastLog.level, 0);
    EXPECT_EQ(g_lastLog.text, "failed 3 times: connect");
    DrxLog(1, "notice");
    EXPECT_EQ(g_lastLog.level, 1);
    EXPECT_EQ(g_lastLog.text, "notice");
    DrxSetLogFunc(nullptr);
    DrxLog(0, "nobody listens");
    EXPECT_EQ(g_lastLog.text, "notice");
    EXPECT_TRUE(drx::test::traced("nobody listens"));
    EXPECT_FALSE(DrxIsTraceOn()); // no collector bound the active name
}

TEST(TraceProbe, DatagramLayout)
{
    hx::test::TempDir dir;
    TraceCollector collector(dir / "c");
    auto result = runProbe(DRXPROBE_PATH, {"trace", "hi", "done\n", ""}, {"WIRN_TRACE_SOCKET_NAME=" + collector.path()});
    ASSERT_EQ(result.status, 0) << result.err;
    auto datagrams = collector.drain();
    ASSERT_EQ(datagrams.size(), 4u);
    EXPECT_TRUE(isStartup(datagrams[0])) << datagrams[0];
    const std::string& hi = datagrams[1];
    ASSERT_EQ(hi.size(), 13u);
    EXPECT_EQ(hi[0], '\x01');
    EXPECT_GT(le32(hi, 1), 1u);
    EXPECT_EQ(std::to_string(le32(hi, 5)) + "\n", result.out);
    EXPECT_EQ(hi.substr(9), std::string("hi\n\0", 4));
    EXPECT_EQ(datagrams[2].substr(9), std::string("done\n\0", 6));
    EXPECT_EQ(datagrams[3].substr(9), std::string("\n\0", 2));
    // Every datagram of one process carries the same pid.
    EXPECT_EQ(le32(datagrams[0], 1), le32(hi, 1));
}

TEST(TraceProbe, LongTextIsCutAndNamesAreReadOnce)
{
    hx::test::TempDir dir;
    TraceCollector collector(dir / "c");
    TraceCollector other(dir / "o");
    std::string longText(30000, 'q');
    auto result = runProbe(DRXPROBE_PATH, {"trace", longText, "--env=WIRN_TRACE_SOCKET_NAME=" + other.path(), "after"},
                           {"WIRN_TRACE_SOCKET_NAME=" + collector.path()});
    ASSERT_EQ(result.status, 0) << result.err;
    auto datagrams = collector.drain();
    ASSERT_EQ(datagrams.size(), 3u);
    EXPECT_EQ(datagrams[1].size(), 9u + 20478u + 2u);
    EXPECT_EQ(datagramText(datagrams[2]), "after");
    EXPECT_TRUE(other.drain(100).empty());
}

TEST(TraceProbe, ConcurrentFirstUseStartsOnce)
{
    hx::test::TempDir dir;
    TraceCollector collector(dir / "c");
    auto result = runProbe(DRXPROBE_PATH, {"trace", "--threads=8", "x"}, {"WIRN_TRACE_SOCKET_NAME=" + collector.path()});
    ASSERT_EQ(result.status, 0) << result.err;
    auto datagrams = collector.drain();
    int startups = 0, texts = 0;
    for (const auto& d : datagrams) {
        startups += isStartup(d);
        texts += datagramText(d) == "x";
    }
    EXPECT_EQ(startups, 1);
    EXPECT_EQ(texts, 8);
}

TEST(TraceProbe, LogReachesBothSinksAndTheCallback)
{
    hx::test::TempDir dir;
    TraceCollector trace(dir / "t");
    TraceCollector diag(dir / "d");
    auto result = runProbe(DRXPROBE_PATH, {"log", "0", "oops"},
                           {"WIRN_TRACE_SOCKET_NAME=" + trace.path(), "WIRN_DIAG_SOCKET_NAME=" + diag.path()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "callback 0 oops\n");
    auto traced = trace.drain();
    auto diagnosed = diag.drain();
    ASSERT_EQ(traced.size(), 2u);
    ASSERT_EQ(diagnosed.size(), 2u);
    EXPECT_EQ(datagramText(traced[1]), "oops");
    EXPECT_EQ(datagramText(diagnosed[0]).rfind("InitTraceOrDiag() - Initialized g_lInitDiag. Addr=", 0), 0u);
    EXPECT_EQ(datagramText(diagnosed[1]), "oops");
}

TEST(TraceProbe, NamesThatAreNoTrustedSocketStaySilent)
{
    hx::test::TempDir dir;
    // A plain file and a name longer than a socket address are never written to.
    hx::test::writeFile(dir / "plain", "");
    std::string longName = dir.path() + "/" + std::string(120, 'n');
    for (const std::string& name : {dir / "plain", longName}) {
        auto result = runProbe(DRXPROBE_PATH, {"trace", "hi"}, {"WIRN_TRACE_SOCKET_NAME=" + name});
        EXPECT_EQ(result.status, 0) << result.err;
    }
    EXPECT_EQ(hx::test::readFile(dir / "plain"), "");
}

TEST(TraceProbe, ForeignOwnedSocketGetsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the collector socket to another user";
    hx::test::TempDir dir;
    TraceCollector collector(dir / "c");
    ASSERT_EQ(::chown(collector.path().c_str(), 65534, 65534), 0);
    auto result = runProbe(DRXPROBE_PATH, {"trace", "hi"}, {"WIRN_TRACE_SOCKET_NAME=" + collector.path()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(collector.drain().empty());
}

TEST(Trace, WideTextArrivesAsUtf8)
{
    drx::test::traced("");
    DrxTrace(L"wide %ls %d", L"gr\u00fc\u00df \u20ac", 7);
    EXPECT_TRUE(drx::test::traced("wide gr\xc3\xbc\xc3\x9f \xe2\x82\xac 7"));
}

TEST(Trace, TraceIsOnWhenACollectorBindsTheActiveName)
{
    TraceCollector active(TraceOptions::instance().traceActiveSocketName());
    EXPECT_TRUE(DrxIsTraceOn());
    // Text still goes to the trace name, never to the active one.
    DrxTrace("after the check");
    EXPECT_TRUE(drx::test::traced("after the check"));
    EXPECT_FALSE(active.receive(100).has_value());
}

TEST(Trace, OutsideTextIsEscapedForTheTrace)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"example.com 12", "example.com 12"},
        {"a\nDRX forged\r\t", "a\\nDRX forged\\r\\t"},
        {"back\\slash\\n", "back\\\\slash\\\\n"},
        {"\x1b[2J\x7f", "\\x1b[2J\\x7f"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\xc2\x9b" "2J \xc2\x80\xc2\x9f", "\\u009b2J \\u0080\\u009f"},
        {"caf\xc3\xa9 \xc2\xa0 \xe2\x80\xa6 \x80 end\xc2", "caf\xc3\xa9 \xc2\xa0 \xe2\x80\xa6 \x80 end\xc2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DrxTraceSafe(c.in), c.out) << c.out;
}
