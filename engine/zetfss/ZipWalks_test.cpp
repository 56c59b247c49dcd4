// Packed walks over ZIP archives made by zip(1), through the kit's own modules only: the
// identification module recognises the archive and the access module's ZIP plug-in enumerates
// and extracts its members.
#include "FssRig.h"

#include "RunChild.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace fss_test;

namespace {

constexpr const char* kZip = "/usr/bin/zip";

struct ZipWalks : FssFixture {
    struct Seen {
        std::string path;
        uint32_t state;
        bool opened;
        std::string content;
    };

    void SetUp() override
    {
        rig.codeModules = {"HXACCESS.DLL", "HXIDENT.DLL"};
        FssFixture::SetUp();
    }

    // Writes the files into a folder of their own and zips them there, paths left out.
    std::string zipOf(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
        const std::string& level = "-9")
    {
        std::vector<std::string> argv = {kZip, "-q", "-j", level, rig.folder.path + "/" + name};
        for (const auto& [file, content] : files)
            argv.push_back(rig.file(file, textOf(content)));
        const ChildResult zipped = runChild(argv);
        EXPECT_EQ(zipped.status, 0) << zipped.err;
        return rig.folder.path + "/" + name;
    }

    // Every member of a walk with its state and, when it opened, its content.
    std::vector<Seen> walkAll(const std::string& archive)
    {
        FichComp* container = open(archive);
        EXPECT_NE(container, nullptr);
        if (container == nullptr)
            return {};
        std::vector<Seen> seen;
        void* walk = nullptr;
        FSSWalkStatusRecord status = freshStatus();
        FichComp* member = FSSFindFirstPacked(fss, container, &walk, &status);
        while (member != nullptr) {
            const bool opened = member->StreamPadre != nullptr;
            seen.push_back({path(member), status.state, opened, opened ? content(member) : ""});
            status = freshStatus();
            member = FSSFindNextPacked(fss, walk, &status);
        }
        EXPECT_EQ(status.state, 3u);
        FSSFindClosePacked(fss, walk);
        close(container);
        return seen;
    }

    static Bytes read(const std::string& path) { return fileBytes(path); }
};

std::string pattern(size_t size)
{
    std::string text(size, '\0');
    uint32_t x = 12345;
    for (char& c : text) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return text;
}

TEST_F(ZipWalks, StoredAndDeflatedMembersComeOutWhole)
{
    const std::string big = pattern(200000);
    for (const char* level : {"-0", "-9"}) {
        const std::string archive
            = zipOf(std::string("box") + level + ".zip", {{"alpha.txt", "alpha"}, {"big.bin", big}}, level);
        const std::vector<Seen> seen = walkAll(archive);
        ASSERT_EQ(seen.size(), 2u) << level;
        EXPECT_EQ(seen[0].path, archive + "[alpha.txt]");
        EXPECT_EQ(seen[0].state, 0u);
        EXPECT_EQ(seen[0].content, "alpha");
        EXPECT_EQ(seen[1].path, archive + "[big.bin]");
        EXPECT_EQ(seen[1].state, 0u);
        EXPECT_TRUE(seen[1].content == big) << level << ": the member differs";
    }
}

TEST_F(ZipWalks, AnArchiveWithoutMembersGivesNone)
{
    // zip(1) leaves the end record alone when the last member is deleted.
    const std::string emptied = zipOf("emptied.zip", {{"gone.txt", "gone"}});
    ASSERT_EQ(runChild({kZip, "-q", "-d", emptied, "gone.txt"}).status, 0);
    ASSERT_EQ(read(emptied).size(), 22u);
    EXPECT_TRUE(walkAll(emptied).empty());
    // A member of no bytes has no data to extract: the reader passes over it.
    EXPECT_TRUE(walkAll(zipOf("nothing.zip", {{"zero.txt", ""}})).empty());
}

TEST_F(ZipWalks, AnArchiveInsideAnArchiveIsEntered)
{
    const std::string inner = zipOf("inner.zip", {{"deep.txt", "from the inner archive"}});
    const std::string outer = rig.folder.path + "/outer.zip";
    ASSERT_EQ(runChild({kZip, "-q", "-j", outer, inner, rig.file("top.txt", textOf("from the outer archive"))}).status,
        0);
    const std::vector<Seen> seen = walkAll(outer);
    std::vector<std::string> paths;
    for (const Seen& s : seen) {
        paths.push_back(s.path);
        EXPECT_EQ(s.state, 0u) << s.path;
    }
    EXPECT_EQ(paths,
        (std::vector<std::string> {outer + "[inner.zip]", outer + "[inner.zip][deep.txt]", outer + "[top.txt]"}));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].content, "from the inner archive");
    EXPECT_EQ(seen[2].content, "from the outer archive");
}

