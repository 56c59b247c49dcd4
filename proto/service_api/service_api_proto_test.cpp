// Byte-exact tests of the service API schema. Every expected hex string below was worked out by
// hand from the field tables (tag = number << 3 | wire type), never produced by our encoder.
#include "hx/Proto/ProtoChecked.h"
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

// Ignores spaces and reads the digits in pairs, so a text may be grouped as its reader likes. A
// lone digit at the end is dropped: "08 0" gives the single byte 08. A character that is no hex
// digit makes std::stoi throw when it starts a pair.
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

// Lower case with one space between bytes. Results are compared as text, so the expected strings
// in the tables must have exactly this form, even where the input was grouped differently. The
// unsigned loop variable keeps bytes above 7f from giving a negative index.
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

// Wraps the default constructor of a message type, for rows about an empty message and for the
// parse rows, which need a new object of the type for each of their two parses.
template <typename T>
Factory of()
{
    return [] { return std::unique_ptr<MessageLite>(new T); };
}

// Turns a function that sets fields into a factory. The function is captured by value because the
// factory outlives this call: the tables are set up first and the messages are built later, when
// the test runs. Returning the base pointer lets one table hold rows of different message types.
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
    // Becomes part of the test's name, so GoogleTest needs it unique within its table and made of
    // letters and digits.
    const char* name;
    Factory build;
    // Expected bytes in the form toHex() writes; an empty text stands for a message that encodes
    // to nothing.
    std::string hex;
};

// GoogleTest prints a parameter through this operator, so a failure shows the row's name.
std::ostream& operator<<(std::ostream& os, const EncodeCase& c) { return os << c.name; }

// The tables below each instantiate this one test body with their own rows.
class Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, IsByteExactAndRoundTrips)
{
    const auto& c = GetParam();
    auto msg = c.build();
    std::string out;
    // An incomplete message would be refused here, so a row must set the required fields, also
    // those of embedded messages.
    ASSERT_TRUE(Tivor::Proto::serializeChecked(*msg, out));
    EXPECT_EQ(toHex(out), c.hex);

    // New() makes an empty message of the same concrete type, which the caller owns. That is what
    // lets this body work on the base class without knowing the row's type.
    std::unique_ptr<MessageLite> back(msg->New());
    ASSERT_TRUE(back->ParseFromString(out));
    // Writing the parsed message again shows that no field was lost or moved by the parse, which
    // the first comparison alone cannot tell.
    EXPECT_EQ(toHex(back->SerializeAsString()), c.hex);
}

// Bytes from the wire: whether the checked parse accepts them, and what the (partially) parsed
// message writes back.
struct ParseCase {
    // Used like the name of an encode row: part of the test's name and the text printed on
    // failure.
    const char* name;
    Factory make;
    std::string input;
    // True when the required fields are present, also in the embedded messages that occur in the
    // input.
    bool parses;
    // May differ from the input: known fields come out in the order of their numbers, unknown ones
    // after them, packed lists unpacked, and of a repeated single field the last value remains.
    std::string reserialized;
};

std::ostream& operator<<(std::ostream& os, const ParseCase& c) { return os << c.name; }

class Parse : public ::testing::TestWithParam<ParseCase> {};

// Parses the same bytes twice, into two messages: once with the check for required fields and once
// without. The second shows what the runtime keeps of a message that the first refuses.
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
    // Ties the refusal to its cause. The partial parse has just accepted the bytes, so they are
    // well formed and a false here means that a required field is absent.
    EXPECT_EQ(partial->IsInitialized(), c.parses);
    // The partial form is needed because many rows hold an incomplete message, which the ordinary
    // encoder does not accept.
    EXPECT_EQ(toHex(partial->SerializePartialAsString()), c.reserialized);
}

std::string name(const ::testing::TestParamInfo<EncodeCase>& info) { return info.param.name; }
// A second function is needed because the name generator takes the parameter type of its table,
// and this one is ParseCase.
std::string parseName(const ::testing::TestParamInfo<ParseCase>& info) { return info.param.name; }

// ---------------------------------------------------------------------------------------------
// Envelopes

const std::string kNotSupported = "request is not supported.";

INSTANTIATE_TEST_SUITE_P(Envelope, Encode, ::testing::Values(
    EncodeCase{"ClientMsgWithoutData",
        built<ServiceAPIClientMsg>([](auto& m) {
            // The tag 0a is field 1 with a length, and the 0a behind it is that length, ten
            // letters. The second text follows under tag 12 with length 7, and the id under tag
            // 18. The unset data adds no byte.
            m.set_service("SystemInfo");
            m.set_operation("getMUID");
            m.set_id(1);
        }),
        "0a 0a 53 79 73 74 65 6d 49 6e 66 6f 12 07 67 65 74 4d 55 49 44 18 01"},
    EncodeCase{"ClientMsgNegativeIdAndData",
        built<ServiceAPIClientMsg>([](auto& m) {
            m.set_service("S");
            m.set_operation("O");
            // A negative number is sign-extended to 64 bits before it is written, so -1 takes ten
            // bytes and not one.
            m.set_id(-1);
            // The length is given because the text begins with a NUL, at which the string would
            // otherwise end.
            m.set_data(std::string("\x00\x01", 2));
        }),
        "0a 01 53 12 01 4f 18 ff ff ff ff ff ff ff ff ff 01 22 02 00 01"},
    EncodeCase{"ServerMsgResponseError",
        built<ServiceAPIServerMsg>([](auto& m) {
            // Setting a field through mutable_response() creates the embedded message. Its length
            // 1d is 29: two bytes of id, two of tag and length, and the 25 letters of the text.
            m.mutable_response()->set_id(7);
            m.mutable_response()->set_error(kNotSupported);
        }),
        "0a 1d 08 07 12 19 " + toHex(kNotSupported)},
    EncodeCase{"ServerMsgResponseResult",
        built<ServiceAPIServerMsg>([](auto& m) {
            // The result is itself an encoded message carried as plain bytes. The envelope does
            // not look inside, so 08 01 appears unchanged behind tag 1a and its length.
            m.mutable_response()->set_id(2);
            m.mutable_response()->set_result(std::string("\x08\x01", 2));
        }),
        "0a 06 08 02 1a 02 08 01"},
    EncodeCase{"ServerMsgNotification",
        built<ServiceAPIServerMsg>([](auto& m) {
            auto* n = m.mutable_notification();
            // Four fields of one letter or byte take three bytes apiece, which gives the length
            // 0c. The leading 12 is field 2 of the envelope, where a response would start with 0a.
            n->set_type("T");
            n->set_data(std::string("\x01", 1));
            n->set_subtype("S");
            n->set_source("C");
        }),
        "12 0c 0a 01 54 12 01 01 1a 01 53 22 01 43"},
    EncodeCase{"FilterListAll",
        built<MsgFilterList>([](auto& m) {
            // This action is number 0 and is still written as 08 00: a field that was set travels
            // even when its value is zero.
            m.set_action(MsgFilterList::FILTER_ACTION_SET);
            m.add_filters()->set_type("ALL");
        }),
        "08 00 12 05 0a 03 41 4c 4c"},
    EncodeCase{"FilterListSubType",
        built<MsgFilterList>([](auto& m) {
            // The filter's length covers both texts: 0a 01 45 and 12 01 51 make six bytes.
            m.set_action(MsgFilterList::FILTER_ACTION_REMOVE);
            auto* f = m.add_filters();
            f->set_type("E");
            f->set_subtype("Q");
        }),
        "08 02 12 06 0a 01 45 12 01 51"},
    EncodeCase{"ArgsNoneIsEmpty", of<MsgArgsNone>(), ""}),
    name);

// The refused rows lack a required field or hold an action number that is not declared. Such a
// number goes to the unknown fields, so the required action counts as absent while its bytes are
// kept. Field 5 (28 01) is unknown as well and moves from the front to the end. Tag 1a is field 3
// with a length where the id is a plain number, so it is kept as unknown too and the id stays 2.
// Of the two ids 2 and 3 the later one wins.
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
    // The partial parse is used because the missing action would make the checked one fail.
    ASSERT_TRUE(list.ParsePartialFromString(fromHex("08 07")));
    EXPECT_FALSE(list.has_action());
    // The getter of an absent enum gives a default that looks like a real request to set filters.
    // Code that reads a partially parsed list has to ask has_action() first.
    EXPECT_EQ(list.action(), MsgFilterList::FILTER_ACTION_SET);
}

TEST(Envelope, ClientMsgWithoutDataReadsEmptyData)
{
    ServiceAPIClientMsg msg;
    ASSERT_TRUE(msg.ParseFromString(fromHex("0a 01 53 12 01 4f 18 01")));
    // A client may leave the data off for an operation without arguments. The getter then gives an
    // empty text, and that text is a complete MsgArgsNone, so a reader needs no special case.
    EXPECT_FALSE(msg.has_data());
    EXPECT_EQ(msg.data(), "");
    MsgArgsNone args;
    EXPECT_TRUE(args.ParseFromString(msg.data()));
}

// ---------------------------------------------------------------------------------------------
// Events and user events

