/*
 * Runs the stream layer through its public calls on real files and caller-owned memory blocks,
 * with a fixture that gives each test its own started rig. Tests open an element, move or read or
 * write through it, and compare the answers, the reported properties and the bytes left behind.
 * The position belongs to the opened element, so the coordinator, the stream calls, the digest and
 * the copy all see and can move the same one, and much of the checking depends on that. Copies are
 * closed before their target is read back from disk.
 */
#include "CoordinatorRig.h"
#include "ResultCodes.h"
#include "zetcoord_layers.h"
#include "zetvfs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

using namespace engine_test;

namespace {

struct VirtualFileSystem : ::testing::Test {
    CoordinatorRig rig;

    // A fatal failure inside start() returns only from start(); the wrapper passes it on, so
    // googletest skips the test body. TearDown still runs then, so stop() also follows a start
    // that failed.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(rig.start()); }
    void TearDown() override { rig.stop(); }

    // Serves the "DIS" kind only, where the last argument is a mode string; "MEM" takes a pointer
    // to the size there, so those tests call VFSOpen themselves. It may answer null, which the
    // caller has to check.
    FichComp* open(const std::string& path, const char* mode = "rb")
    {
        return VFSOpen(rig.vfs, "DIS", path.c_str(), mode);
    }
    void close(FichComp* file) { EXPECT_EQ(VFSClose(rig.vfs, file), 0u); }

