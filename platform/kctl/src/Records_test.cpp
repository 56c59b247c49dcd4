/*
 * Pins the byte layout of the records that daemon and service exchange, and checks that both
 * readings of an event agree. Literal hex strings fix the layout, since a round trip alone would
 * still pass if encoder and decoder changed together. Whole records then go through encode and
 * decode, damaged packets go to the strict reading, which refuses them, and short ones to the
 * reading up to the packet's end, which takes a cut text as it stands.
 */
#include "Tivor/Kctl/Records.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using namespace Tivor::Kctl;

TEST(KctlRecords, EventRecordBytes)
{
    EventRecord r{0x01000007, 1, 501, 1234, 99, 1234, 1000, 2, "/m/a", std::nullopt, std::nullopt};
    const auto bytes = encodeEvent(r);
    // Eight 4-byte words, the path, two absent texts written as "(null)" and one NUL for each of
    // the three make 51 bytes. The absent fourth text adds nothing.
    ASSERT_EQ(bytes.size(), 32 + 4 + 6 + 6 + 3u);
    // Words go low byte first: 0x01000007 becomes 07000001, and 501, which is 0x1F5, becomes
    // f5010000.
    EXPECT_EQ(hx::test::toHex(bytes.substr(0, 32)),
              "07000001" "01000000" "f5010000" "d2040000" "63000000" "d2040000" "e8030000" "02000000");
    // The explicit 19 is needed because the expected text holds NULs; without it the string would
    // end after /m/a.
    EXPECT_EQ(bytes.substr(32), std::string("/m/a\0(null)\0(null)\0", 19));

    const auto back = decodeEvent(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, r.id);
    EXPECT_EQ(back->uid, 501u);
    EXPECT_EQ(back->path, "/m/a");
    EXPECT_FALSE(back->secondPath);
    EXPECT_FALSE(back->owner);

    r.secondPath = "/m/old";
    const auto renamed = decodeEvent(encodeEvent(r));
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->secondPath.value_or(""), "/m/old");
}