const std::string kDate1970 = "80 80 85 9c a1 ba 87 d9 01";  // 122192928000000000
// The 64-bit pattern of -1 as a varint: nine bytes of seven bits carry 63 of the ones and the
// tenth byte carries the last. It also stands for the largest unsigned 64-bit number, whose bits
// are the same.
const std::string kMinusOne = "ff ff ff ff ff ff ff ff ff 01";

INSTANTIATE_TEST_SUITE_P(Events, Encode, ::testing::Values(
    EncodeCase{"EventWithoutSample",
        built<NtfEvent>([](auto& m) {
            m.set_id(1);
            // Needs nine bytes, so a narrower field type in the schema would change the row. The
            // name follows as plain letters, and the sample id of -1 takes the ten bytes of
            // kMinusOne.
            m.set_date(122192928000000000LL);
            m.set_name("UPDATE");
            m.set_sampleid(-1);
        }),
        "08 01 10 " + kDate1970 + " 1a 06 55 50 44 41 54 45 20 " + kMinusOne},
    EncodeCase{"AskUserEmbedsEvent",
        built<NtfAskUser>([](auto& m) {
            // The embedded event is 20 bytes (14 hexadecimal): nine for its own four fields and
            // eleven for the property. The property list is field 10, whose tag is 10 * 8 + 2 =
            // 82, or 52 in hexadecimal.
            auto* e = m.mutable_event();
            e->set_id(3);
            e->set_date(0);
            e->set_name("A");
            e->set_sampleid(3);
            auto* p = e->add_properties();
            // The key takes five bytes, lowest seven bits first: 04, then two empty groups, then
            // 70 and 05, which add 0x0E000000 and 0x50000000.
            p->set_key(EventKey::URL);
            p->set_value("u");
        }),
        // property: key 0x5E000004 = 84 80 80 f0 05
        "0a 14 08 03 10 00 1a 01 41 20 03 52 09 08 84 80 80 f0 05 12 01 75"},
    EncodeCase{"UserEventReply",
        built<NtfUserEvent>([](auto& m) {
            m.set_id(2);
            m.set_date(0);
            m.set_type(NtfUserEvent::CLIENT_EVENT_TYPE_REPLY);
            // Properties of a user event have texts as keys and sit in field 4 (tag 22), unlike
            // those of NtfEvent with numeric keys in field 10. The length 11 is 17 bytes: two for
            // each tag and length, six letters and seven.
            auto* p = m.add_properties();
            p->set_key("RESULT");
            p->set_value("OPTION1");
        }),
        "08 02 10 00 18 02 22 11 0a 06 " + toHex("RESULT") + " 12 07 " + toHex("OPTION1")},
    EncodeCase{"AskResponse",
        built<MsgArgsADMAskResponse>([](auto& m) {
            // The event is named by its number and the chosen action by its text, under fields 1
            // and 2.
            m.set_eventid(9);
            m.set_actionid("EXCLUDE");
        }),
        "08 09 12 07 " + toHex("EXCLUDE")},
    EncodeCase{"PostUserEventWithDestination",
        built<MsgArgsNtfUserEvent>([](auto& m) {
            // Each call of mutable_event() returns the same embedded message, so the three lines
            // fill one event. Its type is number 0 and is written all the same, as 18 00.
            m.mutable_event()->set_id(1);
            m.mutable_event()->set_date(1);
            m.mutable_event()->set_type(NtfUserEvent::CLIENT_EVENT_TYPE_INFO);
            m.set_destination("!c1");
        }),
        "0a 06 08 01 10 01 18 00 12 03 21 63 31"}),
    name);

// The sample id is required, so an event without it is refused. Key 5 passes although the key
// table does not declare it: the field is a plain number, and were it an enum the key would count
// as missing and its bytes would move behind the value. The type of a user event is an enum, so
// the undeclared 3 leaves it absent and the message is refused, also when it is embedded in the
// arguments of a post.
INSTANTIATE_TEST_SUITE_P(Events, Parse, ::testing::Values(
    ParseCase{"EventWithoutSampleIdRefused", of<NtfEvent>(),
        "08 01 10 00 1a 00", false, "08 01 10 00 1a 00"},
    ParseCase{"EventUndeclaredKeyPassesOn", of<NtfEvent>(),
        "08 01 10 00 1a 00 20 00 52 05 08 05 12 01 76", true,
        "08 01 10 00 1a 00 20 00 52 05 08 05 12 01 76"},
    ParseCase{"EventPropertyWithoutValueRefused", of<NtfEvent>(),
        "08 01 10 00 1a 00 20 00 52 02 08 05", false, "08 01 10 00 1a 00 20 00 52 02 08 05"},
    ParseCase{"UserEventUndeclaredType", of<NtfUserEvent>(),
        "08 01 10 00 18 03", false, "08 01 10 00 18 03"},
    ParseCase{"PostUserEventUndeclaredType", of<MsgArgsNtfUserEvent>(),
        "0a 06 08 01 10 00 18 03", false, "0a 06 08 01 10 00 18 03"},
    ParseCase{"AskResponseWithoutActionId", of<MsgArgsADMAskResponse>(), "08 09", false, "08 09"}),
    parseName);

TEST(Events, DateUnitsDifferBetweenEventKinds)
{
    // The same instant, 1970-01-01 00:00:00 UTC, in the two units.
    NtfEvent event;
    // The event kind counts from another starting point than the user event below, which has 0 for
    // this instant. A date copied from one kind to the other needs a conversion.
    ASSERT_TRUE(event.ParseFromString(fromHex("08 01 10 " + kDate1970 + " 1a 00 20 00")));
    EXPECT_EQ(event.date(), 122192928000000000LL);
    NtfUserEvent user;
    ASSERT_TRUE(user.ParseFromString(fromHex("08 01 10 00 18 00")));
    EXPECT_EQ(user.date(), 0);
}

TEST(Events, EventKeyValidityFollowsTheKeyTable)
{
    // The check is membership in the declared keys and not a range: 0x1E000018 is declared while
    // the lower 0x1E000013 is a gap, and likewise 0x5E00001F is valid and 0x5E00001B is not.
    EXPECT_TRUE(EventKey_IsValid(0x1E000000));
    EXPECT_TRUE(EventKey_IsValid(0x1E000018));
    EXPECT_FALSE(EventKey_IsValid(0x1E000013));
    EXPECT_FALSE(EventKey_IsValid(0x5E000016));
    EXPECT_FALSE(EventKey_IsValid(0x5E00001B));
    EXPECT_TRUE(EventKey_IsValid(0x5E00001F));
    EXPECT_TRUE(EventKey_IsValid(0x5E000108));
    // Pins the numbers behind two names, since the number and not the name is what travels in an
    // event.
    EXPECT_EQ(EventKey::ASK_USER_SUSPICIOUS_RESPONSE, 0x5E00000A);
    EXPECT_EQ(EventKey::MALWARE_TECHNOLOGY_ID, 0x5E000019);
}

// ---------------------------------------------------------------------------------------------
// Configuration

INSTANTIATE_TEST_SUITE_P(Configuration, Encode, ::testing::Values(
    EncodeCase{"StringWithProfile",
        built<MsgArgsOptionString>([](auto& m) {
            // This profile is number 2 in field 1. The key is field 2 and the value field 3 in
            // these option messages, so the rows below start with 12 where no profile is set.
            m.set_profile(ON_ACCESS);
            m.set_key("k");
            m.set_value("v");
        }),
        "08 02 12 01 6b 1a 01 76"},
    EncodeCase{"BoolFalseIsWritten",
        built<MsgArgsOptionBool>([](auto& m) {
            m.set_key("k");
            // An explicit false is written as 18 00. The value is required, so leaving it out
            // would make the message incomplete.
            m.set_value(false);
        }),
        "12 01 6b 18 00"},
    EncodeCase{"IntMaximum",
        built<MsgArgsOptionInt>([](auto& m) {
            m.set_key("k");
            // The bytes equal those of a signed -1; it is the unsigned type of the field that
            // makes a reader see the maximum again.
            m.set_value(UINT64_MAX);
        }),
        "12 01 6b 18 " + kMinusOne},
    EncodeCase{"ListIntUnpacked",
        built<MsgArgsOptionListInt>([](auto& m) {
            m.set_key("k");
            // The tag 18 is repeated before each number, which is the unpacked form. 300 becomes
            // ac 02, that is 44 + 2 * 128. A list without numbers leaves no trace of field 3, as
            // the next row shows.
            m.add_value(1);
            m.add_value(300);
        }),
        "12 01 6b 18 01 18 ac 02"},
    EncodeCase{"ListIntEmptyHasNoField3",
        built<MsgArgsOptionListInt>([](auto& m) { m.set_key("k"); }),
        "12 01 6b"},
    EncodeCase{"ListString",
        built<MsgArgsOptionListString>([](auto& m) {
            m.set_profile(ON_PREFETCH);
            m.set_key("k");
            m.add_value("a");
            // An empty entry is still an entry and travels as 1a 00, so the list comes back with
            // two texts.
            m.add_value("");
        }),
        "08 05 12 01 6b 1a 01 61 1a 00"}),
    name);

