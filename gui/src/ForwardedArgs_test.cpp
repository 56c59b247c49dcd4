/*
 * Pins the byte format of a forwarded command line and the rules for reading it back. One test
 * compares the encoder's output with bytes written by hand; a table of cases then gives the
 * decoder whole, joined, cut and overlong input. Several cases build their bytes with the encoder
 * itself, so the hand-written bytes are what ties both directions to the wire.
 */
#include "ForwardedArgs.h"

#include <gtest/gtest.h>

namespace Tivor::Gui {
namespace {

TEST(ForwardedArgs, TheWireIsQtFiveSixStringLists)
{
    // count 2; "a" as 2 bytes of UTF-16BE; a null string as 0xFFFFFFFF.
    const QByteArray expected = QByteArray::fromHex("00000002" "00000002" "0061" "ffffffff");
    EXPECT_EQ(encodeForwardedArgs({QStringLiteral("a"), QString()}), expected);
}

struct CodecCase {
    const char* name;
    QByteArray bytes;
    // std::nullopt means that no whole message decodes. An empty list is something else: a count
    // of zero is a whole message.
    std::optional<QStringList> decoded;
};

class ForwardedArgsDecodeTest : public ::testing::TestWithParam<CodecCase> {};

TEST_P(ForwardedArgsDecodeTest, TakesTheLastWholeMessage)
{
    EXPECT_EQ(decodeForwardedArgs(GetParam().bytes), GetParam().decoded);
}

const QStringList Launch = {QStringLiteral("/usr/bin/hx_gui"), QStringLiteral("--scan"), QString::fromUtf8("L3RtcC/DqQ==")};
const QStringList Other = {QStringLiteral("/usr/bin/hx_gui")};

// Truncated keeps nine bytes: the count 3, the length 30 of the 15-character first string, and one
// byte of its text.
INSTANTIATE_TEST_SUITE_P(
    Messages, ForwardedArgsDecodeTest,
    ::testing::Values(CodecCase{"RoundTrip", encodeForwardedArgs(Launch), Launch},
                      CodecCase{"LaterMessageReplaces", encodeForwardedArgs(Other) + encodeForwardedArgs(Launch), Launch},
                      CodecCase{"Nothing", QByteArray(), std::nullopt},
                      CodecCase{"Truncated", encodeForwardedArgs(Launch).left(9), std::nullopt},
                      CodecCase{"EmptyList", encodeForwardedArgs({}), QStringList()},
                      // A count far beyond the bytes sent ends the reading; what came before stands.
                      CodecCase{"CountBeyondTheBytes", encodeForwardedArgs(Other) + QByteArray::fromHex("7fffffff00000000"),
                                Other},
                      CodecCase{"CountOfOneStringTooMany",
                                QByteArray::fromHex("00000003" "00000002" "0061" "ffffffff"), std::nullopt}),
    [](const ::testing::TestParamInfo<CodecCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace Tivor::Gui