// Every record the service reads or writes, through the same functions both ends use: what
// one end encodes the other decodes field for field, in the daemon's strict reading and in
// the service's reading up to the packet's end.
TEST(KctlRecords, EveryRecordKindRoundTrips)
{
    // Of the 40 bytes left free, "/m/", "(null)", "dd" and three NULs take 14, so the record ends
    // 26 bytes below MaxPacket.
    const std::string longPath = "/m/" + std::string(MaxPacket - EventHeaderSize - 40, 'l');
    const struct {
        const char* name;
        EventRecord record;
    } events[] = {
        {"access", {7, 1, 501, 40, 1, 40, 1000, 0, "/m/a", std::nullopt, "cat", std::nullopt}},
        {"access, probe and special location", {8, 1, 0, 41, 1, 41, 1000, 3, "/m/b", std::nullopt, std::nullopt, std::nullopt}},
        {"exec held without waiting (bit 24)", {0x01000009, 2, 0, 1, 0, 1, 30000, 0, "/lib64/ld-linux-x86-64.so.2",
                                                std::nullopt, "init", std::nullopt}},
        {"prefetch after a rename", {10, 3, 501, 42, 1, 42, 0, 0, "/m/new", "/m/old", "mv", std::nullopt}},
        {"notify with a fourth text", {11, 4, 501, 43, 1, 43, 0, 2, "/m/c", std::nullopt, "sh", "why"}},
        {"exit", {12, 5, 501, 44, 1, 44, 0, 0, "", std::nullopt, std::nullopt, std::nullopt}},
        {"a path that fills the packet", {0xFFFFFF, 1, 65534, 45, 1, 45, 1000, 0, longPath, std::nullopt, "dd",
                                          std::nullopt}},
    };
    for (const auto& c : events) {
        SCOPED_TRACE(c.name);
        const std::string bytes = encodeEvent(c.record);
        ASSERT_LE(bytes.size(), MaxPacket);
        // A well-formed packet must give the same fields in both readings; they may part only
        // where a text is cut short.
        for (const TextEnds ends : {TextEnds::Nul, TextEnds::PacketEnd}) {
            const auto back = decodeEvent(bytes, ends);
            ASSERT_TRUE(back);
            const auto& r = c.record;
            EXPECT_EQ(std::tie(back->id, back->type, back->uid, back->pid, back->ppid, back->pgid, back->timeoutMs,
                               back->flags),
                      std::tie(r.id, r.type, r.uid, r.pid, r.ppid, r.pgid, r.timeoutMs, r.flags));
            EXPECT_EQ(back->path, r.path);
            EXPECT_EQ(back->secondPath, r.secondPath);
            EXPECT_EQ(back->owner, r.owner);
            EXPECT_EQ(back->fourth, r.fourth);
        }
    }
    // The last value fills all 32 bits, so a field narrowed on either side would show.
    const Answer answers[] = {{0x01000009, 0, 0}, {0xFFFFFF, 1, 60000}, {3, 0, 0xFFFFFFFF}};
    for (const auto& a : answers) {
        const auto back = decodeAnswer(encodeAnswer(a));
        ASSERT_TRUE(back);
        EXPECT_EQ(std::tie(back->id, back->action, back->value), std::tie(a.id, a.action, a.value));
    }
    for (const uint32_t id : {0u, 0xFFFFFFu, 0xFFFFFFFFu}) {
        const auto back = decodeStillAnalysing(encodeStillAnalysing({id}));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->id, id);
    }
    // The hand-made event gives each field a different value, so two fields swapped in only one of
    // the functions would be caught.
    for (const auto& e : {controlRegisteredEvent(), stopEvent(), KernelEvent{28, 9, 1, 2, 3, 4, 5}}) {
        const auto back = decodeKernelEvent(encodeKernelEvent(e));
        ASSERT_TRUE(back);
        EXPECT_EQ(std::tie(back->size, back->vendor, back->eventClass, back->subclass, back->id, back->code, back->data),
                  std::tie(e.size, e.vendor, e.eventClass, e.subclass, e.id, e.code, e.data));
    }
}

