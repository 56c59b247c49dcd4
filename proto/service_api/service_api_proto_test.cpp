// Byte-exact tests of the service API schema. Every expected hex string below was worked out by
// hand from the field tables (tag = number << 3 | wire type), never produced by our encoder.
#include "hx/ProtoChecked.h"
#include "service_api/service_api.pb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

using google::protobuf::MessageLite;
using namespace Tivor::ServiceAPI;

namespace {

std::string fromHex(const std::string& hex)
{
    std::string bytes;
    std::string digits;
    for (char c : hex) {
        if (c != ' ') {
            digits += c;
        }
    }
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::string toHex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        if (!hex.empty()) {
            hex += ' ';
        }
        hex += digits[c >> 4];
        hex += digits[c & 0xf];
    }
    return hex;
}

using Factory = std::function<std::unique_ptr<MessageLite>()>;

template <typename T>
Factory of()
{
    return [] { return std::unique_ptr<MessageLite>(new T); };
}

template <typename T>
Factory built(std::function<void(T&)> fill)
{
    return [fill] {
        auto msg = std::make_unique<T>();
        fill(*msg);
        return std::unique_ptr<MessageLite>(std::move(msg));
    };
}

// A message built in code encodes to exactly these bytes and parses back to the same bytes.
struct EncodeCase {
    const char* name;
    Factory build;
    std::string hex;
};

std::ostream& operator<<(std::ostream& os, const EncodeCase& c) { return os << c.name; }

class Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, IsByteExactAndRoundTrips)
{
    const auto& c = GetParam();
    auto msg = c.build();
    std::string out;
    ASSERT_TRUE(Tivor::Proto::serializeChecked(*msg, out));
    EXPECT_EQ(toHex(out), c.hex);

    std::unique_ptr<MessageLite> back(msg->New());
    ASSERT_TRUE(back->ParseFromString(out));
    EXPECT_EQ(toHex(back->SerializeAsString()), c.hex);
}

// Bytes from the wire: whether the checked parse accepts them, and what the (partially) parsed
// message writes back.
struct ParseCase {
    const char* name;
    Factory make;
    std::string input;
    bool parses;
    std::string reserialized;
};

std::ostream& operator<<(std::ostream& os, const ParseCase& c) { return os << c.name; }

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, CheckedParseAndReserialization)
{
    const auto& c = GetParam();
    const std::string bytes = fromHex(c.input);
    auto checked = c.make();
    ::testing::internal::CaptureStderr();  // the runtime logs why it refuses a message
    const bool ok = checked->ParseFromString(bytes);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.parses);

    auto partial = c.make();
    ASSERT_TRUE(partial->ParsePartialFromString(bytes));
    EXPECT_EQ(partial->IsInitialized(), c.parses);
    EXPECT_EQ(toHex(partial->SerializePartialAsString()), c.reserialized);
}

std::string name(const ::testing::TestParamInfo<EncodeCase>& info) { return info.param.name; }
std::string parseName(const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; }

// ---------------------------------------------------------------------------------------------
// Envelopes

const std::string kNotSupported = "request is not supported.";