// The profile is optional: the undeclared number 6 moves to the unknown fields at the end and the
// message is still accepted. Key and single values are required, so rows without them are refused,
// while a list may be empty. Numbers packed behind one tag (1a 03 01 ac 02) read as the same list
// and are written back unpacked, one tag for each.
INSTANTIATE_TEST_SUITE_P(Configuration, Parse, ::testing::Values(
    ParseCase{"KeyUnknownFieldFirst", of<MsgArgsOptionKey>(), "78 05 12 01 6b", true, "12 01 6b 78 05"},
    ParseCase{"KeyUndeclaredProfile", of<MsgArgsOptionKey>(), "08 06 12 01 6b", true, "12 01 6b 08 06"},
    ParseCase{"KeyMissing", of<MsgArgsOptionKey>(), "08 01", false, "08 01"},
    ParseCase{"BoolWithoutValue", of<MsgArgsOptionBool>(), "12 01 6b", false, "12 01 6b"},
    ParseCase{"IntWithoutValue", of<MsgArgsOptionInt>(), "12 01 6b", false, "12 01 6b"},
    ParseCase{"StringWithoutValue", of<MsgArgsOptionString>(), "12 01 6b", false, "12 01 6b"},
    ParseCase{"ListIntPackedReadsAsList", of<MsgArgsOptionListInt>(),
        "12 01 6b 1a 03 01 ac 02", true, "12 01 6b 18 01 18 ac 02"},
    ParseCase{"ListStringEmpty", of<MsgArgsOptionListString>(), "12 01 6b", true, "12 01 6b"}),
    parseName);

TEST(Configuration, UndeclaredProfileReadsDefault)
{
    MsgArgsOptionKey key;
    ASSERT_TRUE(key.ParseFromString(fromHex("08 06 12 01 6b")));
    // An undeclared profile cannot be told from one that was not sent: has_profile() is false and
    // the getter gives DEFAULT. A caller with a newer profile number is thus served with the
    // default profile's setting.
    EXPECT_FALSE(key.has_profile());
    EXPECT_EQ(key.profile(), DEFAULT);
    EXPECT_EQ(key.key(), "k");
}

// Follows the largest value through encode and parse. The byte comparison of the table cannot tell
// signed from unsigned, as both write the same bytes; reading the value back can.
TEST(Configuration, IntValueRoundTripsFullRange)
{
    MsgArgsOptionInt msg;
    msg.set_key("k");
    msg.set_value(UINT64_MAX);
    std::string out;
    ASSERT_TRUE(Tivor::Proto::serializeChecked(msg, out));
    MsgArgsOptionInt back;
    ASSERT_TRUE(back.ParseFromString(out));
    EXPECT_EQ(back.value(), UINT64_MAX);
}

// ---------------------------------------------------------------------------------------------
// Diagnostics, system information, loggers

INSTANTIATE_TEST_SUITE_P(Diagnostics, Encode, ::testing::Values(
    EncodeCase{"LoadKernFailed",
        built<MsgArgsLoadKernResult>([](auto& m) { m.set_result(-1); }),
        "08 " + kMinusOne},
    EncodeCase{"ConnectionOffline",
        built<NtfConnectionEvent>([](auto& m) { m.set_networkstatus(NETWORK_STATUS_OFFLINE); }),
        "08 02"},
    EncodeCase{"ModuleStatusEvent",
        built<NtfModuleStatusEvent>([](auto& m) {
            // The status is 17 bytes: 08 00 for the state, seven for the name, 1a 00 for the empty
            // error text and six for the code. 0x40000000 is bit 30, so four empty groups of seven
            // bits come first and the fifth byte is 04.
            auto* s = m.mutable_modulestatus();
            s->set_state(false);
            s->set_modulename("Squid");
            s->set_errormsg("");
            s->set_statuscode(0x40000000);
        }),
        "0a 11 08 00 12 05 " + toHex("Squid") + " 1a 00 20 80 80 80 80 04"},
    EncodeCase{"PidsUnpacked",
        built<MsgArgsPIDsList>([](auto& m) {
            // Like the list of numbers in the options, this one repeats its tag: 08 05 and then 08
            // ac 02.
            m.add_pidslist(5);
            m.add_pidslist(300);
        }),
        "08 05 08 ac 02"},
    EncodeCase{"PidsEmpty", of<MsgArgsPIDsList>(), ""},
    EncodeCase{"LoggerItemsUnderField3",
        built<NtfLoggerModulesStateChanged>([](auto& m) {
            // The items are field 3, hence the tag 1a. The first is ten bytes long: a tag, a
            // length, six letters and two bytes of level. The second has 17 letters and so 21
            // bytes, or 15 in hexadecimal.
            auto* a = m.add_loggers();
            a->set_loggermodule("hx_gui");
            a->set_loggerlevel(4);
            auto* b = m.add_loggers();
            b->set_loggermodule("ma_adapter_helper");
            b->set_loggerlevel(4);
        }),
        "1a 0a 0a 06 68 78 5f 67 75 69 10 04 1a 15 0a 11 6d 61 5f 61 64 61 70 74 65 72 5f 68 65 6c 70 65 72 10 04"},
    EncodeCase{"ShutdownExpected",
        built<NtfShutdownProcess>([](auto& m) { m.set_info("SHUTDOWN_EXPECTED"); }),
        "0a 11 " + toHex("SHUTDOWN_EXPECTED")},
    EncodeCase{"Muid",
        built<MsgArgsMuid>([](auto& m) { m.set_muid("00"); }),
        "0a 02 30 30"},
    EncodeCase{"LogLevels",
        built<MsgArgsLogLevels>([](auto& m) { m.set_logconfigurationstring("all:2"); }),
        "0a 05 61 6c 6c 3a 32"},
    EncodeCase{"ProductConfigurationChanged",
        built<NtfProductConfigurationChangedEvent>([](auto& m) { m.add_configurationname("p.l"); }),
        "0a 03 70 2e 6c"}),
    name);

// The network status is required and an enum, so the undeclared 0 and 4 leave it absent and refuse
// the message. A module status may lack its error text but not its code, and an incomplete status
// inside a list refuses the whole list. Packed pids are read and written back unpacked. Logger
// items sent under field 1 are accepted without being understood: the list stays empty and the
// bytes travel on as unknown fields.
INSTANTIATE_TEST_SUITE_P(Diagnostics, Parse, ::testing::Values(
    ParseCase{"NetworkStatusZero", of<MsgArgDiagnosticInfo>(), "08 00", false, "08 00"},
    ParseCase{"ConnectionStatusFour", of<NtfConnectionEvent>(), "08 04", false, "08 04"},
    ParseCase{"ModuleListEmptyAsksAll", of<MsgArgsModuleList>(), "", true, ""},
    ParseCase{"ModuleStatusWithoutErrorMsg", of<ModuleStatusInfo>(),
        "08 01 12 01 46 20 00", true, "08 01 12 01 46 20 00"},
    ParseCase{"ModuleStatusWithoutStatusCode", of<ModuleStatusInfo>(),
        "08 01 12 01 46 1a 00", false, "08 01 12 01 46 1a 00"},
    ParseCase{"ModuleStatusListWithIncompleteItem", of<MsgArgsModuleStatus>(),
        "0a 05 08 01 12 01 46", false, "0a 05 08 01 12 01 46"},
    ParseCase{"PidsPacked", of<MsgArgsPIDsList>(), "0a 03 05 ac 02", true, "08 05 08 ac 02"},
    // Items numbered 1 by a wrong encoder stay unknown; the message itself has no required field.
    ParseCase{"LoggerItemsUnderField1AreUnknown", of<NtfLoggerModulesStateChanged>(),
        "0a 04 0a 00 10 04", true, "0a 04 0a 00 10 04"}),
    parseName);

TEST(Diagnostics, UndeclaredStatusReadsFirstValue)
{
    MsgArgDiagnosticInfo info;
    ASSERT_TRUE(info.ParsePartialFromString(fromHex("08 04")));
    EXPECT_FALSE(info.has_networkstatus());
    // An absent status reads as online. Code that takes this value from a partially parsed message
    // has to ask has_networkstatus() before it believes it.
    EXPECT_EQ(info.networkstatus(), NETWORK_STATUS_ONLINE);
}

// ---------------------------------------------------------------------------------------------
// Engine, updates, verdict cache