// The service reads what a daemon would never send without stepping past the packet: texts
// missing at the end are absent, and one cut short ends with the packet.
TEST(KctlRecords, TheServiceReadsShortTextsUpToThePacketEnd)
{
    // An encoded event cut back to its fixed words, so that each case supplies the text bytes
    // itself.
    const std::string header = encodeEvent(EventRecord{5, 1, 0, 1, 1, 1, 0, 0, "", std::nullopt, std::nullopt,
                                                       std::nullopt}).substr(0, EventHeaderSize);
    // Lengths are spelled out where the bytes hold NULs: the cut owner is 3 + 7 + 2 = 12 bytes.
    // "(null)" means an absent text in the second place, yet in the path's place it is kept as a
    // path.
    const struct {
        const char* name;
        std::string texts;
        bool read;
        std::string path;
        std::optional<std::string> second, owner, fourth;
    } cases[] = {
        {"the words alone", "", false, "", {}, {}, {}},
        {"an empty path and nothing after", std::string("\0", 1), true, "", {}, {}, {}},
        {"a path without its NUL", "/a", true, "/a", {}, {}, {}},
        {"owner cut short", std::string("/a\0(null)\0ca", 12), true, "/a", {}, "ca", {}},
        {"all four", std::string("/n\0/o\0mv\0why\0", 13), true, "/n", "/o", "mv", "why"},
        {"a (null) path stays a path", std::string("(null)\0", 7), true, "(null)", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string packet = header + c.texts;
        const auto view = viewEvent(packet, TextEnds::PacketEnd);
        ASSERT_EQ(view.has_value(), c.read);
        if (!view)
            continue;
        EXPECT_EQ(view->path, c.path);
        EXPECT_EQ(view->secondPath, c.second);
        EXPECT_EQ(view->owner, c.owner);
        EXPECT_EQ(view->fourth, c.fourth);
        // The view's texts must lie inside packet, so none may end beyond its last byte. The path
        // is wrapped in an optional to join the other three in one loop.
        for (const auto& text : {std::optional(view->path), view->secondPath, view->owner, view->fourth}) {
            if (text) {
                EXPECT_LE(text->data() + text->size(), packet.data() + packet.size());
            }
        }
    }
}

TEST(KctlRecords, MalformedPacketsAreRefused)
{
    // The good packet is 32 + 3 + 7 + 7 = 49 bytes, and the cases are cut from it or added to it.
    // decodeEvent gets no TextEnds here, so its default has to be the strict reading.
    const auto good = encodeEvent(EventRecord{1, 1, 0, 1, 1, 1, 0, 0, "/x", std::nullopt, std::nullopt});
    struct Case {
        const char* name;
        std::string packet;
    } cases[] = {
        {"shorter than the words", good.substr(0, 31)},
        {"texts without their last NUL", good.substr(0, good.size() - 1)},
        {"words only", good.substr(0, 32)},
        {"a fourth text without its NUL", good + "why"},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(decodeEvent(c.packet)) << c.name;
    // An answer is exactly three 4-byte words, so 11 and 13 bytes are both refused.
    EXPECT_FALSE(decodeAnswer(std::string(11, '\0')));
    EXPECT_FALSE(decodeAnswer(std::string(13, '\0')));
    // An answer is not a still-analysing word cut short, nor the other way round.
    EXPECT_FALSE(decodeStillAnalysing(std::string(3, '\0')));
    EXPECT_FALSE(decodeStillAnalysing(std::string(5, '\0')));
    EXPECT_FALSE(decodeStillAnalysing(encodeAnswer({1, 0, 0})));
    EXPECT_FALSE(decodeKernelEvent(std::string(27, '\0')));
}

TEST(KctlRecords, AnswerConfigurationAndTag)
{
    const auto answer = encodeAnswer({0x01000005, 1, 60000});
    EXPECT_EQ(hx::test::toHex(answer), "05000001" "01000000" "60ea0000");
    const auto decoded = decodeAnswer(answer);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->value, 60000u);
    // After the 4-byte tag come two 16-bit numbers, then the value's length, 4, and the value
    // itself.
    EXPECT_EQ(hx::test::toHex(tagged(Tag::Configuration, encodeConfigurationU32(1, 1, 1))),
              "01000000" "01000100" "04000000" "01000000");
    EXPECT_EQ(hx::test::toHex(tagged(Tag::StillAnalysing, encodeStillAnalysing({0x2A}))), "03000000" "2a000000");
    // Unequal arguments show an order that the equal ones above cannot: the second comes first,
    // 8192 as 0020, then 3 as 0300. The length 3 counts the text's NUL.
    EXPECT_EQ(hx::test::toHex(encodeConfiguration(3, 8192, std::string("/a\0", 3))), "00200300" "03000000" "2f6100");
}

TEST(KctlRecords, KernelEvents)
{
    // Seven words, the first being the record's own length: 0x1c is 28.
    EXPECT_EQ(hx::test::toHex(encodeKernelEvent(controlRegisteredEvent())),
              "1c000000010000000300000002000000000000000100000000000000");
    const auto stop = decodeKernelEvent(encodeKernelEvent(stopEvent()));
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->vendor, vendorCode(ControlName));
    EXPECT_EQ(stop->code, 768u);
    EXPECT_EQ(stop->eventClass, 0u);
    // Both ends compile the same function: it must not depend on anything but the name.
    EXPECT_EQ(vendorCode("com.halvex.kext.control"), vendorCode(std::string("com.halvex.kext.control")));
    // The names differ only in their last character, a letter l against the digit 1, so the code
    // must depend on the name to its end.
    EXPECT_NE(vendorCode("com.halvex.kext.control"), vendorCode("com.halvex.kext.contro1"));
}

} // namespace
