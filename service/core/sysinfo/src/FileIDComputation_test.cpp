/*
 * Checks that calculateFileID maps a file's leading bytes to a small number, and gives 0 for
 * content it doesn't recognise and for paths that aren't regular files with data. The first test
 * writes one temporary file per table row, with contents built by bytes and fatHeader. The second
 * goes through an empty file, a folder, a missing path, a device and a FIFO, and reads the
 * messages captured from the "main" logger.
 */
#include "Tivor/Util/FileIDComputation.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

namespace {

using Tivor::Util::calculateFileID;

// Takes ints because values above 0x7F, such as 0xCA, would be a narrowing error in a braced list
// of char.
std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int v : values)
        text.push_back(static_cast<char>(v));
    return text;
}

// A universal header with the given architectures (offset, size), cut or padded to length.
std::string fatHeader(std::vector<std::pair<uint32_t, uint32_t>> archs, size_t length)
{
    // Most significant byte first: 7 is appended as 00 00 00 07.
    auto be32 = [](std::string& s, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            s.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    std::string text = bytes({0xCA, 0xFE, 0xBA, 0xBE});
    be32(text, static_cast<uint32_t>(archs.size()));
    for (const auto& [offset, size] : archs) {
        be32(text, 7); // cpu type
        be32(text, 3); // cpu subtype
        be32(text, offset);
        be32(text, size);
        be32(text, 12); // alignment
    }
    // Cuts as well as pads. Three architectures need 8 + 3 * 20 = 68 bytes, so a length of 67
    // takes the last byte off the third entry.
    text.resize(length, '\0');
    return text;
}

TEST(FileIDComputation, ClassifiesByFirstBytes)
{
    hx::test::TempDir dir;
    struct Case {
        const char* name;
        std::string content;
        int32_t id;
    };
    // The "java" row shares its first four bytes with the universal header, but the next word is
    // 0x34 (52) where "fat-empty" has 0. In "fat-past-end" the entry would end at 28 + 100 = 128
    // in a 64-byte file. The "elf" literal is split after \x7f because the E that follows would be
    // read as another hex digit.
    const Case cases[] = {
        {"elf", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(64, '\0'), 4},
        {"pe", "MZ\x90\x00" + std::string(100, 'x'), 1},
        {"zm", "ZMxxxx", 1},
        {"macho64-le", bytes({0xCF, 0xFA, 0xED, 0xFE, 7, 0, 0, 1}), 2},
        {"macho32-be", bytes({0xFE, 0xED, 0xFA, 0xCE}), 2},
        {"macho64-be", bytes({0xFE, 0xED, 0xFA, 0xCF, 0}), 2},
        {"macho32-le", bytes({0xCE, 0xFA, 0xED, 0xFE}), 2},
        {"dos-at-4", bytes({0, 0, 0, 0, 'Z', 'M'}), 1},
        {"dos-at-4-cut", bytes({0, 0, 0, 0, 'Z'}), 0},
        {"java", bytes({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 0x34}), 0},
        {"fat-empty", bytes({0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 0}), 3},
        {"fat-3-short", fatHeader({{0, 1}, {1, 1}, {2, 1}}, 67), 0},
        {"fat-3", fatHeader({{0, 1}, {1, 1}, {2, 1}}, 68), 3},
        {"fat-past-end", fatHeader({{28, 100}}, 64), 0},
        {"fat-huge", fatHeader({{0xFFFFFFFF, 0xFFFFFFFF}}, 64), 0},
        {"three-bytes", "MZx", 0},
        {"text", "hello world", 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        hx::test::writeFile(path, c.content);
        EXPECT_EQ(calculateFileID(path.c_str()), c.id) << c.name;
    }
}

TEST(FileIDComputation, NonRegularFilesAreZero)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "empty", "");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Made before the calls below, as it has to be in place when they log.
    hx::test::LogCapture log("main");

    EXPECT_EQ(calculateFileID((dir / "empty").c_str()), 0);
    EXPECT_EQ(calculateFileID(dir.path().c_str()), 0);
    EXPECT_EQ(calculateFileID((dir / "missing").c_str()), 0);
    EXPECT_EQ(calculateFileID("/dev/null"), 0);

    // Nobody writes to the FIFO: an open would block for ever.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(calculateFileID((dir / "fifo").c_str()), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    EXPECT_TRUE(log.contains("TRACE Skip calculating file id for a FIFO special file (" + (dir / "fifo") + ")"));
    EXPECT_TRUE(log.contains("TRACE Warning: file (/dev/null) is a character special file"));
    // The mode is octal: 40000 for a folder plus the permissions 0700 that the temporary folder
    // has.
    EXPECT_TRUE(log.contains("TRACE Warning: file (" + dir.path() + ") is a not a regular file; st_mode:(40700)"));
    EXPECT_TRUE(log.contains("TRACE Failed to get attributes for file(" + (dir / "missing") + "), errno(2)"));
}

} // namespace