INSTANTIATE_TEST_SUITE_P(Engine, Encode, ::testing::Values(
    EncodeCase{"MalwareNameRequestUnpacked",
        built<MsgArgMalwarenameRequest>([](auto& m) {
            // 128 is the first number that needs a second byte: the low seven bits are empty,
            // giving 80, and the next group is 01.
            m.add_detectionid(1);
            m.add_detectionid(128);
        }),
        "08 01 08 80 01"},
    EncodeCase{"MalwareInfo",
        built<MalwareInfo>([](auto& m) {
            // An empty name is set and therefore written as 12 00, which makes the item four bytes
            // long.
            auto* i = m.add_items();
            i->set_detectionid(1);
            i->set_malwarename("");
        }),
        "0a 04 08 01 12 00"},
    EncodeCase{"UpdateFinishedFailed",
        built<NtfUpdate>([](auto& m) {
            m.set_updatetype(UPDATE_EVENT_FINISHED);
            // The false has to be written: when the field is absent, result() reads true.
            m.set_result(false);
        }),
        "08 03 10 00"},
    EncodeCase{"CacheSize",
        built<MsgArgsCacheSize>([](auto& m) { m.set_value(300); }),
        "08 ac 02"},
    EncodeCase{"SignatureFileInfo",
        built<MsgArgsSignatureFilesInfo>([](auto& m) {
            // Field 6 is skipped in the expected bytes, from tag 28 (field 5) to tag 38 (field 7).
            // That number belongs to the file path, which shares a oneof with the file name, so an
            // entry holds one of the two.
            auto* e = m.add_infos();
            e->set_filename("a");
            e->set_fileid(1);
            e->set_filedate(2);
            e->set_filehash("h");
            e->set_isfull(true);
            e->set_updated(false);
        }),
        "0a 0e 0a 01 61 10 01 18 02 22 01 68 28 01 38 00"},
    EncodeCase{"CacheDump",
        built<MsgArgsQivProxyContent>([](auto& m) {
            // The item is 83 bytes long, 53 in hexadecimal. Its fields are numbered 1 to 14
            // without a gap and are set here in that order. The values mostly differ from each
            // other, so two fields that changed places would show.
            auto* e = m.add_items();
            e->set_type(1);
            e->set_volumeid(-1);
            // This number takes nine bytes. The three times below take five each and differ in
            // their first bytes, which tells them apart.
            e->set_mtime(1700000000000000000ULL);
            e->set_fsize(68);
            e->set_filename("/f");
            e->set_ttl(1700003600);
            e->set_creationtime(1700000000);
            e->set_updatetime(1700000100);
            e->set_hasttl(true);
            e->set_incomplete(false);
            // Seven small numbers of two bytes each give the embedded message its length 0e. It is
            // field 11, written between the flags and the hash text.
            auto* d = e->mutable_detinfo();
            d->set_code(1);
            d->set_category(2);
            d->set_detectiontype(3);
            d->set_recomendedaction(4);
            d->set_malwareid(5);
            d->set_ruvelaanalyzed(true);
            d->set_isstored(false);
            e->set_md5("m");
            e->set_fileid(-1);
            e->set_sigsversion(7);
            // Belongs to the dump and not to the item: it comes after the item's 83 bytes as 10
            // 03, with the same tag that the volume id has inside the item.
            m.set_sequencenumber(3);
        }),
        "0a 53"
        " 08 01"
        " 10 " + kMinusOne +
        " 18 80 80 a8 b1 e3 9f e7 cb 17"
        " 20 44"
        " 2a 02 2f 66"
        " 30 90 fe cf aa 06"
        " 38 80 e2 cf aa 06"
        " 40 e4 e2 cf aa 06"
        " 48 01"
        " 50 00"
        " 5a 0e 08 01 10 02 18 03 20 04 28 05 30 01 38 00"
        " 62 01 6d"
        " 68 " + kMinusOne +
        " 70 07"
        " 10 03"}),
    name);

// An update may lack its result but not its type, and 6 is no declared type. File name and file
// path exclude each other: whichever comes later in the bytes stays, and the earlier one is
// dropped, not kept as unknown. A dump needs its sequence number even when it has no items, so an
// empty input is refused. A detection info with six of its seven fields is refused too.
INSTANTIATE_TEST_SUITE_P(Engine, Parse, ::testing::Values(
    ParseCase{"MalwareNameRequestPacked", of<MsgArgMalwarenameRequest>(),
        "0a 03 01 80 01", true, "08 01 08 80 01"},
    ParseCase{"UpdateUndeclaredType", of<NtfUpdate>(), "08 06", false, "08 06"},
    ParseCase{"UpdateWithoutResult", of<NtfUpdate>(), "08 03", true, "08 03"},
    ParseCase{"EntryFilepathAfterFilenameWins", of<MsgArgsSignatureFilesInfo_SignatureInfoEntry>(),
        "0a 01 61 10 01 18 02 22 01 68 32 01 62", true, "10 01 18 02 22 01 68 32 01 62"},
    ParseCase{"EntryFilenameAfterFilepathWins", of<MsgArgsSignatureFilesInfo_SignatureInfoEntry>(),
        "32 01 62 10 01 18 02 22 01 68 0a 01 61", true, "0a 01 61 10 01 18 02 22 01 68"},
    ParseCase{"EntryWithoutFilehash", of<MsgArgsSignatureFilesInfo_SignatureInfoEntry>(),
        "10 01 18 02", false, "10 01 18 02"},
    ParseCase{"CacheDumpWithoutSequenceNumber", of<MsgArgsQivProxyContent>(), "", false, ""},
    ParseCase{"DetectionInfoMissingField", of<MsgArgsQivProxyContent_DetectionInfo>(),
        "08 01 10 02 18 03 20 04 28 05 30 01", false, "08 01 10 02 18 03 20 04 28 05 30 01"}),
    parseName);

TEST(Engine, OneofKeepsTheLastFieldRead)
{
    MsgArgsSignatureFilesInfo_SignatureInfoEntry entry;
    // The name "a" comes first and the path "b" last, so the path replaces the name.
    ASSERT_TRUE(entry.ParseFromString(fromHex("0a 01 61 10 01 18 02 22 01 68 32 01 62")));
    EXPECT_FALSE(entry.has_filename());
    EXPECT_EQ(entry.filepath(), "b");
    EXPECT_EQ(entry.fileinfo_case(), MsgArgsSignatureFilesInfo_SignatureInfoEntry::kFilepath);
    // Setting one member by code clears the other just as parsing does.
    entry.set_filename("c");
    EXPECT_FALSE(entry.has_filepath());
}

// ---------------------------------------------------------------------------------------------
// Reports

INSTANTIATE_TEST_SUITE_P(Reports, Encode, ::testing::Values(
    EncodeCase{"ReportRangeExtremes",
        built<MsgArgsReport>([](auto& m) {
            // The smallest 32-bit number is sign-extended to 64 bits and takes ten bytes, while
            // the largest takes five. With a tag for each that is 17 bytes, or 11 in hexadecimal.
            m.mutable_range()->set_begin(INT32_MIN);
            m.mutable_range()->set_end(INT32_MAX);
        }),
        "12 11 08 80 80 80 80 f8 ff ff ff ff 01 10 ff ff ff ff 07"},
    EncodeCase{"RangeBeginOnly",
        built<ReportRange>([](auto& m) { m.set_begin(5); }),
        "08 05"},
    EncodeCase{"ReportParameters",
        built<MsgArgsReportParameters>([](auto& m) {
            // The list of event types is field 2 and has one entry here. The scan id of -1 takes
            // ten bytes, and the range comes last as an embedded message of two bytes with its
            // begin alone.
            m.set_timespan(REPORT_TIMESPAN_WEEK);
            m.add_eventstypes("X");
            m.set_scanid(-1);
            m.set_limit(10);
            m.mutable_range()->set_begin(1);
        }),
        "08 02 12 01 58 18 " + kMinusOne + " 20 0a 2a 02 08 01"},
    EncodeCase{"EventsCount",
        built<MsgArgsEventsCount>([](auto& m) {
            // Two levels of lists: the event type's entry has 13 bytes, eight of which are its one
            // category. The category is a text here, so "20" travels as the letters 32 30 and not
            // as a number.
            auto* c = m.add_eventscount();
            c->set_eventtype("X");
            c->set_count(2);
            auto* k = c->add_categoryeventscount();
            k->set_category("20");
            k->set_eventscount(2);
        }),
        "0a 0d 0a 01 58 10 02 1a 06 0a 02 32 30 10 02"},
    EncodeCase{"UrlStatisticsAggregatedByDay",
        built<MsgArgsURLStatParameters>([](auto& m) {
            // Both enums have the number 0 here, and both are written because they were set. The
            // daily form is not the one an absent field reads as, so it has to travel.
            m.set_timespan(REPORT_TIMESPAN_ALL);
            m.set_agregation(MsgArgsURLStatParameters::AGREGATE_BY_DAY);
        }),
        "08 00 10 00"},
    EncodeCase{"UrlStatistics",
        built<URLStatistics>([](auto& m) {
            // The record has a date and no statistics, which is complete. Its range begins at 0,
            // which is written because it was set.
            auto* r = m.add_records();
            r->set_date(1);
            m.mutable_range()->set_begin(0);
        }),
        "0a 02 08 01 12 02 08 00"},
    EncodeCase{"StatCounters",
        built<MsgArgsStatCounters>([](auto& m) {
            // The zero count is set and so written as 10 00.
            m.set_totalscanned(300);
            m.set_totaldetected(0);
        }),
        "08 ac 02 10 00"}),
    name);

