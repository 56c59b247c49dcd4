#include "OpenFiles.h"
#include "zetfss.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace fss_test;

const std::string kFolded = "From: a@example.org\r\n"
                            "Subject: old and\r\n"
                            "\tfolded\r\n"
                            "Content-Type: text/plain\r\n"
                            "\r\n"
                            "body\r\n";

struct MimeRewrite : OpenFilesFixture {
    // Runs the header replacement on a file of `bytes`; its result and the file afterwards.
    std::pair<uint32_t, std::string> replaced(const std::string& bytes, std::vector<const char*> list)
    {
        fileWith(bytes, "mail.eml");
        list.push_back(nullptr);
        const char* const* pairs = list.data();
        const uint32_t result = FSSMIMEReplace(fss, files.back(), nullptr, &pairs);
        closeAll();
        return {result, onDisk("mail.eml")};
    }
};

TEST_F(MimeRewrite, HeaderFields)
{
    const struct {
        const char* what;
        std::vector<const char*> list;
        uint32_t result;
        std::string after;
    } rows[] = {
        {"folded subject", {"Subject", "New"}, 0,
            "From: a@example.org\r\nSubject: New\r\nContent-Type: text/plain\r\n\r\nbody\r\n"},
        {"content field refused", {"Content-Type", "text/html"}, 1, kFolded},
        {"content field removed", {"Content-Type", nullptr}, 0,
            "From: a@example.org\r\nSubject: old and\r\n\tfolded\r\n\r\nbody\r\n"},
        {"fields added in order", {"X-A", "1", "X-B", "2"}, 0,
            "From: a@example.org\r\nSubject: old and\r\n\tfolded\r\nContent-Type: text/plain\r\nX-A: 1\r\nX-B: 2\r\n"
            "\r\nbody\r\n"},
        {"nothing asked", {}, 0, kFolded},
        {"parameters folded", {"X-C", "a; b=\"x;y\"; c"}, 0,
            "From: a@example.org\r\nSubject: old and\r\n\tfolded\r\nContent-Type: text/plain\r\n"
            "X-C: a;\r\n\tb=\"x;y\";\r\n\tc\r\n\r\nbody\r\n"},
    };
    for (const auto& row : rows) {
        const auto [result, after] = replaced(kFolded, row.list);
        EXPECT_EQ(result, row.result) << row.what;
        EXPECT_EQ(after, row.after) << row.what;
    }
}

TEST_F(MimeRewrite, WhatSurroundsTheHeaderStays)
{
    // A message after empty lines and followed by more text keeps both, byte for byte.
    const std::string lead = "\r\n\n";
    const auto [result, after] = replaced(lead + kFolded + "\r\ntrailing\r\n", {"Subject", "S"});
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(after, lead + "From: a@example.org\r\nSubject: S\r\nContent-Type: text/plain\r\n\r\nbody\r\n\r\ntrailing\r\n");

    // A header that never ends cannot be rewritten.
    const auto [open, unchanged] = replaced("Subject: x\r\n", {"Subject", "S"});
    EXPECT_EQ(open, 1u);
    EXPECT_EQ(unchanged, "Subject: x\r\n");
}

} // namespace
