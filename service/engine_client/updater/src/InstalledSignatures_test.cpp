// The engine's record of the files in force as the update store reads it: sound lines name
// store rows, anything else is passed over; files are read whole and never through a link.
#include "Tivor/QivUpdater/InstalledSignatures.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace Tivor {
namespace {

using hx::test::TempDir;
using hx::test::writeFile;

// Checks the catalogue parser on literal text, then the file reading on temporary folders. The
// first test pins how a line's four words become a row, the second feeds lines that each break one
// rule, and the third follows a row from the catalogue on disk to its loaded content, then swaps
// the file for a link.
TEST(InstalledSignatures, SoundLinesNameStoreRows)
{
    const auto rows = parseInstalledSignatures("exeid_20250103_000000 1 20250103 000000\n"
                                               "pe_20210202_120000 9 20210202 120000\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].file_name, "exeid_20250103_000000.sig");
    EXPECT_EQ(rows[0].file_id, 0x10000001);
    EXPECT_EQ(rows[0].file_date, Poco::DateTime(2025, 1, 3));
    EXPECT_TRUE(rows[0].is_full);
    EXPECT_TRUE(rows[0].updated);
    EXPECT_EQ(rows[1].file_id, 0x10000009);
    EXPECT_EQ(rows[1].file_date, Poco::DateTime(2021, 2, 2, 12, 0, 0));
}

// Most rows differ from a sound line in one word, so a failure points at one check. 4096 is
// 0x1000, one past the largest subtype, and "2025O103" has the right length but holds a letter O.
TEST(InstalledSignatures, LinesThatAreNotSoundArePassedOver)
{
    const struct {
        const char* what;
        const char* line;
    } rows[] = {
        {"a name that leaves the folder", "../x 1 20250103 000000"},
        {"a hidden name", ".x 1 20250103 000000"},
        {"a name with a slash", "a/b 1 20250103 000000"},
        {"a word missing", "exeid 1 20250103"},
        {"a word too many", "exeid 1 20250103 000000 x"},
        {"a subtype that is no number", "exeid one 20250103 000000"},
        {"a subtype outside the store's ids", "exeid 4096 20250103 000000"},
        {"a negative subtype", "exeid -1 20250103 000000"},
        {"a date with letters", "exeid 1 2025O103 000000"},
        {"a short hour", "exeid 1 20250103 0000"},
        {"the engine's zero date", "exeid 1 00000000 000000"},
        {"a day that does not exist", "exeid 1 20250230 000000"},
        {"an hour past the day", "exeid 1 20250103 250000"},
    };
    // The lines have no newline, so this also covers text that ends without one.
    for (const auto& row : rows)
        EXPECT_TRUE(parseInstalledSignatures(row.line).empty()) << row.what;
    // A bad line costs only itself.
    EXPECT_EQ(parseInstalledSignatures("../x 1 20250103 000000\nexeid_b 1 20250103 000000").size(), 1u);
}

TEST(InstalledSignatures, AFileIsReadWholeWithItsDigestAndNeverThroughALink)
{
    TempDir sigs;
    writeFile(sigs / ".localCatalog.txt", "exeid_b 1 20250103 000000\n");
    writeFile(sigs / "exeid_b.sig", "abc");
    auto rows = readInstalledSignatures(sigs.path());
    ASSERT_EQ(rows.size(), 1u);
    UpdateManager::SignatureItem item;
    // Copies only the metadata part of the item; content and digest stay empty until the load
    // fills them.
    static_cast<UpdateManager::SignatureMetaData&>(item) = rows[0];
    ASSERT_TRUE(loadInstalledSignature(sigs.path(), item));
    EXPECT_EQ(std::string(item.file_blob.begin(), item.file_blob.end()), "abc");
    // The well-known MD5 digest of "abc", in lower-case hex.
    EXPECT_EQ(item.file_hash, "900150983cd24fb0d6963f7d28e17f72");

    TempDir elsewhere;
    writeFile(elsewhere / "secret", "not a signature file");
    ::unlink((sigs / "exeid_b.sig").c_str());
    // The link's target exists and is readable, so the refusal comes from the link and not from a
    // missing file.
    ASSERT_EQ(::symlink((elsewhere / "secret").c_str(), (sigs / "exeid_b.sig").c_str()), 0);
    EXPECT_FALSE(loadInstalledSignature(sigs.path(), item));
    // This folder has no catalogue, which gives an empty list and not an error.
    EXPECT_TRUE(readInstalledSignatures(elsewhere.path()).empty());
}

} // namespace
} // namespace Tivor