// A time span is required for both kinds of parameters, and 4 is not declared. A range may be
// absent, but once it is there it needs its begin. The aggregation is optional, so the undeclared
// 2 is kept as unknown and the message accepted. A record without a date passes, while one
// category without its counts refuses the whole statistics.
INSTANTIATE_TEST_SUITE_P(Reports, Parse, ::testing::Values(
    ParseCase{"ParametersWithoutTimespan", of<MsgArgsReportParameters>(), "20 05", false, "20 05"},
    ParseCase{"ParametersTimespanFour", of<MsgArgsReportParameters>(), "08 04", false, "08 04"},
    ParseCase{"ParametersRangeWithoutBegin", of<MsgArgsReportParameters>(),
        "08 00 2a 02 10 05", false, "08 00 2a 02 10 05"},
    ParseCase{"UrlParametersUndeclaredAggregation", of<MsgArgsURLStatParameters>(),
        "08 00 10 02", true, "08 00 10 02"},
    ParseCase{"UrlRecordWithoutDate", of<URLRecord>(), "", true, ""},
    ParseCase{"UrlStatisticsIncompleteCategory", of<URLStatistics>(),
        "0a 04 12 02 08 01 12 02 08 00", false, "0a 04 12 02 08 01 12 02 08 00"}),
    parseName);

// ---------------------------------------------------------------------------------------------
// Scans

INSTANTIATE_TEST_SUITE_P(Scans, Encode, ::testing::Values(
    EncodeCase{"ScanIdListUnpacked",
        built<MsgArgsScanIdList>([](auto& m) {
            // Each scan id has its own tag; the packed form is accepted on reading and comes back
            // in this form.
            m.add_scanidlist(3);
            m.add_scanidlist(7);
        }),
        "08 03 08 07"},
    EncodeCase{"ScanConfigEmptyConfiguration",
        built<MsgArgsScanConfig>([](auto& m) { m.mutable_configuration(); }),
        "12 00"},
    EncodeCase{"Progress",
        built<NtfScanProgress>([](auto& m) {
            // 300000 takes three bytes: 96 + 39 * 128 + 18 * 16384, written as e0 a7 12.
            m.set_scanid(4);
            m.set_progress(300);
            m.set_total(300000);
            m.set_treats(1);
        }),
        "08 04 10 ac 02 18 e0 a7 12 20 01"},
    EncodeCase{"StateChangedWithEmptyName",
        built<NtfScanStateChanged>([](auto& m) {
            m.set_scanid(4);
            m.set_scanstate(SCAN_STATE_CANCELED);
            // The empty name counts as set, so the field travels as 1a 00 and a reader finds it
            // present.
            m.set_scannameid("");
        }),
        "08 04 10 04 1a 00"},
    EncodeCase{"State",
        built<MsgArgsScanState>([](auto& m) { m.set_state(SCAN_STATE_NOT_STARTED); }),
        "08 00"}),
    name);

// An option needs its value, and a scan's arguments need a configuration; an empty one (12 00) is
// enough. The scan type is optional, so the undeclared 3 is kept as unknown and the configuration
// accepted. The scan state is required, so the undeclared 5 refuses the message.
INSTANTIATE_TEST_SUITE_P(Scans, Parse, ::testing::Values(
    ParseCase{"ScanIdListPacked", of<MsgArgsScanIdList>(), "0a 02 03 07", true, "08 03 08 07"},
    ParseCase{"OptionWithoutValue", of<MsgScanConfig>(), "22 03 12 01 6b", false, "22 03 12 01 6b"},
    ParseCase{"ScanConfigWithoutConfiguration", of<MsgArgsScanConfig>(), "08 01", false, "08 01"},
    ParseCase{"UndeclaredScanTypeKept", of<MsgScanConfig>(), "28 03", true, "28 03"},
    ParseCase{"UndeclaredScanState", of<MsgArgsScanState>(), "08 05", false, "08 05"}),
    parseName);

// ---------------------------------------------------------------------------------------------
// Scheduler

INSTANTIATE_TEST_SUITE_P(Scheduler, Encode, ::testing::Values(
    EncodeCase{"TaskIdListEmpty", of<MsgArgsTaskIdList>(), ""},
    EncodeCase{"ExplicitMinusOneWindowIsWritten",
        built<SchedulerTaskConfig>([](auto& m) {
            // An empty name and zeros for day and time are enough, since a required field has to
            // be set and may have any value. Tag 30, the last run time, is absent and no default
            // is written for it.
            m.set_taskname("");
            m.set_enabled(false);
            m.set_frequency(FREQUENCY_ONCE);
            m.set_day(0);
            m.set_timespan(0);
            // The value equals what an absent field reads as, yet it is written, because setting a
            // field counts and not its value.
            m.set_validwindowtime(-1);
        }),
        "0a 00 10 00 18 05 20 00 28 00 38 " + kMinusOne},
    EncodeCase{"NotificationTask",
        built<MsgArgsSchedulerTaskConfig>([](auto& m) {
            // The schedule takes eleven bytes. The options take ten: two for the task type, which
            // is number 0 here, and eight for the embedded notification with its two one-letter
            // texts.
            m.set_taskid(2);
            auto* c = m.mutable_schedulerconfig();
            c->set_taskname("n");
            c->set_enabled(true);
            c->set_frequency(FREQUENCY_HOURLY);
            c->set_day(0);
            c->set_timespan(0);
            auto* o = m.mutable_taskoptions();
            o->set_tasktype(SCHEDULER_NTF);
            o->mutable_ntfoptions()->set_ntfname("a");
            o->mutable_ntfoptions()->set_ntfinfo("b");
        }),
        "08 02 12 0b 0a 01 6e 10 01 18 04 20 00 28 00 1a 0a 08 00 1a 06 0a 01 61 12 01 62"}),
    name);

// A task needs its options and a schedule needs its day. The undeclared frequency 6 leaves that
// required field absent, and its bytes 18 06 move behind the known fields. A notification inside
// the options needs its info text, so a missing one refuses the options around it.
INSTANTIATE_TEST_SUITE_P(Scheduler, Parse, ::testing::Values(
    ParseCase{"TaskWithoutOptions", of<MsgArgsSchedulerTaskConfig>(),
        "12 0b 0a 01 6e 10 01 18 04 20 00 28 00", false, "12 0b 0a 01 6e 10 01 18 04 20 00 28 00"},
    ParseCase{"ScheduleWithoutDay", of<SchedulerTaskConfig>(),
        "0a 00 10 00 18 00 28 00", false, "0a 00 10 00 18 00 28 00"},
    ParseCase{"UndeclaredFrequency", of<SchedulerTaskConfig>(),
        "0a 00 10 00 18 06 20 00 28 00", false, "0a 00 10 00 20 00 28 00 18 06"},
    ParseCase{"UndeclaredTaskType", of<SchedulerTaskOptions>(), "08 02", false, "08 02"},
    ParseCase{"NtfOptionsWithoutInfo", of<SchedulerTaskOptions>(),
        "08 00 1a 03 0a 01 61", false, "08 00 1a 03 0a 01 61"}),
    parseName);

// ---------------------------------------------------------------------------------------------
// Quarantine

const std::string kHash = "44d88612fea8a8f36de82e1278abb02f";

// An item may name files, a key, both or nothing at all, so an empty message is complete.
INSTANTIATE_TEST_SUITE_P(Quarantine, Encode, ::testing::Values(
    EncodeCase{"ItemEmpty", of<MsgArgsQuarantineItem>(), ""},
    EncodeCase{"ItemByKey",
        built<MsgArgsQuarantineItem>([](auto& m) {
            m.add_filename("/a");
            // The flag for the hash is number 4 and the hash itself is field 4 (tag 22). Setting
            // the hash does not set the flag: the two are separate fields, and a caller fills
            // both.
            m.mutable_discardinfo()->set_flags(DISCARD_INFO_HASH);
            m.mutable_discardinfo()->set_hash("h");
        }),
        "0a 02 2f 61 12 05 08 04 22 01 68"},
    EncodeCase{"InfoWithoutHash",
        built<MsgArgsQuarantineItemInfo>([](auto& m) {
            // The item is 36 bytes long. Type, subtype, malware id, detection id and recommended
            // action are texts even when they hold digits, so "7" travels as 32 01 37 and not as a
            // number.
            auto* i = m.add_items();
            i->set_filename("a");
            i->set_entrydate(1);
            i->set_originalpath("/a");
            i->set_malwaretype("2");
            i->set_malwaresubtype("");
            i->set_malwareid("7");
            i->set_detectionid("8");
            i->set_recommendedaction("1");
            i->set_excluded(true);
            // Flags 3 lacks the bit 4 of the hash, and accordingly size and checksum are set and
            // the hash is not. The quarantine id is field 11, written behind this embedded key.
            i->mutable_discardinfo()->set_flags(3);
            i->mutable_discardinfo()->set_size(68);
            i->mutable_discardinfo()->set_crc32(1);
            i->set_quarantineid(300);
        }),
        "0a 24 0a 01 61 10 01 1a 02 2f 61 22 01 32 2a 00 32 01 37 3a 01 38 42 01 31 48 01"
        " 52 06 08 03 10 44 18 01 58 ac 02"},
    EncodeCase{"ExcludesAdd",
        built<MsgArgsQuarantineExcludes>([](auto& m) {
            // An entry needs its flags and nothing more.
            m.add_items()->set_flags(1);
            m.set_operation(EXCLUSIONS_ADD);
        }),
        "0a 02 08 01 10 03"},
    EncodeCase{"FilterAndCount",
        built<MsgArgsQuarantineFilter>([](auto& m) { m.set_filter(4); }),
        "08 04"}),
    name);

