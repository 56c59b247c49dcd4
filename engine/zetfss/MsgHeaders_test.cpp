/*
 * Takes one header record through its life: fields are appended by name, updated, given a content
 * type and decoded, then the record is reused and followed by a second one. The steps build on one
 * another, since they work on the same record in the list that newest points to.
 */
#include "zetfss_archive.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(MsgHeaders, FieldsByName)
{
    MsgHeader* newest = nullptr;
    Boundary owner {};
    MsgHeader* record = MsgHeaderAppend(&newest, nullptr, 7);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(newest, record);
    EXPECT_EQ(record->start, 7);

    // Names match in any letter case. A repeated Subject replaces the earlier one, while a
    // repeated To is joined with a comma.
    MsgHeaderAppendField(record, "Subject", "first", nullptr);
    MsgHeaderAppendField(record, "subject", "second", nullptr);
    MsgHeaderAppendField(record, "To", "a@example.org", nullptr);
    MsgHeaderAppendField(record, "TO", "b@example.org", nullptr);
    MsgHeaderAppendField(record, "Date", "Mon, 1 Jan 2024", nullptr);
    MsgHeaderAppendField(record, "Newsgroups", "comp.mail", nullptr);
    MsgHeaderAppendField(record, "Keywords", "ignored", nullptr);
    EXPECT_STREQ(Qtext_from_MsgMIME(record, "Subject"), "second");
    EXPECT_STREQ(record->to.text, "a@example.org, b@example.org");
    EXPECT_STREQ(*MsgHeaderFieldText(record, "date"), "Mon, 1 Jan 2024");
    EXPECT_STREQ(record->newsgroups, "comp.mail");
    // An unsupported name gives a null pointer, so the result can be dereferenced only for
    // supported ones such as "date".
    EXPECT_EQ(MsgHeaderFieldText(record, "Keywords"), nullptr);

    // The rewriters' update replaces lists too, and leaves X- and content fields alone.
    MsgHeaderUpdateFieldText(record, "To", "c@example.org");
    MsgHeaderUpdateFieldText(record, "Content-Type", "text/html");
    MsgHeaderUpdateFieldText(record, "X-Mms-Message-Type", "m-send-req");
    EXPECT_STREQ(record->to.text, "c@example.org");
    EXPECT_EQ(record->contentType, nullptr);
    EXPECT_EQ(record->mmsMessageType, nullptr);

    // Name and value pairs run up to a null, which is cast because a variadic call would not
    // convert it to a pointer.
    MsgHeaderAppendContentType(record, "multipart/related", "type", "text/html", "start", "<a>", "charset", "utf-8",
        "other", "x", static_cast<const char*>(nullptr));
    EXPECT_STREQ(record->contentType, "multipart/related");
    EXPECT_STREQ(record->typeParameter, "text/html");
    EXPECT_STREQ(record->startParameter, "<a>");
    EXPECT_STREQ(record->charset, "utf-8");

    MsgHeaderAppendField(record, "Subject", "=?ISO-8859-1?Q?caf=E9?=", nullptr);
    EXPECT_STREQ(Dtext_from_MsgMIME(record, "Subject"), "caf\xE9");
    // The decoded text keeps the byte E9 of its own charset, so the charset has to be looked up in
    // the list of pieces. Pieces with another letter are passed over.
    const EncodedWord* word = Ctext_from_MsgMIME(record, "Subject");
    while (word != nullptr && word->letter != 'Q')
        word = word->next;
    ASSERT_NE(word, nullptr);
    EXPECT_STREQ(word->charset, "ISO-8859-1");

    // A record of the same owner is reused with its fields emptied; another owner gets a new one.
    EXPECT_EQ(MsgHeaderAppend(&newest, nullptr, 9), record);
    EXPECT_EQ(record->subject.text, nullptr);
    EXPECT_EQ(record->start, 9);
    MsgHeader* inner = MsgHeaderAppend(&newest, &owner, 20);
    ASSERT_NE(inner, record);
    EXPECT_EQ(inner->older, record);
    EXPECT_EQ(record->newer, inner);
    MsgHeaderDeleteList(newest);
}

} // namespace
