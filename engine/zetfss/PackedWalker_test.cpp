/*
 * Checks the walk over packed members: FSSFindFirstPacked hands out a walk handle with the first
 * member, FSSFindNextPacked goes on from that handle until it answers null, and FSSFindClosePacked
 * ends it. The tests build containers with testContainer, write them through the rig and compare
 * the paths, contents and states that come back. walkAll runs this loop for several of them and
 * lets a visitor use each member while it is current. State 0 goes with a member that opened,
 * state 3 with the end of the walk.
 */
#include "FssRig.h"

#include "ResultCodes.h"

#include <functional>

using namespace fss_test;

namespace {

struct PackedWalks : FssFixture {
    struct Seen {
        std::string path;
        uint32_t state;
        // Taken from StreamPadre: a member can be returned without a stream, and `state` then says
        // why.
        bool opened;
    };

    // Every member a walk returns, with the walk state it came with.
    std::vector<Seen> walkAll(FichComp* container, const std::function<void(FichComp*)>& visit = nullptr)
    {
        std::vector<Seen> seen;
        void* walk = nullptr;
        FSSWalkStatusRecord status = freshStatus();
        FichComp* member = FSSFindFirstPacked(fss, container, &walk, &status);
        while (member != nullptr) {
            // Recorded before the visitor runs, so nothing the visitor does to the member can
            // change what is compared later.
            seen.push_back({path(member), status.state, member->StreamPadre != nullptr});
            if (visit)
                visit(member);
            status = freshStatus();
            member = FSSFindNextPacked(fss, walk, &status);
        }
        // The last status belongs to the call that answered null, so a walk without any member has
        // to end in 3 as well.
        EXPECT_EQ(status.state, 3u);
        FSSFindClosePacked(fss, walk);
        return seen;
    }
};

TEST_F(PackedWalks, ThreeMembersThenTheEndAgainAndAgain)
{
    const std::string box = rig.file("box.hxt",
        testContainer({member("a", textOf("alpha")), member("b", textOf("bravo!")), member("c", textOf(""))}));
    FichComp* container = open(box);
    ASSERT_NE(container, nullptr);
    void* walk = nullptr;
    FSSWalkStatusRecord status = freshStatus();
    FichComp* member = FSSFindFirstPacked(fss, container, &walk, &status);
    std::vector<std::string> names;
    std::vector<std::string> contents;
    while (member != nullptr) {
        EXPECT_EQ(status.state, 0u);
        names.push_back(path(member));
        contents.push_back(content(member));
        // The same record is passed on here without renewal, so each call has to write the state
        // itself.
        member = FSSFindNextPacked(fss, walk, &status);
    }
    EXPECT_EQ(names, (std::vector<std::string> {box + "[a]", box + "[b]", box + "[c]"}));
    // "c" has no bytes but is still returned, because it has a name.
    EXPECT_EQ(contents, (std::vector<std::string> {"alpha", "bravo!", ""}));
    EXPECT_EQ(status.state, 3u);
    EXPECT_EQ(FSSGetLastError(fss), 3u);
    status = freshStatus();
    EXPECT_EQ(FSSFindNextPacked(fss, walk, &status), nullptr);
    EXPECT_EQ(status.state, 3u);
    FSSFindClosePacked(fss, walk);
    // Closing a null walk has to be accepted, as a first call that finds nothing leaves the handle
    // null.
    FSSFindClosePacked(fss, nullptr);
    close(container);
}

TEST_F(PackedWalks, AMemberIsReadAndHashedThroughTheVirtualFileCalls)
{
    // 70000 is more than 16 bits hold: a length cut to them would come out as 4464.
    const std::string payload(70000, 'q');
    FichComp* container = open(rig.file("box.hxt", testContainer({member("big.bin", textOf(payload))})));
    ASSERT_NE(container, nullptr);
    const std::string copy = rig.folder.path + "/member.bin";
    auto seen = walkAll(container, [&](FichComp* m) {
        EXPECT_EQ(VFSFilelength(rig.vfs, m), 70000);
        uint8_t digest[16] = {};
        // An ASSERT that fails in here leaves only the lambda; the walk goes on and the test still
        // counts as failed.
        ASSERT_EQ(VFSGetInfoString(rig.vfs, m, VFS_STR_MD5_REPORTED, digest, sizeof digest), 0u);
        FichComp* target = VFSOpen(rig.vfs, "DIS", copy.c_str(), "wb");
        ASSERT_NE(target, nullptr);
        // Makes the copy independent of where the digest call left the position.
        EXPECT_EQ(VFSSeek(rig.vfs, m, 0, 0), 0u);
        EXPECT_EQ(VFSCopy(rig.vfs, target, m), 0u);
        // Closed before the file is opened again, so that the second digest covers everything
        // written.
        close(target);
        FichComp* reread = open(copy);
        ASSERT_NE(reread, nullptr);
        uint8_t again[16] = {};
        ASSERT_EQ(VFSGetInfoString(rig.vfs, reread, VFS_STR_MD5_REPORTED, again, sizeof again), 0u);
        EXPECT_EQ(0, std::memcmp(digest, again, 16));
        close(reread);
    });
    // A walk without members would never call the visitor, and its checks would pass unseen; the
    // count rules that out.
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(fileBytes(copy), textOf(payload));
    close(container);
}

// A chain of containers 21 deep: the member at depth d is the container of depth d + 1.
Bytes chain(int levels)
{
    Bytes inner = textOf("innermost");
    // Built from the inside out: with 2 levels, "innermost" is first wrapped as m1, and that
    // container then as m0, so the outermost container holds m0.
    for (int depth = levels - 1; depth >= 0; --depth)
        inner = testContainer({member("m" + std::to_string(depth), inner)});
    return inner;
}

TEST_F(PackedWalks, TheDepthLimitDecidesWhichMembersAreEntered)
{
    const std::string box = rig.file("chain.hxt", chain(21));
    const struct {
        uint32_t setting;
        size_t members;
    } rows[] = {{1, 1}, {2, 2}, {3, 3}, {20, 20}, {50, 20}, {0, 21}, {0xFFFFFFFF, 21}};
    for (const auto& row : rows) {
        ASSERT_EQ(FSSSetConfigInt(fss, 19, row.setting), 0u);
        FichComp* container = open(box);
        ASSERT_NE(container, nullptr);
        const auto seen = walkAll(container);
        EXPECT_EQ(seen.size(), row.members) << row.setting;
        std::string expected = box;
        for (size_t d = 0; d < seen.size(); ++d) {
            // Each level adds its name to the path of the one before, so the third member is
            // box[m0][m1][m2].
            expected += "[m" + std::to_string(d) + "]";
            EXPECT_EQ(seen[d].path, expected);
        }
        close(container);
    }
}

TEST_F(PackedWalks, MembersThatDoNotOpenAreReportedOrSkipped)
{
    const struct {
        uint32_t forced;
        bool returned;
        // Compared for returned members only; after a skipped one the walk goes straight on to
        // "next", which brings its own state.
        uint32_t state;
    } rows[] = {{0xC000000E, true, 4}, {0xC000000F, true, 5}, {0xC0000010, true, 6}, {0xC0000011, false, 7},
        {0xC0000012, false, 11}, {0xC0000001, false, 0}};
    for (const auto& row : rows) {
        const std::string box = rig.file("box.hxt",
            testContainer({member("first", textOf("1")), member("broken", textOf("2"), row.forced),
                member("next", textOf("3"))}));
        FichComp* container = open(box);
        ASSERT_NE(container, nullptr);
        const auto seen = walkAll(container);
        std::vector<std::string> expected = {box + "[first]"};
        if (row.returned)
            expected.push_back(box + "[broken]");
        expected.push_back(box + "[next]");
        // Has to stop the test on a mismatch, since seen[1] and seen.back() are used below.
        ASSERT_EQ(seen.size(), expected.size()) << std::hex << row.forced;
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i].path, expected[i]);
        if (row.returned) {
            EXPECT_EQ(seen[1].state, row.state);
            EXPECT_FALSE(seen[1].opened);
        }
        // The next member that opens sets the state back.
        EXPECT_EQ(seen.back().state, 0u);
        EXPECT_TRUE(seen.back().opened);
        close(container);
    }
}