// The uncompressed size as the local header (offset 22) and the directory record (offset 24) of
// the first member declare it.
void declareSize(Bytes& archive, uint32_t size)
{
    std::memcpy(archive.data() + 22, &size, 4);
    const uint32_t directory = static_cast<uint32_t>(archive[archive.size() - 6]) | archive[archive.size() - 5] << 8
        | archive[archive.size() - 4] << 16 | static_cast<uint32_t>(archive[archive.size() - 3]) << 24;
    std::memcpy(archive.data() + directory + 24, &size, 4);
}

TEST_F(ZipWalks, AMemberDeclaringMoreThan64MiBIsNotOpened)
{
    const std::string made = zipOf("bomb.zip", {{"huge.bin", pattern(100)}, {"small.txt", "small"}}, "-0");
    Bytes bytes = read(made);
    declareSize(bytes, 64u * 1024 * 1024 + 1);
    const std::string archive = rig.file("declared.zip", bytes);
    const std::vector<Seen> seen = walkAll(archive);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, archive + "[huge.bin]");
    EXPECT_EQ(seen[0].state, 5u) << "the open is refused with 0xC000000F";
    EXPECT_FALSE(seen[0].opened);
    EXPECT_EQ(seen[1].path, archive + "[small.txt]");
    EXPECT_EQ(seen[1].state, 0u);
    EXPECT_EQ(seen[1].content, "small");
}

// An archive whose members lie behind a gap of zeros before its directory: sparse on disk, so
// a test can have an archive of any length.
std::string spacedArchive(const std::string& path, const Bytes& made, uint64_t gap)
{
    const size_t end = made.size() - 22;
    const uint32_t directory
        = static_cast<uint32_t>(made[end + 16]) | made[end + 17] << 8 | made[end + 18] << 16 | made[end + 19] << 24;
    Bytes tail(made.begin() + directory, made.end());
    const uint32_t moved = directory + static_cast<uint32_t>(gap);
    std::memcpy(tail.data() + (end - directory) + 16, &moved, 4);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(made.data()), directory);
    out.seekp(static_cast<std::streamoff>(directory + gap));
    out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    return path;
}

TEST_F(ZipWalks, AnArchiveAbove256MiBIsNotEnumerated)
{
    const Bytes made = read(zipOf("small.zip", {{"a.txt", "the member"}}, "-0"));
    const std::vector<Seen> near = walkAll(spacedArchive(rig.folder.path + "/near.zip", made, 4096));
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].content, "the member");
    const std::string far = spacedArchive(rig.folder.path + "/far.zip", made, 256u * 1024 * 1024);
    ASSERT_GT(std::filesystem::file_size(far), 256u * 1024 * 1024);
    EXPECT_TRUE(walkAll(far).empty());
}

// The archive is read into a buffer of exactly its length, so under the sanitizer build any read
// that a damaged directory leads outside the archive fails the test.
TEST_F(ZipWalks, ADamagedCentralDirectoryEndsTheWalkWithoutAMember)
{
    const Bytes made = read(zipOf("sound.zip", {{"a.txt", "first member"}, {"b.txt", "second member"}}, "-0"));
    ASSERT_GT(made.size(), 22u);
    const size_t end = made.size() - 22;
    const uint32_t directory
        = static_cast<uint32_t>(made[end + 16]) | made[end + 17] << 8 | made[end + 18] << 16 | made[end + 19] << 24;
    ASSERT_LT(directory, end);
    ASSERT_EQ(walkAll(rig.file("undamaged.zip", made)).size(), 2u);
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
    } rows[] = {
        {"record signatures overwritten",
            [&](Bytes& b) {
                for (size_t at = directory; at + 4 <= end; ++at)
                    if (b[at] == 'P' && b[at + 1] == 'K' && b[at + 2] == 1 && b[at + 3] == 2)
                        b[at] = 'X';
            }},
        {"directory size and offset past the end",
            [&](Bytes& b) {
                const uint32_t far = 0x7FFFFF00u;
                std::memcpy(b.data() + end + 12, &far, 4);
                std::memcpy(b.data() + end + 16, &far, 4);
            }},
        {"entry count larger than the directory",
            [&](Bytes& b) {
                const uint16_t many = 0xFFF0;
                std::memcpy(b.data() + end + 8, &many, 2);
                std::memcpy(b.data() + end + 10, &many, 2);
                const uint32_t far = 0x7FFFFF00u;
                std::memcpy(b.data() + end + 16, &far, 4);
            }},
        {"cut inside the directory", [&](Bytes& b) { b.resize(directory + 20); }},
    };
    for (const auto& row : rows) {
        Bytes bytes = made;
        row.damage(bytes);
        const std::string archive = rig.file("damaged.zip", bytes);
        EXPECT_TRUE(walkAll(archive).empty()) << row.what;
    }
}

} // namespace
