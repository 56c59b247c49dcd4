/*
 * Stores, checks, backs up and deletes engine files, each made of a body followed by a fixed-size
 * footer. The helper store() derives a file's name from its magic and kinds and writes it into a
 * temporary folder, and the tests then look at the bytes, the result code or the folder listing.
 * Order matters around backups: taking one moves the current file to a dated name, and a restore
 * puts it back over whatever has become current since. Expected names, sizes and footer bytes are
 * literals, so a change to the file format shows up here.
 */
#include "zetcoord.h"

#include "CoordTestSupport.h"
#include "ResultCodes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace coord_test;

namespace {

// Magic that store() uses by default; in the expected names it appears as 0x10000003.
constexpr uint32_t kMagic = 0x10000003;

// The path is the base folder, the magic as eight upper-case hex digits and the extension chosen
// by the kinds, so kinds 0x211 with the default magic give 0x10000003.DAT. Storing again with the
// same magic and kinds replaces the earlier file. Failures are recorded with EXPECT, so the caller
// gets a path even when the store failed.
std::string store(const TempDir& dir, const Bytes& body, uint32_t kinds = OPTIMIZED_KIND_SIG, uint32_t date = 0x20,
    uint32_t magic = kMagic)
{
    char extension[OPTIMIZED_EXTENSION_SIZE];
    EXPECT_EQ(OPTIMIZED_TypeToFileExtension(kinds, extension), ZET_OK);
    char name[16];
    std::snprintf(name, sizeof name, "0x%08X", magic);
    const std::string path = dir.base() + name + extension;
    const OPTIMIZED_ENTRY entry {9, path.c_str()};
    EXPECT_EQ(OPTIMIZED_StoreFile(body.data(), static_cast<uint32_t>(body.size()), &entry, date, kinds), ZET_OK);
    return path;
}

TEST(OptimizedFile, FooterBytes)
{
    TempDir dir;
    const std::string path = store(dir, textBytes("123456789"));
    EXPECT_EQ(path, dir.base() + "0x10000003.SIG");
    const Bytes file = readBytes(path);
    ASSERT_EQ(file.size(), 9u + OPTIMIZED_FOOTER_SIZE);
    // The words are little-endian: four mark bytes, body size 9, kinds 1, date 0x20 and the
    // checksum 0xCBF43926 as 26 39 F4 CB, then a zero byte. Those 21 bytes, 26 of text, its
    // terminating zero and 228 fill bytes make a footer of 276.
    Bytes expected = {0x01, 0x16, 0, 0, 0x09, 0, 0, 0, 0x01, 0, 0, 0, 0x20, 0, 0, 0, 0x26, 0x39, 0xF4, 0xCB, 0};
    const Bytes text = textBytes("-- Tivor Optimized File --");
    expected.insert(expected.end(), text.begin(), text.end());
    expected.push_back(0);
    expected.insert(expected.end(), 228, 0xE0);
    EXPECT_EQ(Bytes(file.begin() + 9, file.end()), expected);
    OPTIMIZED_FOOTER footer;
    EXPECT_EQ(OPTIMIZED_GetFooter(path.c_str(), &footer), ZET_OK);
    EXPECT_EQ(footer.crc, 0xCBF43926u);
    EXPECT_EQ(OPTIMIZED_CheckIntegrity(path.c_str()), ZET_OK);
}

TEST(OptimizedFile, IntegrityCoversTheBodyOnly)
{
    struct Case {
        const char* what;
        size_t offset; // from the start of the file
        ZETRESULT expected;
    };
    // The nine-byte body puts the footer at offset 9. Its checksum starts 16 bytes in, its text 21
    // and its fill 48. A damaged mark means no footer is recognised, hence access denied instead
    // of an integrity error.
    const Case cases[] = {
        {"body byte", 3, ZET_E_INTEGRITY},
        {"fill byte", 9 + 48 + 100, ZET_OK},
        {"text byte", 9 + 25, ZET_OK},
        {"crc byte", 9 + 16, ZET_E_INTEGRITY},
        {"mark byte", 9, ZET_E_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = store(dir, textBytes("123456789"));
        Bytes file = readBytes(path);
        // Flipping one bit changes the byte whatever its value was, so no case can pass by writing
        // back the same file.
        file[c.offset] ^= 0x01;
        writeBytes(path, file);
        EXPECT_EQ(OPTIMIZED_CheckIntegrity(path.c_str()), c.expected) << c.what;
    }
}

TEST(OptimizedFile, AFooterAloneIsAnEmptyBody)
{
    TempDir dir;
    const std::string path = store(dir, Bytes());
    EXPECT_EQ(readBytes(path).size(), OPTIMIZED_FOOTER_SIZE);
    EXPECT_EQ(OPTIMIZED_CheckIntegrity(path.c_str()), ZET_OK);
    // Starting from 99 proves that the call wrote the zero.
    uint32_t size = 99;
    EXPECT_EQ(OPTIMIZED_GetBodySize(path.c_str(), &size), ZET_OK);
    EXPECT_EQ(size, 0u);
}

TEST(OptimizedFile, FilesWithoutAFooter)
{
    TempDir dir;
    const std::string shortFile = dir.path + "/short";
    // One byte short of the 276-byte footer, the largest size that cannot hold one.
    writeBytes(shortFile, Bytes(275, 0));
    const std::string missing = dir.path + "/missing";
    OPTIMIZED_FOOTER footer;
    for (const std::string& path : {shortFile, missing}) {
        EXPECT_EQ(OPTIMIZED_GetFooter(path.c_str(), &footer), ZET_E_ACCESS_DENIED) << path;
        EXPECT_EQ(OPTIMIZED_CheckIntegrity(path.c_str()), ZET_E_ACCESS_DENIED) << path;
    }
    uint32_t size = 0;
    EXPECT_EQ(OPTIMIZED_GetBodySize(missing.c_str(), &size), ZET_E_ACCESS_DENIED);
}

TEST(OptimizedFile, BodyContent)
{
    TempDir dir;
    const std::string path = store(dir, textBytes("body bytes"));
    void* body = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(OPTIMIZED_GetBodyContent(path.c_str(), OPTIMIZED_FOOTER_SIZE, &body, &size), ZET_OK);
    // The string is built from the returned size, which excludes the footer, so no terminating
    // zero is assumed.
    EXPECT_EQ(std::string(static_cast<char*>(body), size), "body bytes");
    OPTIMIZED_ReleaseBodyContent(body);
}

TEST(OptimizedFile, Extensions)
{
    struct Case {
        uint32_t kinds;
        const char* extension;
    };
    // Combinations win over the single bits they contain: 0x300 and 0x211 both include 0x200, yet
    // give .SCS and .DAT, not .STR.
    const Case cases[] = {{0x14, ".MNGR"}, {0x30, ".CODE"}, {0x300, ".SCS"}, {0x211, ".DAT"}, {0x001, ".SIG"},
        {0x002, ".ACT"}, {0x008, ".UTIL"}, {0x040, ".PROT"}, {0x080, ".PEV"}, {0x200, ".STR"}};
    for (const Case& c : cases) {
        char extension[OPTIMIZED_EXTENSION_SIZE] = "";
        EXPECT_EQ(OPTIMIZED_TypeToFileExtension(c.kinds, extension), ZET_OK);
        EXPECT_STREQ(extension, c.extension) << std::hex << c.kinds;
    }
    // Unknown kinds must leave the caller's buffer alone, so it starts with text that can be
    // recognised afterwards.
    char untouched[OPTIMIZED_EXTENSION_SIZE] = "xyz";
    EXPECT_EQ(OPTIMIZED_TypeToFileExtension(0, untouched), ZET_W_UNKNOWN_TYPE);
    EXPECT_EQ(OPTIMIZED_TypeToFileExtension(0x400, untouched), ZET_W_UNKNOWN_TYPE);
    EXPECT_STREQ(untouched, "xyz");
}

// A store that cannot complete leaves the earlier file as it was and no temporary file.
TEST(OptimizedFile, AFailedStoreKeepsTheEarlierFile)
{
    TempDir dir;
    const std::string path = store(dir, textBytes("earlier"));
    const Bytes earlier = readBytes(path);
    // The size limit and the ignored signal apply to a whole process, so a child takes them and
    // the test runner stays unaffected.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process. Ignored, it lets the write of 8192 bytes past the
        // 4096 limit fail with an error that the store can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        const Bytes body(8192, 'x');
        const OPTIMIZED_ENTRY entry {9, path.c_str()};
        // _exit skips the exit handlers and buffered output inherited from the test runner. Code 3
        // means the store reported an error.
        _exit(OPTIMIZED_StoreFile(body.data(), static_cast<uint32_t>(body.size()), &entry, 1, 1) == ZET_OK ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(readBytes(path), earlier);
    EXPECT_EQ(folderNames(dir.path), std::vector<std::string> {"0x10000003.SIG"});
}

// Engine files are root's alone, whatever mode the file they replace had.
TEST(OptimizedFile, AStoredFileIsPrivate)
{
    TempDir dir;
    const std::string path = store(dir, textBytes("earlier"));
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    store(dir, textBytes("later"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(OptimizedFile, KindsOfAMagicComeFromItsFooter)
{
    TempDir dir;
    uint32_t kinds = 0;
    // An empty folder gives not found; after the store below, all bits of 0x211 come back.
    EXPECT_EQ(OPTIMIZED_GetExtensionsAssociated(dir.base().c_str(), kMagic, &kinds), ZET_E_NOT_FOUND);
    store(dir, textBytes("x"), 0x211);
    EXPECT_EQ(OPTIMIZED_GetExtensionsAssociated(dir.base().c_str(), kMagic, &kinds), ZET_OK);
    EXPECT_EQ(kinds, 0x211u);
}

TEST(OptimizedFile, BackupAndRestore)
{
    TempDir dir;
    const std::string current = store(dir, textBytes("v1"));
    PELOAD_NODE generation {};
    generation.dataDate = 0x10;
    generation.managerDate = 0x20;
    EXPECT_EQ(OPTIMIZED_BackupFile(dir.base().c_str(), kMagic, ".SIG", &generation), ZET_OK);
    // The backup takes the current file's place in the listing, so it is a move, not a copy. The
    // number after the underscore stands for the date pair 0x10 and 0x20.
    EXPECT_EQ(folderNames(dir.path), std::vector<std::string> {"0x10000003_17170480.SIG"});
    // A newer current file is replaced by the backup.
    store(dir, textBytes("v2"));
    // The manager date comes first here, then the data date.
    EXPECT_EQ(OPTIMIZED_RestoreBackupFiles(dir.base().c_str(), 0x20, 0x10, kMagic), ZET_OK);
    EXPECT_EQ(folderNames(dir.path), std::vector<std::string> {"0x10000003.SIG"});
    void* body = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(OPTIMIZED_GetBodyContent(current.c_str(), OPTIMIZED_FOOTER_SIZE, &body, &size), ZET_OK);
    EXPECT_EQ(std::string(static_cast<char*>(body), size), "v1");
    OPTIMIZED_ReleaseBodyContent(body);
    // A missing file is no error.
    EXPECT_EQ(OPTIMIZED_BackupFile(dir.base().c_str(), kMagic, ".ACT", &generation), ZET_OK);
}

TEST(OptimizedFile, DeleteBackupFilesTakesOneVersion)
{
    TempDir dir;
    for (const char* name : {"0x10000003_17170480.SIG", "0x10000003_17170480.ACT", "0x10000003_17170481.SIG",
             "0x10000003.SIG"})
        writeBytes(dir.path + "/" + name, Bytes(1, 0));
    // Both extensions of version 17170480 go, while the neighbouring 17170481 and the undated
    // current file stay.
    EXPECT_EQ(OPTIMIZED_DeleteBackupFiles(dir.base().c_str(), 0x20, 0x10, kMagic), ZET_OK);
    EXPECT_EQ(folderNames(dir.path), (std::vector<std::string> {"0x10000003.SIG", "0x10000003_17170481.SIG"}));
}

TEST(OptimizedFile, CleanBackupFilesTakesTheSixteenMagicsOnly)
{
    TempDir dir;
    // Kept are a current file without a version suffix, two dated files whose magics are outside
    // the cleaned set, and an unrelated name.
    const std::vector<std::string> kept = {"0x10000003.SIG", "0x10000002_5.SIG", "0x10000010_7.DAT", "notes.txt"};
    const std::vector<std::string> removed = {"0x10000003_17170480.SIG", "0x10000015_1.MNGR", "0x1000000D_99.DAT",
        "0x1D00000B_3.SIG", "0x10000017_8.STR"};
    for (const auto& name : kept)
        writeBytes(dir.path + "/" + name, Bytes(1, 0));
    for (const auto& name : removed)
        writeBytes(dir.path + "/" + name, Bytes(1, 0));
    EXPECT_EQ(OPTIMIZED_CleanBackupFiles(dir.base().c_str()), ZET_OK);
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folderNames(dir.path), expected);
}

TEST(OptimizedFile, DeleteFilesByMagicSparesThePluginFamily)
{
    TempDir dir;
    store(dir, textBytes("m"), OPTIMIZED_KIND_MNGR, 1, OPTIMIZED_MAGIC_PLUGINS);
    store(dir, textBytes("s"), OPTIMIZED_KIND_SIG);
    store(dir, textBytes("a"), OPTIMIZED_KIND_ACT);
    // The call reports success although it deletes nothing: all three files are still there.
    EXPECT_EQ(OPTIMIZED_DeleteFilesByMagic(dir.base().c_str(), OPTIMIZED_MAGIC_PLUGINS), ZET_OK);
    EXPECT_EQ(folderNames(dir.path).size(), 3u);
    // One magic covers every extension here, so the .SIG and the .ACT file go together.
    EXPECT_EQ(OPTIMIZED_DeleteFilesByMagic(dir.base().c_str(), kMagic), ZET_OK);
    EXPECT_EQ(folderNames(dir.path), std::vector<std::string> {"0x10000015.MNGR"});
}

} // namespace