TEST_F(PackedWalks, AMemberWithoutNameOrBytesIsNoMember)
{
    // Either a name or some bytes is enough: the first entry has neither and is passed over, the
    // second is returned with an empty name, the third with no content.
    const std::string box = rig.file("box.hxt",
        testContainer({member("", textOf("")), member("", textOf("xyz")), member("z", textOf(""))}));
    FichComp* container = open(box);
    ASSERT_NE(container, nullptr);
    const auto seen = walkAll(container);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].path, box + "[]");
    EXPECT_EQ(seen[1].path, box + "[z]");
    close(container);
}

// A PE image: "MZ", the offset of its header at 0x3C, and "PE\0\0" there.
Bytes peImage()
{
    Bytes image(0x48, 0);
    image[0] = 'M';
    image[1] = 'Z';
    // Together with the zeros after it this reads as the little-endian offset 0x40. The two zero
    // bytes that end the signature also come from the fill.
    image[0x3C] = 0x40;
    image[0x40] = 'P';
    image[0x41] = 'E';
    return image;
}

TEST_F(PackedWalks, TheEnteringTestKnowsSetsAndPeImages)
{
    Bytes notPe = peImage();
    // "MZ" and the offset still lead to 0x40, so only a test that reads the signature there can
    // tell this image from a real one.
    notPe[0x41] = 'X';
    FichComp* container = open(rig.file("box.hxt",
        testContainer({member("pe.exe", peImage()), member("text", textOf("MZ but short")), member("fake", notPe),
            member("inner", testContainer({member("x", textOf("x"))}))})));
    ASSERT_NE(container, nullptr);
    std::vector<std::vector<int>> answers;
    walkAll(container, [&](FichComp* m) {
        answers.push_back({HVF_EsPE(fss, m->StreamPadre), HVF_IsInSet(fss, m, 0x08), HVF_IsInSet(fss, m, 0x01),
            HVF_IsInSet(fss, m, 0x04), HVF_IsInSet(fss, m, 0xFFFFFFFF), HVF_IsInSet(fss, m, 0)});
        // The test leaves the stream where the walk put it.
        EXPECT_EQ(VFSTell(rig.vfs, m), 0);
    });
    // One row per member, in the order pe.exe, text, fake, inner and x, the last being found
    // inside inner. Mask 0x08 agrees with the PE test, 0x01 picks the container, all bits take any
    // member and 0 takes none.
    const std::vector<std::vector<int>> expected
        = {{1, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 1, 0}, {0, 0, 0, 0, 1, 0}};
    EXPECT_EQ(answers, expected);
    close(container);
}

TEST_F(PackedWalks, AFileThatIsNoContainerHasNoMembers)
{
    FichComp* plain = open(rig.file("plain.txt", textOf("HXTC but not really")));
    FichComp* empty = open(rig.file("empty.hxt", testContainer({})));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(empty, nullptr);
    for (FichComp* file : {plain, empty}) {
        // Starts as a non-null value to show that the call itself clears the handle when there is
        // no member.
        void* walk = reinterpret_cast<void*>(1);
        FSSWalkStatusRecord status = freshStatus();
        EXPECT_EQ(FSSFindFirstPacked(fss, file, &walk, &status), nullptr);
        EXPECT_EQ(walk, nullptr);
        EXPECT_EQ(status.state, 3u);
    }
    close(plain);
    close(empty);
}

} // namespace