INSTANTIATE_TEST_SUITE_P(Envelope, Encode, ::testing::Values(
    EncodeCase{"ClientMsgWithoutData",
        built<ServiceAPIClientMsg>([](auto& m) {
            m.set_service("SystemInfo");
            m.set_operation("getMUID");
            m.set_id(1);
        }),
        "0a 0a 53 79 73 74 65 6d 49 6e 66 6f 12 07 67 65 74 4d 55 49 44 18 01"},
    EncodeCase{"ClientMsgNegativeIdAndData",
        built<ServiceAPIClientMsg>([](auto& m) {
            m.set_service("S");
            m.set_operation("O");
            m.set_id(-1);
            m.set_data(std::string("\x00\x01", 2));
        }),
        "0a 01 53 12 01 4f 18 ff ff ff ff ff ff ff ff ff 01 22 02 00 01"},
    EncodeCase{"ServerMsgResponseError",
        built<ServiceAPIServerMsg>([](auto& m) {
            m.mutable_response()->set_id(7);
            m.mutable_response()->set_error(kNotSupported);
        }),
        "0a 1d 08 07 12 19 " + toHex(kNotSupported)},
    EncodeCase{"ServerMsgResponseResult",
        built<ServiceAPIServerMsg>([](auto& m) {
            m.mutable_response()->set_id(2);
            m.mutable_response()->set_result(std::string("\x08\x01", 2));
        }),
        "0a 06 08 02 1a 02 08 01"},
    EncodeCase{"ServerMsgNotification",
        built<ServiceAPIServerMsg>([](auto& m) {
            auto* n = m.mutable_notification();
            n->set_type("T");
            n->set_data(std::string("\x01", 1));
            n->set_subtype("S");
            n->set_source("C");
        }),
        "12 0c 0a 01 54 12 01 01 1a 01 53 22 01 43"},
    EncodeCase{"FilterListAll",
        built<MsgFilterList>([](auto& m) {
            m.set_action(MsgFilterList::FILTER_ACTION_SET);
            m.add_filters()->set_type("ALL");
        }),
        "08 00 12 05 0a 03 41 4c 4c"},
    EncodeCase{"FilterListSubType",
        built<MsgFilterList>([](auto& m) {
            m.set_action(MsgFilterList::FILTER_ACTION_REMOVE);
            auto* f = m.add_filters();
            f->set_type("E");
            f->set_subtype("Q");
        }),
        "08 02 12 06 0a 01 45 12 01 51"},
    EncodeCase{"ArgsNoneIsEmpty", of<MsgArgsNone>(), ""}),
    name);

INSTANTIATE_TEST_SUITE_P(Envelope, Parse, ::testing::Values(
    ParseCase{"ClientMsgWithoutId", of<ServiceAPIClientMsg>(),
        "0a 03 46 6f 6f 12 03 62 61 72", false, "0a 03 46 6f 6f 12 03 62 61 72"},
    ParseCase{"ClientMsgWithoutService", of<ServiceAPIClientMsg>(),
        "12 03 62 61 72 18 01", false, "12 03 62 61 72 18 01"},
    ParseCase{"ClientMsgUnknownFieldGoesLast", of<ServiceAPIClientMsg>(),
        "28 01 0a 01 53 12 01 4f 18 02", true, "0a 01 53 12 01 4f 18 02 28 01"},
    ParseCase{"ClientMsgWrongWireTypeKeptUnknown", of<ServiceAPIClientMsg>(),
        "0a 01 53 12 01 4f 18 02 1a 01 41", true, "0a 01 53 12 01 4f 18 02 1a 01 41"},
    ParseCase{"ClientMsgLastValueWins", of<ServiceAPIClientMsg>(),
        "0a 01 53 12 01 4f 18 02 18 03", true, "0a 01 53 12 01 4f 18 03"},
    ParseCase{"ServerMsgNotificationWithoutData", of<ServiceAPIServerMsg>(),
        "12 05 0a 03 41 42 43", false, "12 05 0a 03 41 42 43"},
    ParseCase{"ServerMsgResponseWithoutId", of<ServiceAPIServerMsg>(),
        "0a 02 12 00", false, "0a 02 12 00"},
    ParseCase{"ServerMsgEmpty", of<ServiceAPIServerMsg>(), "", true, ""},
    ParseCase{"FilterListUndeclaredAction", of<MsgFilterList>(), "08 07", false, "08 07"},
    ParseCase{"FilterListActionFour", of<MsgFilterList>(), "08 04", false, "08 04"},
    ParseCase{"FilterListNoFilters", of<MsgFilterList>(), "08 00", true, "08 00"},
    ParseCase{"FilterListFilterWithoutType", of<MsgFilterList>(),
        "08 00 12 02 12 00", false, "08 00 12 02 12 00"},
    ParseCase{"ArgsNoneKeepsUnknownFields", of<MsgArgsNone>(), "08 01", true, "08 01"}),
    parseName);

TEST(Envelope, UndeclaredActionLeavesFieldAbsent)
{
    MsgFilterList list;
    ASSERT_TRUE(list.ParsePartialFromString(fromHex("08 07")));
    EXPECT_FALSE(list.has_action());
    EXPECT_EQ(list.action(), MsgFilterList::FILTER_ACTION_SET);
}