// The key's flags are required wherever a key is embedded. The operation is required too: although
// its getter reads as a clear when absent, a message without it is refused, so an empty input
// cannot clear the list. A clear needs no items. The undeclared operation 4 counts as absent. The
// count is a plain number and takes 300 as it comes.
INSTANTIATE_TEST_SUITE_P(Quarantine, Parse, ::testing::Values(
    ParseCase{"KeyWithoutFlags", of<MsgArgsQuarantineItem>(), "12 02 10 05", false, "12 02 10 05"},
    ParseCase{"ExcludesWithoutOperation", of<MsgArgsQuarantineExcludes>(), "", false, ""},
    ParseCase{"ExcludesClearWithoutItems", of<MsgArgsQuarantineExcludes>(), "10 01", true, "10 01"},
    ParseCase{"ExcludesUndeclaredOperation", of<MsgArgsQuarantineExcludes>(), "10 04", false, "10 04"},
    ParseCase{"ExcludesItemWithoutFlags", of<MsgArgsQuarantineExcludes>(),
        "0a 00 10 02", false, "0a 00 10 02"},
    ParseCase{"CountAnyNumber", of<MsgArgsQuarantineCount>(), "08 ac 02", true, "08 ac 02"}),
    parseName);

// ---------------------------------------------------------------------------------------------
// URL schedule, token service, account

INSTANTIATE_TEST_SUITE_P(UrlSchedule, Encode, ::testing::Values(
    EncodeCase{"ScheduleOneWindow",
        built<MsgArgsSchedule>([](auto& m) {
            // Three levels: the day is eight bytes long, two for its number and six for the
            // window, which holds 60 (3c) and 120 (78).
            m.set_enable(true);
            auto* d = m.add_schedule();
            d->set_dayofweek(MsgArgsSchedule::eDayOfWeek_Monday);
            auto* r = d->add_range();
            r->set_start(60);
            r->set_end(120);
        }),
        "08 01 12 08 08 01 12 04 08 3c 10 78"},
    EncodeCase{"StsResult",
        built<MsgArgsSTSRequestResult>([](auto& m) { m.set_resultcode(4); }),
        "08 04"},
    EncodeCase{"StsComplete",
        built<NtfSTSRequestComplete>([](auto& m) { m.set_returncode(11); }),
        "08 0b"},
    EncodeCase{"AccountSuccess",
        built<MsgArgsMAError>([](auto& m) { m.set_errortype(0); }),
        "08 00"},
    EncodeCase{"AccountServiceError",
        built<MsgArgsMAError>([](auto& m) {
            // The error code of -1 takes ten bytes, and the text follows as field 3. The success
            // row above sets the type alone and is complete.
            m.set_errortype(3);
            m.set_errorcode(-1);
            m.set_errormessage("h");
        }),
        "08 03 10 " + kMinusOne + " 1a 01 68"}),
    name);

// Days run from 0 to 6, so 7 leaves the required day absent. A day without windows is accepted.
// The enable flag is required even though its getter reads true when it is absent. A window
// without its end refuses the whole schedule.
INSTANTIATE_TEST_SUITE_P(UrlSchedule, Parse, ::testing::Values(
    ParseCase{"DayOfWeekSeven", of<MsgArgsSchedule>(),
        "08 01 12 02 08 07", false, "08 01 12 02 08 07"},
    ParseCase{"WeekdayWithoutWindows", of<MsgArgsSchedule>(), "08 01 12 02 08 06", true, "08 01 12 02 08 06"},
    ParseCase{"ScheduleWithoutEnable", of<MsgArgsSchedule>(), "12 02 08 00", false, "12 02 08 00"},
    ParseCase{"WindowWithoutEnd", of<MsgArgsSchedule>(),
        "08 00 12 06 08 00 12 02 08 00", false, "08 00 12 06 08 00 12 02 08 00"},
    ParseCase{"PasswordMissing", of<MsgArgsSTSCred>(), "", false, ""},
    // Text fields carry bytes as they come: no UTF-8 check.
    ParseCase{"PasswordNotUtf8", of<MsgArgsSTSCred>(), "0a 02 ff fe", true, "0a 02 ff fe"}),
    parseName);

// ---------------------------------------------------------------------------------------------
// VPN

INSTANTIATE_TEST_SUITE_P(Vpn, Encode, ::testing::Values(
    EncodeCase{"StateWithoutSubState",
        built<MsgArgsVPNState>([](auto& m) { m.set_realstate(7); }),
        "08 07"},
    EncodeCase{"StateChangedWithSubState",
        built<NtfVPNStateChanged>([](auto& m) {
            // Both states are plain numbers; the second is optional, as the row above shows by
            // leaving it out.
            m.set_newrealstate(5);
            m.set_newuserstate(1);
        }),
        "08 05 10 01"},
    EncodeCase{"CountriesEmpty", of<MsgArgsVPNCountriesList>(), ""},
    EncodeCase{"Countries",
        built<MsgArgsVPNCountriesList>([](auto& m) {
            // Each entry is an embedded message that holds the country, so there are two tags 0a
            // in a row, one for the entry and one for its text. The update notification further
            // down lists plain texts instead and has a single tag for each.
            m.add_country()->set_country("de");
            m.add_country()->set_country("any");
        }),
        "0a 04 0a 02 64 65 0a 05 0a 03 61 6e 79"},
    EncodeCase{"TrafficUnlimited",
        built<MsgArgsVPNTrafficStats>([](auto& m) {
            m.set_trafficbytes(300);
            // The limit is required, so having none is told by a number and not by leaving the
            // field out.
            m.set_limitbytes(-1);
        }),
        "08 ac 02 10 " + kMinusOne},
    EncodeCase{"AuthenticationError",
        built<NtfVPNConnectionError>([](auto& m) { m.set_error(NtfVPNConnectionError::VPN_AUTHENTICATION_ERROR); }),
        "08 01"},
    EncodeCase{"TrafficLimitExceeded",
        built<NtfVPNTrafficStatsUpdated>([](auto& m) {
            // The limit is field 3 here and field 2 in the statistics above, so the two messages
            // cannot stand in for each other.
            m.set_eventtype(NtfVPNTrafficStatsUpdated::TRAFFIC_LIMIT_EXCEED);
            m.set_trafficbytes(10);
            m.set_limitbytes(10);
        }),
        "08 02 10 0a 18 0a"},
    EncodeCase{"CountriesUpdated",
        built<NtfVPNCountriesListUpdated>([](auto& m) { m.add_country("fr"); }),
        "0a 02 66 72"}),
    name);

// The undeclared error 2 leaves the required field absent. The limit has to be sent along with the
// traffic, and an entry of the country list has to hold its country.
INSTANTIATE_TEST_SUITE_P(Vpn, Parse, ::testing::Values(
    ParseCase{"UndeclaredError", of<NtfVPNConnectionError>(), "08 02", false, "08 02"},
    ParseCase{"TrafficWithoutLimit", of<NtfVPNTrafficStatsUpdated>(), "08 00 10 05", false, "08 00 10 05"},
    ParseCase{"CountryMissing", of<MsgArgsVPNCountriesList>(), "0a 00", false, "0a 00"}),
    parseName);

TEST(Vpn, StateWithoutSubStateReadsAbsent)
{
    MsgArgsVPNState state;
    ASSERT_TRUE(state.ParseFromString(fromHex("08 07")));
    // A reader has to ask has_userstate(): the getter would give a default that looks like a
    // state.
    EXPECT_FALSE(state.has_userstate());
}

// ---------------------------------------------------------------------------------------------
// Stored formats: the scheduler's task blobs, the report database's events and URL rows, and the
// quarantine key carried in events. These bytes are on disk; any change of a number, a type or a
// label must fail here.

