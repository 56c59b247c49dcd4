/*
 * Checks small helpers for archive work: splitting and replacing file names, wildcard matching,
 * NUL-separated string lists, trailing slashes and a linked list of files. Most checks call a
 * helper on local buffers and compare the result and the bytes left behind. The file-list test is
 * one sequence instead, in which each push and pop depends on the list left by the one before.
 */
#include "zetfss.h"
#include "zetfss_mime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ArchiveUtilities, Names)
{
    EXPECT_EQ(CmpSize(-1), -2);
    EXPECT_EQ(CmpSize(0), 0);
    EXPECT_EQ(CmpSize(77), 77);
    // The result is the index just after the last separator, and both slash kinds count: the
    // backslash is at 3, so the name starts at 4.
    EXPECT_EQ(cmp_splitname("a/b\\c.txt"), 4);
    EXPECT_EQ(cmp_splitname("c.txt"), 0);

    char out[16];
    EXPECT_EQ(CMP_ReplaceName("dir/a.txt", "b.eml", out, sizeof out), 0u);
    EXPECT_STREQ(out, "dir/b.eml");
    char small[8] = "x";
    // "dir/b.eml" needs 10 bytes with its NUL and there are 8. The refusal leaves the output as it
    // was.
    EXPECT_EQ(CMP_ReplaceName("dir/a.txt", "b.eml", small, sizeof small), 99u);
    EXPECT_STREQ(small, "x");
    // The room left after "dir/" is 4 bytes: a 3-byte name fits with its NUL, a 4-byte one not.
    EXPECT_EQ(CMP_ReplaceName("dir/a", "abc", small, sizeof small), 0u);
    EXPECT_STREQ(small, "dir/abc");
    EXPECT_EQ(CMP_ReplaceName("dir/a", "abcd", small, sizeof small), 99u);
    // Here the folder part alone, 11 bytes, is longer than the buffer.
    EXPECT_EQ(CMP_ReplaceName("longfolder/a", "b", small, sizeof small), 99u);
    // Source and output may be the same buffer.
    char own[32] = "in\\place.txt";
    EXPECT_EQ(CMP_ReplaceName(own, "new.bin", own, sizeof own), 0u);
    EXPECT_STREQ(own, "in\\new.bin");
    EXPECT_EQ(CheckVulnerabMIME(), 0u);
}

TEST(ArchiveUtilities, Patterns)
{
    // The row "abcabd" needs a retry: the first "ab" takes 'c' for the '?' and leaves text over,
    // so the star must stretch to the second "ab".
    const struct {
        const char* name;
        const char* pattern;
        int match;
    } rows[] = {
        {"archive.tar.gz", "*.gz", 1},
        {"abc", "a?c", 1},
        {"ab", "a?c", 0},
        {"ABC", "abc", 0},
        {"abc", "**", 1},
        {"", "*", 1},
        {"", "?", 0},
        {"a.b.c", "*.c", 1},
        {"a.b.c", "*.b", 0},
        {"abcabd", "*ab?", 1},
        {"xaay", "*a*y", 1},
        {"abc", "abc*", 1},
        {"abc", "ab", 0},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IsConformePatron(row.name, row.pattern), row.match) << row.name << " " << row.pattern;
    // Many stars against a long name that never matches: no blow-up.
    const std::string name(2000, 'a');
    std::string pattern;
    for (int i = 0; i < 30; ++i)
        pattern += "a*";
    // The name holds no 'b', so a matcher that tried each way of sharing the letters among 30
    // stars would not finish in useful time.
    EXPECT_EQ(IsConformePatron(name.c_str(), (pattern + "b").c_str()), 0);
    EXPECT_EQ(IsConformePatron(name.c_str(), pattern.c_str()), 1);
}

TEST(ArchiveUtilities, Lists)
{
    // The literal's own NUL is the empty string that ends the list. AddExt overwrites it and
    // writes a new one, giving 11 bytes in all.
    char list[32] = "a\0bc\0";
    AddExt(list, "d\0ef\0");
    EXPECT_EQ(std::string(list, 11), std::string("a\0bc\0d\0ef\0\0", 11));
    char path[8] = "";
    AddBarraInvertida(path);
    EXPECT_STREQ(path, "/");
    AddBarraInvertida(path);
    EXPECT_STREQ(path, "/");
    std::strcpy(path, "x");
    AddBarraInvertida(path);
    EXPECT_STREQ(path, "x/");
}

} // namespace

namespace {

TEST(ArchiveUtilities, FileLists)
{
    FileListElement* list = nullptr;
    FileListElement* element = nullptr;
    EXPECT_EQ(PopElementFromFileList(&list, &element), 1u);
    for (const char* name : {"a", "b", "c"})
        ASSERT_EQ(PushElementInFileList(&list, name, nullptr, 1, 10, 0x20), 0u);
    // The head's previous link leads to the tail.
    EXPECT_STREQ(list->previous->name, "c");
    ASSERT_EQ(PopElementFromFileList(&list, &element), 0u);
    EXPECT_STREQ(element->name, "a");
    FileFindData data {};
    EXPECT_EQ(FileListToFindData(element, &data), 0u);
    EXPECT_STREQ(data.name, "a");
    EXPECT_EQ(data.secondName, nullptr);
    EXPECT_EQ(data.size, 10u);
    EXPECT_EQ(data.attributes, 0x20u);
    FreeFileListElement(&element);
    EXPECT_EQ(element, nullptr);
    ASSERT_EQ(PushElementInFileList(&list, "d", "D", 2, 0, 0), 0u);
    EXPECT_STREQ(list->name, "b");
    EXPECT_STREQ(list->previous->name, "d");
    // This takes "b" off, so the head read next is "c".
    ASSERT_EQ(PopElementFromFileList(&list, &element), 0u);
    EXPECT_EQ(FileListToFindData(list, &data), 0u);
    EXPECT_STREQ(data.name, "c");
    FreeFileListElement(&element);
    FreeFileList(&list);
    EXPECT_EQ(list, nullptr);
    // The list is already freed, so these strings must be the record's own.
    Pfree(data.name);
    Pfree(data.secondName);
}

} // namespace
