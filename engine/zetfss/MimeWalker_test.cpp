/*
 * Walks the parts of test mail containers and reads header values from a part. partNames() makes
 * one complete walk, from the first part to the close, and returns the paths in the order found
 * for the walk tests to compare. MimeReads keeps a message, a walk and its first part open during
 * a test, so that FSSMIMERead has a live part to work on. Its TearDown() closes the walk before
 * the message.
 */
#include "FssRig.h"

#include <cstring>

using namespace fss_test;

namespace {

// Ids under which a test member carries its header values. FSSMIMERead goes by separate kind
// numbers: kind 1 gives back the kContentType value.
constexpr uint32_t kContentType = 0x30D0112;
constexpr uint32_t kFrom = 0x2040057;
constexpr uint32_t kTo = 0x2040058;
constexpr uint32_t kReceived = 0x204005F;

struct MimeWalks : FssFixture {
    std::vector<std::string> partNames(FichComp* message)
    {
        std::vector<std::string> names;
        void* walk = nullptr;
        FSSWalkStatusRecord status = freshStatus();
        FichComp* part = FSSFindFirstMIME(fss, message, &walk, &status);
        if (part == nullptr) {
            // Without a part to give, the first call must leave no walk behind; the close below is
            // still made, with null.
            EXPECT_EQ(walk, nullptr);
        }
        while (part != nullptr) {
            EXPECT_EQ(status.state, 0u);
            names.push_back(path(part));
            part = FSSFindNextMIME(fss, walk, &status);
        }
        FSSFindCloseMIME(fss, walk);
        return names;
    }
};

TEST_F(MimeWalks, MultipartPartsArePassedOverUnlessAskedFor)
{
    const std::string mail = rig.file("mail.hxt",
        testMessage({member("1", textOf(""), 0, {{kContentType, "multipart/mixed"}}),
            member("2", textOf("hello"), 0, {{kContentType, "text/plain"}}),
            member("3", textOf("<b>"), 0, {{kContentType, "MULTIPART/alternative"}}),
            member("4", textOf("no type"))}));
    FichComp* message = open(mail);
    ASSERT_NE(message, nullptr);
    // Members 1 and 3 drop out because their type is multipart, whatever its letter case. A part
    // without a type is listed.
    EXPECT_EQ(partNames(message), (std::vector<std::string> {mail + "[2]", mail + "[4]"}));
    // Setting 15 brings the multipart parts back, and the open message follows it on its next
    // walk.
    ASSERT_EQ(FSSSetConfigInt(fss, 15, 1), 0u);
    EXPECT_EQ(partNames(message), (std::vector<std::string> {mail + "[1]", mail + "[2]", mail + "[3]", mail + "[4]"}));
    close(message);
}

TEST_F(MimeWalks, AMessageOfOnlyAMultipartPartHasNoParts)
{
    FichComp* message
        = open(rig.file("mail.hxt", testMessage({member("1", textOf(""), 0, {{kContentType, "multipart/mixed"}})})));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(partNames(message).empty());
    close(message);
}

// A part that is itself a test container is not entered by the mail walk.
TEST_F(MimeWalks, PartsAreNeverEntered)
{
    const std::string mail = rig.file("mail.hxt",
        testMessage({member("1", testContainer({member("inner", textOf("x"))}), 0, {{kContentType, "application/x"}})}));
    FichComp* message = open(mail);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(partNames(message), (std::vector<std::string> {mail + "[1]"}));
    close(message);
}

struct MimeReads : MimeWalks {
    FichComp* message = nullptr;
    void* walk = nullptr;
    FichComp* part = nullptr;

    // Returns void because the gtest ASSERT macros need it; a failing one leaves only this method,
    // not the calling test.
    void openPart(std::vector<std::pair<uint32_t, std::string>> headers)
    {
        message = open(rig.file("mail.hxt", testMessage({member("1", textOf("body"), 0, std::move(headers))})));
        ASSERT_NE(message, nullptr);
        FSSWalkStatusRecord status = freshStatus();
        part = FSSFindFirstMIME(fss, message, &walk, &status);
        ASSERT_NE(part, nullptr);
    }
    // Runs even after a failed ASSERT, hence members instead of locals and the null test on
    // message.
    void TearDown() override
    {
        FSSFindCloseMIME(fss, walk);
        if (message != nullptr)
            close(message);
        MimeWalks::TearDown();
    }
};

TEST_F(MimeReads, ValuesAreReadByKind)
{
    openPart({{kContentType, "text/plain"}, {kFrom, "\"Ann Lee\" <ann@x.example>"},
        {kTo, "a@x.example, b@y.example"}, {0x2040053, "subject line"}});
    // Kinds 5, 9 and 10 take the display name, the address and the whole text from the same From
    // value, and 6 joins the To addresses with ";". A value that is not there reads as an empty
    // string with result 0; the "x" fill proves that its NUL was written.
    const struct {
        uint32_t kind;
        const char* expected;
    } rows[] = {{1, "text/plain"}, {5, "Ann Lee"}, {9, "ann@x.example"}, {10, "\"Ann Lee\" <ann@x.example>"},
        {6, "a@x.example;b@y.example"}, {29, "subject line"}, {30, ""}, {7, ""}, {2, ""}};
    for (const auto& row : rows) {
        char buffer[256];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(FSSMIMERead(fss, part, row.kind, buffer, sizeof buffer), 0u) << row.kind;
        EXPECT_STREQ(buffer, row.expected) << row.kind;
    }
    char small[5];
    // Text is cut to fit and still succeeds: five bytes hold "text" and the NUL.
    EXPECT_EQ(FSSMIMERead(fss, part, 1, small, sizeof small), 0u);
    EXPECT_STREQ(small, "text");
    char buffer[16];
    EXPECT_EQ(FSSMIMERead(fss, part, 99, buffer, sizeof buffer), 1u);
    EXPECT_EQ(FSSMIMERead(fss, part, 1, buffer, 0), 1u);
    EXPECT_EQ(FSSMIMERead(fss, nullptr, 1, buffer, sizeof buffer), 1u);
    EXPECT_EQ(FSSMIMERead(fss, part, 1, nullptr, sizeof buffer), 1u);
}

TEST_F(MimeReads, AnAddressKindWithoutItsHeaderGivesAnEmptyValue)
{
    openPart({{kContentType, "text/plain"}});
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(FSSMIMERead(fss, part, 5, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");
}

TEST_F(MimeReads, ListValuesFillTheBufferOrReportThatTheyDoNot)
{
    openPart({{kReceived, "ab"}, {kReceived, "cd"}});
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(FSSMIMERead(fss, part, 28, buffer, sizeof buffer), 0u);
    // Items end in a NUL and one more closes the list: 3 + 3 + 1 = 7 bytes.
    EXPECT_EQ(std::string(buffer, 7), std::string("ab\0cd\0\0", 7));
    std::memset(buffer, 'x', sizeof buffer);
    // Unlike text, a list that does not fit fails. "ab" is written whole, and the fourth byte
    // keeps its "x" because "cd" needs three.
    EXPECT_EQ(FSSMIMERead(fss, part, 28, buffer, 4), 1u);
    EXPECT_EQ(std::string(buffer, 4), std::string("ab\0x", 4));
    // Exactly the room of both items but not of the final NUL.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(FSSMIMERead(fss, part, 28, buffer, 6), 1u);
    // A list without items is an empty list.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(FSSMIMERead(fss, part, 3, buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], '\0');
}

} // namespace