TEST(Envelope, ClientMsgWithoutDataReadsEmptyData)
{
    ServiceAPIClientMsg msg;
    ASSERT_TRUE(msg.ParseFromString(fromHex("0a 01 53 12 01 4f 18 01")));
    EXPECT_FALSE(msg.has_data());
    EXPECT_EQ(msg.data(), "");
    MsgArgsNone args;
    EXPECT_TRUE(args.ParseFromString(msg.data()));
}

// ---------------------------------------------------------------------------------------------
// The checked encoder

TEST(SerializeChecked, RefusesIncompleteMessageQuietlyAndKeepsOutput)
{
    ServiceAPIClientMsg incomplete;
    incomplete.set_service("S");
    incomplete.set_operation("O");
    std::string out = "previous";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Tivor::Proto::serializeChecked(incomplete, out));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out, "previous");

    char buffer[16] = {'x'};
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Tivor::Proto::serializeChecked(incomplete, buffer, sizeof buffer));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(buffer[0], 'x');
}

TEST(SerializeChecked, RefusesIncompleteEmbeddedMessage)
{
    ServiceAPIServerMsg msg;
    msg.mutable_notification()->set_type("T");
    std::string out;
    EXPECT_FALSE(Tivor::Proto::serializeChecked(msg, out));
    msg.mutable_notification()->set_data("");
    EXPECT_TRUE(Tivor::Proto::serializeChecked(msg, out));
    EXPECT_EQ(toHex(out), "12 05 0a 01 54 12 00");
}

TEST(SerializeChecked, CompleteMessageGivesExactlyTheRuntimeEncoding)
{
    ServiceAPIClientMsg msg;
    msg.set_service("Configuration");
    msg.set_operation("getBool");
    msg.set_id(42);
    msg.set_data(std::string("\x12\x01k", 3));
    std::string out = "overwritten";
    ASSERT_TRUE(Tivor::Proto::serializeChecked(msg, out));
    EXPECT_EQ(out, msg.SerializeAsString());
}

TEST(SerializeChecked, BufferFormWritesExactlyByteSizeLong)
{
    ServiceAPIServerMsg msg;
    msg.mutable_response()->set_id(7);
    msg.mutable_response()->set_error(kNotSupported);
    const std::size_t size = msg.ByteSizeLong();
    ASSERT_EQ(size, 31u);

    std::string buffer(size + 1, '\x7f');
    ASSERT_TRUE(Tivor::Proto::serializeChecked(msg, buffer.data(), size));
    EXPECT_EQ(buffer.substr(0, size), msg.SerializeAsString());
    EXPECT_EQ(buffer[size], '\x7f');

    std::string small(size - 1, '\x7f');
    EXPECT_FALSE(Tivor::Proto::serializeChecked(msg, small.data(), small.size()));
    EXPECT_EQ(small, std::string(size - 1, '\x7f'));
}

TEST(SerializeChecked, EmptyMessageFitsNullBuffer)
{
    MsgArgsNone none;
    EXPECT_TRUE(Tivor::Proto::serializeChecked(none, nullptr, 0));
}

// ---------------------------------------------------------------------------------------------
// Names that other modules compile against

TEST(GeneratedNames, EnvelopeNames)
{
    static_assert(MsgFilterList::FILTER_ACTION_CLEAR == 3);
    static_assert(MsgFilterList::FilterAction_ARRAYSIZE == 4);
    static_assert(MsgFilterList::FilterAction_MIN == MsgFilterList::FILTER_ACTION_SET);
    static_assert(ServiceAPIClientMsg::kServiceFieldNumber == 1);
    static_assert(ServiceAPIClientMsg::kIdFieldNumber == 3);
    static_assert(ServiceAPIServerMsg::kNotificationFieldNumber == 2);
    static_assert(std::is_same_v<MsgFilterList::Filter, MsgFilterList_Filter>);
    EXPECT_FALSE(MsgFilterList_FilterAction_IsValid(4));
    EXPECT_EQ(ServiceAPIClientMsg().GetTypeName(), "Tivor.ServiceAPI.ServiceAPIClientMsg");
    EXPECT_EQ(MsgFilterList_Filter().GetTypeName(), "Tivor.ServiceAPI.MsgFilterList.Filter");
}

}  // namespace