    // The result ends at the first NUL, which suits paths and names but not digests: those are raw
    // bytes and are fetched into arrays instead.
    std::string stringProperty(FichComp* file, uint32_t property)
    {
        char buffer[4096] = {};
        EXPECT_EQ(VFSGetInfoString(rig.vfs, file, property, buffer, sizeof buffer), 0u);
        return buffer;
    }
    uint32_t intProperty(FichComp* file, uint32_t property)
    {
        // Starts at a value no test expects, so a call that leaves it untouched cannot pass for a
        // property that is 0.
        uint32_t value = 0xFFFFFFFF;
        EXPECT_EQ(VFSGetInfoInt(rig.vfs, file, property, &value), 0u) << property;
        return value;
    }
};

// The i / 251 term keeps the pattern from repeating every 256 bytes, so a repeated or swapped
// chunk shows. Byte 0 is 0, while byte 65536 is 5: its product adds 0 modulo 256, and 65536 / 251
// = 261 leaves 5.
Bytes patterned(size_t size)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

// High half first and in lower case, to match what md5sum prints.
std::string hex(const uint8_t* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

TEST_F(VirtualFileSystem, ADiskFileIsReadThroughItsOpenedElement)
{
    const Bytes content = patterned(100000);
    const std::string path = rig.file("plain.bin", content);
    FichComp* file = open(path);
    ASSERT_NE(file, nullptr);
    // The fourth word is the access layer's element: the coordinator reads the same bytes.
    Bytes head(16);
    uint64_t done = 0;
    ASSERT_EQ(COORD_ACCESS_Read(rig.coordinator, head.data(), 1, head.size(), file->StreamPadre, &done), ZET_OK);
    EXPECT_EQ(Bytes(content.begin(), content.begin() + 16), head);
    // The coordinator's read moved the element itself, so the stream call finds the position at 16
    // without having read anything.
    EXPECT_EQ(VFSTell(rig.vfs, file), 16);
    EXPECT_EQ(VFSFilelength(rig.vfs, file), static_cast<int32_t>(content.size()));
    ASSERT_EQ(VFSSeek(rig.vfs, file, 0, 0), 0u);
    // Asks for ten bytes more than there are: the answer must be the count really read, not a
    // failure.
    Bytes read(content.size() + 10);
    EXPECT_EQ(VFSRead(rig.vfs, read.data(), 1, static_cast<uint32_t>(read.size()), file),
        static_cast<int32_t>(content.size()));
    read.resize(content.size());
    EXPECT_EQ(read, content);
    // Elements of 1000 bytes: whole elements only.
    ASSERT_EQ(VFSSeek(rig.vfs, file, -1500, 2), 0u);
    EXPECT_EQ(VFSRead(rig.vfs, read.data(), 1000, 5, file), 1);
    // The seek landed on 98500. The 1500 bytes left hold one whole element, and the half element
    // after it is consumed too, so the position is the end although the count was 1.
    EXPECT_EQ(VFSTell(rig.vfs, file), static_cast<int32_t>(content.size()));
    close(file);
}

TEST_F(VirtualFileSystem, ASeekBeforeTheStartIsRefusedAndThePositionKept)
{
    FichComp* file = open(rig.file("short.bin", textOf("0123456789")));
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(VFSSeek(rig.vfs, file, 4, 0), 0u);
    // From 4, five back is -1, and eleven back from the length of 10 is -1 as well; origin 3 is
    // none of the three known ones. All are turned down before the coordinator's seek is reached,
    // which is why the position is still 4.
    EXPECT_NE(VFSSeek(rig.vfs, file, -5, 1), 0u);
    EXPECT_NE(VFSSeek(rig.vfs, file, -11, 2), 0u);
    EXPECT_NE(VFSSeek(rig.vfs, file, 0, 3), 0u);
    EXPECT_EQ(VFSTell(rig.vfs, file), 4);
    ASSERT_EQ(VFSSeek(rig.vfs, file, -2, 1), 0u);
    EXPECT_EQ(VFSTell(rig.vfs, file), 2);
    close(file);
}

TEST_F(VirtualFileSystem, PathAndDigestPropertiesDescribeTheFile)
{
    const std::string path = rig.file("digest.bin", patterned(300000));
    const ChildResult summed = runChild({"/usr/bin/md5sum", path});
    ASSERT_EQ(summed.status, 0) << summed.err;
    FichComp* file = open(path);
    ASSERT_NE(file, nullptr);
    // Moves away from the start first, so a digest taken from the current position would not match
    // the whole file's.
    ASSERT_EQ(VFSSeek(rig.vfs, file, 1234, 0), 0u);
    for (const uint32_t property : {VFS_STR_MD5, VFS_STR_MD5_REPORTED}) {
        uint8_t digest[16] = {};
        ASSERT_EQ(VFSGetInfoString(rig.vfs, file, property, digest, sizeof digest), 0u);
        // md5sum prints 32 hex digits before the file name.
        EXPECT_EQ(hex(digest, sizeof digest), summed.out.substr(0, 32));
    }
    // The digest reads from the start and puts the position back.
    EXPECT_EQ(VFSTell(rig.vfs, file), 1234);
    // A digest does not fit in 8 bytes and is refused, whereas a path too long for its buffer is
    // cut, as checked further down.
    uint8_t small[8];
    EXPECT_NE(VFSGetInfoString(rig.vfs, file, VFS_STR_MD5_REPORTED, small, sizeof small), 0u);
    EXPECT_EQ(stringProperty(file, VFS_STR_PATH), path);
    EXPECT_EQ(stringProperty(file, VFS_STR_NAME), path);
    char cut[6] = {};
    ASSERT_EQ(VFSGetInfoString(rig.vfs, file, VFS_STR_PATH, cut, sizeof cut), 0u);
    // Six bytes hold five characters and the closing NUL.
    EXPECT_EQ(std::string(cut), path.substr(0, 5));
    close(file);
}

TEST_F(VirtualFileSystem, TheContainerTechnologyTellsContainersFromPlainFiles)
{
    FichComp* plain = open(rig.file("plain.txt", textOf("just text")));
    FichComp* container = open(rig.file("box.hxt", testContainer({member("a", textOf("alpha"))})));
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(intProperty(plain, VFS_INT_HAS_MEMBERS), 0u);
    EXPECT_EQ(intProperty(plain, VFS_INT_ARCHIVE), 0u);
    uint32_t type = 0;
    // A plain file has no type to answer, so the call itself fails; the helper cannot be used
    // because it expects success.
    EXPECT_NE(VFSGetInfoInt(rig.vfs, plain, VFS_INT_FILE_TYPE, &type), 0u);
    EXPECT_EQ(intProperty(container, VFS_INT_HAS_MEMBERS), 1u);
    EXPECT_EQ(intProperty(container, VFS_INT_ARCHIVE), 1u);
    EXPECT_EQ(intProperty(container, VFS_INT_FILE_TYPE), 1u);
    for (FichComp* file : {plain, container}) {
        EXPECT_EQ(intProperty(file, VFS_INT_TYPE_CODE), 0u);
        EXPECT_EQ(intProperty(file, VFS_INT_CONTAINER_KIND), 0u);
        EXPECT_EQ(intProperty(file, VFS_INT_PRESCAN), 0u);
    }
    close(plain);
    close(container);
}

TEST_F(VirtualFileSystem, AMemoryItemNotesThatItsContentChanged)
{
    Bytes block = textOf("0123456789");
    uint32_t size = static_cast<uint32_t>(block.size());
    // The block is used in place and must outlive the file; the write below shows up in it.
    FichComp* file = VFSOpen(rig.vfs, "MEM", block.data(), &size);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(intProperty(file, VFS_INT_CHANGED), 0u);
    EXPECT_EQ(VFSFilelength(rig.vfs, file), 10);
    EXPECT_EQ(stringProperty(file, VFS_STR_PATH), "");
    ASSERT_EQ(VFSSetInfoInt(rig.vfs, file, VFS_INT_FLAG, 1), 0u);
    EXPECT_EQ(intProperty(file, VFS_INT_FLAG), 1u);
    ASSERT_EQ(VFSSetInfoInt(rig.vfs, file, VFS_INT_CONTAINER_KIND, 6), 0u);
    EXPECT_EQ(intProperty(file, VFS_INT_CONTAINER_KIND), 6u);
    // Callers cannot set this property: it turns 1 through a successful write, as the next steps
    // show.
    EXPECT_NE(VFSSetInfoInt(rig.vfs, file, VFS_INT_CHANGED, 1), 0u);
    ASSERT_EQ(VFSSeek(rig.vfs, file, 2, 0), 0u);
    EXPECT_EQ(VFSWrite(rig.vfs, "ab", 1, 2, file), 2);
    EXPECT_EQ(intProperty(file, VFS_INT_CHANGED), 1u);
    EXPECT_EQ(std::string(block.begin(), block.end()), "01ab456789");
    close(file);
}

TEST_F(VirtualFileSystem, AnEmptyMemoryItemOpens)
{
    // A null address is refused for memory items, so an empty one still needs a real byte to point
    // at.
    uint8_t none = 0;
    uint32_t size = 0;
    FichComp* file = VFSOpen(rig.vfs, "MEM", &none, &size);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(VFSFilelength(rig.vfs, file), 0);
    char buffer[4];
    // Reading at the end of an empty item answers 0, not the -1 of a failed call.
    EXPECT_EQ(VFSRead(rig.vfs, buffer, 1, sizeof buffer, file), 0);
    uint8_t digest[16];
    ASSERT_EQ(VFSGetInfoString(rig.vfs, file, VFS_STR_MD5_REPORTED, digest, sizeof digest), 0u);
    EXPECT_EQ(hex(digest, sizeof digest), "d41d8cd98f00b204e9800998ecf8427e");
    close(file);
}

TEST_F(VirtualFileSystem, ACopyToANewFileIsIdenticalAndPrivate)
{
    // 200000 bytes make three full 64 KiB chunks and a last one of 3392.
    const Bytes content = patterned(200000);
    FichComp* source = open(rig.file("source.bin", content));
    const std::string target = rig.folder.path + "/copy.bin";
    FichComp* copy = open(target, "wb");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(VFSCopy(rig.vfs, copy, source), 0u);
    EXPECT_EQ(intProperty(copy, VFS_INT_CHANGED), 1u);
    EXPECT_EQ(VFSCopy(rig.vfs, copy, nullptr), 1u);
    close(copy);
    close(source);
    EXPECT_EQ(fileBytes(target), content);
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask drops the file type bits; what remains must let only the owner read and write.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// Sizes around the read chunk: a read that starts at the end is refused by the file plug-in.
TEST_F(VirtualFileSystem, DigestAndCopyCoverEverySize)
{
    // Nothing, one byte, one short of a chunk, exactly one chunk, exactly two, and two plus one
    // byte. With 0 the copy loop never runs, and with 131072 it must stop after two rounds without
    // a third read.
    for (const size_t size : {size_t {0}, size_t {1}, size_t {65535}, size_t {65536}, size_t {131072}, size_t {131073}}) {
        const Bytes content = patterned(size);
        const std::string path = rig.file("sized.bin", content);
        const ChildResult summed = runChild({"/usr/bin/md5sum", path});
        FichComp* source = open(path);
        const std::string target = rig.folder.path + "/sized.copy";
        FichComp* copy = open(target, "wb");
        ASSERT_NE(source, nullptr);
        ASSERT_NE(copy, nullptr);
        uint8_t digest[16] = {};
        ASSERT_EQ(VFSGetInfoString(rig.vfs, source, VFS_STR_MD5_REPORTED, digest, sizeof digest), 0u) << size;
        EXPECT_EQ(hex(digest, sizeof digest), summed.out.substr(0, 32)) << size;
        // Works only because the digest put the source position back to 0; left at the end, the
        // copy would have nothing to take.
        EXPECT_EQ(VFSCopy(rig.vfs, copy, source), 0u) << size;
        close(copy);
        close(source);
        EXPECT_EQ(fileBytes(target), content) << size;
    }
}

TEST_F(VirtualFileSystem, ACopyStartsAtTheSourcePosition)
{
    FichComp* source = open(rig.file("source.txt", textOf("skip-keep")));
    const std::string target = rig.folder.path + "/tail.txt";
    FichComp* copy = open(target, "wb");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(copy, nullptr);
    // Skips "skip-", leaving 9 - 5 = 4 bytes to copy.
    ASSERT_EQ(VFSSeek(rig.vfs, source, 5, 0), 0u);
    ASSERT_EQ(VFSCopy(rig.vfs, copy, source), 0u);
    close(copy);
    close(source);
    EXPECT_EQ(fileBytes(target), textOf("keep"));
}

TEST_F(VirtualFileSystem, WhatCannotBeOpenedGivesNoFile)
{
    const std::string present = rig.file("present.bin", textOf("x"));
    const std::string missing = rig.folder.path + "/missing.bin";
    uint32_t size = 1;
    // Name and mode are untyped because their meaning depends on the kind: path and mode string
    // for "DIS", block and size pointer for "MEM".
    struct Case {
        const char* kind;
        const void* name;
        const void* mode;
    } const cases[] = {
        {"DIS", missing.c_str(), "rb"},
        {"DIS", missing.c_str(), "r+b"},
        {"XYZ", present.c_str(), "rb"},
        {nullptr, present.c_str(), "rb"},
        {"DIS", present.c_str(), "a"},
        {"DIS", present.c_str(), nullptr},
        {"DIS", "", "rb"},
        {"MEM", "x", nullptr},
        {"MEM", nullptr, &size},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VFSOpen(rig.vfs, c.kind, c.name, c.mode), nullptr) << (c.kind ? c.kind : "(null)");
        EXPECT_NE(VFSGetLastError(rig.vfs), ZET_OK);
    }
    // Creating an instance from null succeeds, but it opens nothing. The file used exists and
    // opens elsewhere with this mode, so the refusal comes from the instance.
    VFS_CLID* unconfigured = VFSInitializeVirtualFileSystem(nullptr);
    ASSERT_NE(unconfigured, nullptr);
    EXPECT_EQ(VFSOpen(unconfigured, "DIS", present.c_str(), "rb"), nullptr);
    // Slot 3 is refused even though the pointer is a working coordinator.
    EXPECT_NE(VFSSetConfigPtr(unconfigured, 3, rig.coordinator), 0u);
    VFSFreeVirtualFileSystem(unconfigured);
}

} // namespace