TEST(StoredFormat, SchedulerTaskBlobs)
{
    // The fields are set in the order of their numbers, 1 to 7, and must be found in the stored
    // bytes under the same tags.
    SchedulerTaskConfig config;
    config.set_taskname("T");
    config.set_enabled(true);
    config.set_frequency(FREQUENCY_WEEKLY);
    config.set_day(3);
    // 12.5 hours times 3,600,000,000 microseconds; the result needs more than 32 bits.
    config.set_timespan(45000000000LL);  // 12:30 in microseconds
    config.set_lastruntime(138000000000000000LL);
    // 3600 becomes 90 1c, that is 16 + 28 * 128. It is the last field, so a schedule stored
    // without it differs just by the missing end.
    config.set_validwindowtime(3600);
    std::string out;
    ASSERT_TRUE(Tivor::Proto::serializeChecked(config, out));
    EXPECT_EQ(toHex(out),
        "0a 01 54 10 01 18 01 20 03 28 80 84 d6 d1 a7 01 30 80 80 84 98 cd c8 91 f5 01 38 90 1c");

    // The scan options are 57 bytes long, 39 in hexadecimal: eleven for the three lists, 19 and 18
    // for the two switches and nine for the four fields at the end.
    SchedulerTaskOptions options;
    options.set_tasktype(SCHEDULER_SCAN);
    auto* scan = options.mutable_scanoptions();
    scan->add_scanpaths("/h");
    scan->add_excludedpaths("/x");
    scan->add_excludedextensions("z");
    // The switches are a list and keep the order in which they were added. They have no profile,
    // so each starts with its key under tag 12.
    auto* symlinks = scan->add_option();
    symlinks->set_key("scan_symlinks");
    symlinks->set_value(false);
    auto* virus = scan->add_option();
    virus->set_key("detect_virus");
    virus->set_value(true);
    scan->set_scantype(SCAN_TYPE_CUSTOM);
    scan->set_scanname("N");
    scan->set_pendingshutdown(true);
    // Written as 40 00 because it differs from what an absent field reads as; leaving it out would
    // turn the protection on again.
    scan->set_usepermanentprotection(false);
    // Scan and notification options can be set together, as they are separate fields and not a
    // oneof. The task type tells which of them counts.
    options.mutable_ntfoptions()->set_ntfname("a");
    options.mutable_ntfoptions()->set_ntfinfo("b");
    // The text still holds the schedule from above. The encoder replaces it and does not append.
    ASSERT_TRUE(Tivor::Proto::serializeChecked(options, out));
    EXPECT_EQ(toHex(out),
        "08 01 12 39"
        " 0a 02 2f 68 12 02 2f 78 1a 01 7a"
        " 22 11 12 0d " + toHex("scan_symlinks") + " 18 00"
        " 22 10 12 0c " + toHex("detect_virus") + " 18 01"
        " 28 02 32 01 4e 38 01 40 00"
        " 1a 06 0a 01 61 12 01 62");
}

TEST(StoredFormat, ReportEventWithProperties)
{
    NtfEvent event;
    event.set_id(5);
    event.set_date(138000000000000000LL);
    event.set_name("QUARANTINE");
    event.set_sampleid(5);
    // The keys are stored by number: 83 80 80 f0 01 is 0x1E000003 and 8c 80 80 f0 01 is
    // 0x1E00000C. Renumbering a key would give old rows another meaning.
    auto* path = event.add_properties();
    path->set_key(FILEPATH);
    path->set_value("/tmp/e");
    // Values are texts even for numbers, so the id 12 is stored as the two letters 31 32.
    auto* id = event.add_properties();
    id->set_key(QUAR_ID);
    id->set_value("12");
    std::string out;
    ASSERT_TRUE(Tivor::Proto::serializeChecked(event, out));
    EXPECT_EQ(toHex(out),
        "08 05 10 80 80 84 98 cd c8 91 f5 01 1a 0a " + toHex("QUARANTINE") + " 20 05"
        " 52 0e 08 83 80 80 f0 01 12 06 2f 74 6d 70 2f 65"
        " 52 0a 08 8c 80 80 f0 01 12 02 31 32");
}

TEST(StoredFormat, UrlRecordWithTwoCategories)
{
    // The day is stored as one plain number of four bytes.
    URLRecord record;
    record.set_date(20261217);
    auto* a = record.add_statistics();
    a->set_category(1);
    a->set_allowed(2);
    a->set_denied(3);
    auto* b = record.add_statistics();
    // 64 still fits one byte. This entry is seven bytes long and the first six, since 300 takes
    // two bytes. The zero count is stored as well.
    b->set_category(64);
    b->set_allowed(0);
    b->set_denied(300);
    std::string out;
    ASSERT_TRUE(Tivor::Proto::serializeChecked(record, out));
    EXPECT_EQ(toHex(out), "08 e1 d2 d4 09 12 06 08 01 10 02 18 03 12 07 08 40 10 00 18 ac 02");
}

TEST(StoredFormat, QuarantineKeyWithAllFlags)
{
    QuarantineItemDiscardInfo key;
    // All flags together are 7, so the size, the checksum and the hash are expected to be filled
    // in.
    key.set_flags(DISCARD_INFO_ALL);
    key.set_size(68);
    // The top bit is set, yet the number takes five bytes: the field is unsigned. A signed field
    // would be extended to ten bytes and no longer match the stored keys.
    key.set_crc32(0xDEADBEEF);
    key.set_hash(kHash);
    std::string out;
    ASSERT_TRUE(Tivor::Proto::serializeChecked(key, out));
    EXPECT_EQ(toHex(out), "08 07 10 44 18 ef fd b6 f5 0d 22 20 " + toHex(kHash));
}

// ---------------------------------------------------------------------------------------------
// Declared defaults: read when absent, never written

TEST(Defaults, AbsentFieldsReadTheirDeclaredDefaults)
{
    // The getter says true while has_result() says false. A failed update is therefore recognised
    // by an explicit false.
    NtfUpdate update;
    ASSERT_TRUE(update.ParseFromString(fromHex("08 03")));
    EXPECT_TRUE(update.result());
    EXPECT_FALSE(update.has_result());

    // Nothing is parsed here: a new message reads the same defaults as one whose fields were
    // absent on the wire.
    MsgScanConfig scan;
    EXPECT_TRUE(scan.usepermanentprotection());
    EXPECT_FALSE(scan.has_usepermanentprotection());
    EXPECT_EQ(scan.scantype(), SCAN_TYPE_CRITICAL);

    SchedulerTaskConfig task;
    // The default is -1 and not 0, which a reader would otherwise expect of a number.
    EXPECT_EQ(task.validwindowtime(), -1);
    EXPECT_EQ(task.frequency(), FREQUENCY_DAILY);

    MsgArgsURLStatParameters url;
    // The undeclared aggregation 2 reads as the default, which is the total and not the value with
    // number 0.
    ASSERT_TRUE(url.ParseFromString(fromHex("08 00 10 02")));
    EXPECT_EQ(url.agregation(), MsgArgsURLStatParameters::AGREGATE_BY_TOTAL);

    MsgArgsModuleList modules;
    EXPECT_TRUE(modules.requestall());

    MsgArgsSchedule schedule;
    EXPECT_TRUE(schedule.enable());

    MsgArgsQuarantineExcludes excludes;
    // The getter alone would make an empty message look like a request to clear the list; the
    // required check on parsing is what refuses it.
    EXPECT_EQ(excludes.operation(), EXCLUSIONS_CLEAR);
    MsgArgDiagnosticInfo diag;
    EXPECT_EQ(diag.networkstatus(), NETWORK_STATUS_ONLINE);
}

TEST(Defaults, UnsetDefaultsAreNotWritten)
{
    // One path is all that was set, so the defaults of scan type and protection add no bytes.
    MsgScanConfig scan;
    scan.add_scanpaths("/");
    EXPECT_EQ(toHex(scan.SerializeAsString()), "0a 01 2f");

    MsgArgsModuleList modules;
    EXPECT_EQ(modules.SerializeAsString(), "");

    // Just the type is written; result() would still read true on both sides.
    NtfUpdate update;
    update.set_updatetype(UPDATE_EVENT_FINISHED);
    EXPECT_EQ(toHex(update.SerializeAsString()), "08 03");

    MsgArgsURLStatParameters url;
    url.set_timespan(REPORT_TIMESPAN_DAY);
    EXPECT_EQ(toHex(url.SerializeAsString()), "08 03");

    SchedulerTaskConfig task;
    task.set_taskname("");
    task.set_enabled(true);
    // This is the default frequency, but it was set and is required, so 18 00 is written. The
    // window time was not set and is left out.
    task.set_frequency(FREQUENCY_DAILY);
    task.set_day(0);
    task.set_timespan(0);
    EXPECT_EQ(toHex(task.SerializeAsString()), "0a 00 10 01 18 00 20 00 28 00");
}

// ---------------------------------------------------------------------------------------------
// The checked encoder

TEST(SerializeChecked, RefusesIncompleteMessageQuietlyAndKeepsOutput)
{
    // The id is left out on purpose, as a required field.
    ServiceAPIClientMsg incomplete;
    incomplete.set_service("S");
    incomplete.set_operation("O");
    std::string out = "previous";
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Tivor::Proto::serializeChecked(incomplete, out));
    // An empty capture shows that the refusal came from the check before encoding: the runtime
    // would have logged its own failure first.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out, "previous");

    // The marker in the first byte would be overwritten by any output, since an encoding starts at
    // the beginning of the buffer.
    char buffer[16] = {'x'};
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Tivor::Proto::serializeChecked(incomplete, buffer, sizeof buffer));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(buffer[0], 'x');
}

TEST(SerializeChecked, RefusesIncompleteEmbeddedMessage)
{
    ServiceAPIServerMsg msg;
    // The envelope has no required field of its own here; the missing data lies one level down and
    // must still be found.
    msg.mutable_notification()->set_type("T");
    std::string out;
    EXPECT_FALSE(Tivor::Proto::serializeChecked(msg, out));
    // An empty text is enough, since presence is asked and not content. It travels as 12 00.
    msg.mutable_notification()->set_data("");
    EXPECT_TRUE(Tivor::Proto::serializeChecked(msg, out));
    EXPECT_EQ(toHex(out), "12 05 0a 01 54 12 00");
}

TEST(SerializeChecked, RefusesMessagesWhoseRequiredFieldOnlyReadsAsSet)
{
    // Enable reads true through its declared default but is not set.
    MsgArgsSchedule schedule;
    ModuleStatusInfo status;
    // The status code is the one field left out.
    status.set_state(true);
    status.set_modulename("FPModule");
    status.set_errormsg("");
    // The casts give both pointers the same type, which the braces of the loop need.
    for (const MessageLite* msg : {static_cast<const MessageLite*>(&schedule),
                                   static_cast<const MessageLite*>(&status)}) {
        std::string out = "previous";
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(Tivor::Proto::serializeChecked(*msg, out)) << msg->GetTypeName();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << msg->GetTypeName();
        EXPECT_EQ(out, "previous");
    }
}

TEST(SerializeChecked, CompleteMessageGivesExactlyTheRuntimeEncoding)
{
    ServiceAPIClientMsg msg;
    msg.set_service("Configuration");
    msg.set_operation("getBool");
    msg.set_id(42);
    // The data is an encoded option request: field 2 with the one letter k. The length keeps it at
    // three bytes.
    msg.set_data(std::string("\x12\x01k", 3));
    // The old text is longer than nothing and must be gone afterwards: the comparison below fails
    // if the encoder appends to it.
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
    // Two bytes for the tag and length of the response plus the 29 bytes of its body.
    ASSERT_EQ(size, 31u);

    // One byte more than needed, filled with a marker that shows a write past the end. The size
    // passed on is the exact one, so a buffer that just fits is accepted.
    std::string buffer(size + 1, '\x7f');
    ASSERT_TRUE(Tivor::Proto::serializeChecked(msg, buffer.data(), size));
    EXPECT_EQ(buffer.substr(0, size), msg.SerializeAsString());
    EXPECT_EQ(buffer[size], '\x7f');

    // One byte too short. The size is compared before encoding starts, so the whole buffer keeps
    // its marker and no cut message is left in it.
    std::string small(size - 1, '\x7f');
    EXPECT_FALSE(Tivor::Proto::serializeChecked(msg, small.data(), small.size()));
    EXPECT_EQ(small, std::string(size - 1, '\x7f'));
}

TEST(SerializeChecked, EmptyMessageFitsNullBuffer)
{
    MsgArgsNone none;
    // A message of zero bytes needs no buffer, so null is accepted here; with content it would be
    // refused.
    EXPECT_TRUE(Tivor::Proto::serializeChecked(none, nullptr, 0));
}

// ---------------------------------------------------------------------------------------------
// Names that other modules compile against

TEST(GeneratedNames, EnvelopeNames)
{
    // These checks run at compile time, so a renumbered or renamed value stops the build. The
    // array size is the highest number plus one, here 4, which is also the first number that the
    // validity check below refuses.
    static_assert(MsgFilterList::FILTER_ACTION_CLEAR == 3);
    static_assert(MsgFilterList::FilterAction_ARRAYSIZE == 4);
    static_assert(MsgFilterList::FilterAction_MIN == MsgFilterList::FILTER_ACTION_SET);
    static_assert(ServiceAPIClientMsg::kServiceFieldNumber == 1);
    static_assert(ServiceAPIClientMsg::kIdFieldNumber == 3);
    static_assert(ServiceAPIServerMsg::kNotificationFieldNumber == 2);
    // A nested message has two spellings, one inside its parent and one joined by an underscore.
    // Both must name the same type, as callers may use either.
    static_assert(std::is_same_v<MsgFilterList::Filter, MsgFilterList_Filter>);
    EXPECT_FALSE(MsgFilterList_FilterAction_IsValid(4));
    // The full type name joins package and message with dots, also for a nested one, unlike the
    // underscore of the class name.
    EXPECT_EQ(ServiceAPIClientMsg().GetTypeName(), "Tivor.ServiceAPI.ServiceAPIClientMsg");
    EXPECT_EQ(MsgFilterList_Filter().GetTypeName(), "Tivor.ServiceAPI.MsgFilterList.Filter");
}

TEST(GeneratedNames, NamesClientsAndHandlersUse)
{
    // Fields spelled differently in the schema keep the accessors and numbers of their table.
    NtfUserEvent user;
    user.set_type(NtfUserEvent::CLIENT_EVENT_TYPE_ASK);
    static_assert(NtfUserEvent::kTypeFieldNumber == 3);
    NtfVPNTrafficStatsUpdated traffic;
    traffic.set_eventtype(NtfVPNTrafficStatsUpdated::NEAR_TO_REACH_TRAFFIC_LIMIT);
    // The value is set by its nested name and compared with the name outside the class; both must
    // be the same constant.
    EXPECT_EQ(traffic.eventtype(), NtfVPNTrafficStatsUpdated_EventType_NEAR_TO_REACH_TRAFFIC_LIMIT);
    static_assert(NtfVPNTrafficStatsUpdated::kEventTypeFieldNumber == 1);
    static_assert(NtfVPNTrafficStatsUpdated::EventType_ARRAYSIZE == 3);
    static_assert(NtfVPNConnectionError::VPNError_MAX == 1);
    EXPECT_TRUE(NtfVPNConnectionError_VPNError_IsValid(1));
    // The declared values are 0 to 2, so 3, the array size, is the first that is not valid.
    EXPECT_FALSE(NtfVPNTrafficStatsUpdated_EventType_IsValid(3));

    static_assert(MsgArgsSchedule::eDayOfWeek_MIN == 0);
    static_assert(MsgArgsSchedule::eDayOfWeek_MAX == 6);
    static_assert(MsgArgsSchedule::eDayOfWeek_ARRAYSIZE == 7);
    EXPECT_FALSE(MsgArgsSchedule_eDayOfWeek_IsValid(7));
    EXPECT_TRUE(MsgArgsSchedule_eDayOfWeek_IsValid(6));

    // These numbers are also checked through their bytes in the tables above: 10 as tag 52, 3 as
    // tag 1a, 14 as tag 70 and 6 as tag 32.
    static_assert(NtfEvent::kPropertiesFieldNumber == 10);
    static_assert(NtfLoggerModulesStateChanged::kLoggersFieldNumber == 3);
    static_assert(MsgArgsQivProxyContent_Metadata::kSigsVersionFieldNumber == 14);
    static_assert(MsgArgsSignatureFilesInfo_SignatureInfoEntry::kFilepathFieldNumber == 6);
    static_assert(std::is_same_v<NtfEvent::PropertyEntry, NtfEvent_PropertyEntry>);
    static_assert(std::is_same_v<NtfLoggerModulesStateChanged::Item, NtfLoggerModulesStateChanged_Item>);
    static_assert(std::is_same_v<MsgArgsQivProxyContent::Metadata, MsgArgsQivProxyContent_Metadata>);
    static_assert(std::is_same_v<MsgArgsSchedule::TimeRange, MsgArgsSchedule_TimeRange>);
    static_assert(std::is_same_v<MsgArgsSchedule::BaseSchedule, MsgArgsSchedule_BaseSchedule>);
    static_assert(std::is_same_v<MalwareInfo::MalwareNameInfo, MalwareInfo_MalwareNameInfo>);
    static_assert(std::is_same_v<MsgArgsURLStatParameters::URLAgregation, MsgArgsURLStatParameters_URLAgregation>);

    // Misspellings that are on the wire or in client code stay.
    MsgArgsQivProxyContent_DetectionInfo det;
    // The calls from here to the scan type check nothing at run time. They have to compile, which
    // fails as soon as an accessor gets another name or stops taking such a value.
    det.set_recomendedaction(1);
    det.set_ruvelaanalyzed(true);
    NtfScanProgress progress;
    progress.set_treats(1);
    NtfScanStateChanged changed;
    changed.set_scannameid("n");
    MsgArgsPIDsList pids;
    pids.add_pidslist(1);
    MsgArgsURLStatParameters url;
    url.set_agregation(MsgArgsURLStatParameters::AGREGATE_BY_DAY);
    MsgArgsOptionInt option;
    option.set_value(UINT64_MAX);
    MsgScanConfig scan;
    scan.set_scantype(SCAN_TYPE_FULL);

    EXPECT_EQ(NtfLoggerModulesStateChanged_Item().GetTypeName(),
              "Tivor.ServiceAPI.NtfLoggerModulesStateChanged.Item");
    EXPECT_EQ(MsgArgDiagnosticInfo().GetTypeName(), "Tivor.ServiceAPI.MsgArgDiagnosticInfo");
    EXPECT_EQ(MsgArgsSignatureFilesInfo_SignatureInfoEntry().GetTypeName(),
              "Tivor.ServiceAPI.MsgArgsSignatureFilesInfo.SignatureInfoEntry");
    EXPECT_EQ(NtfEvent::default_instance().GetTypeName(), "Tivor.ServiceAPI.NtfEvent");
}

}  // namespace
