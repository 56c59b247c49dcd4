/*
 * Exercises the ACCESS_ functions through a KitClient, using one plug-in for files and one for
 * memory buffers. An element is found where the plug-in needs it, opened, then read, written,
 * sought or resized, and the tests check both the bytes and the numbered values attached to it.
 * Reads and writes share one position per element, so the order of seeks and transfers matters.
 * Each test makes its own KitClient, and so depends on no other test.
 */
#include "KitHarness.h"
#include "ZetsysTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace zetsys_test;

namespace {

// These ids choose the plug-in at find and open, and are expected back from the elements as value
// 0x01010011.
constexpr uint32_t kFiles = 0x10000001;
constexpr uint32_t kMemory = 0x1000000A;


} // namespace

TEST(AccessLayer, FileElementsAreLabelledWithTheirPlugin)
{
    TempDir dir;
    const std::string file = dir.write("twelve.bin", "0123456789AB");
    KitClient kit;
    FindParameters find;
    find.path = file.c_str();
    OpenParameters open;
    OpenedElement opened(kit.access, kFiles, &find, &open);
    ASSERT_EQ(opened.result, ZET_OK);
    ASSERT_NE(opened.element, nullptr);
    // The found element and the one opened from it must carry the same labels, so both go through
    // the same checks.
    for (ZETFWDAT_OBJECT* e : {opened.found, opened.element}) {
        EXPECT_NE(e->accessTable, nullptr);
        EXPECT_EQ(e->accessInstance, kit.access);
        EXPECT_EQ(valueU32(e, 0x01010011), kFiles);
        EXPECT_EQ(e->accessPluginId, kFiles);
        EXPECT_EQ(e->dataManagerId, kit.generation().dataManagerId());
    }
    EXPECT_EQ(opened.element->accessTable, opened.found->accessTable);
    EXPECT_EQ(valueU32(opened.element, 0xFFFF0003), 3000u);
    // The opened element refers back to the found one, held as a 32-bit word.
    EXPECT_EQ(valueU32(opened.element, 0xFFFF0001), KitClient::word(opened.found));
    // The value is the address of the name in a 32-bit word, so it is widened through uintptr_t
    // before the cast. The name comes without its folder.
    EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uintptr_t>(valueU32(opened.found, 0x02010042))),
        "twelve.bin");
    uint64_t size = 0;
    // Tells GetValue how many bytes size can take; the length is a 64-bit value.
    uint32_t room = 8;
    ASSERT_EQ(ZETFWDAT_GetValue(opened.element, 0x02010043, &size, &room), ZET_OK);
    EXPECT_EQ(size, 12u);

    // A read past the end gives what is there.
    char buffer[16] = {};
    uint64_t done = 0;
    // From offset 5 of 12 bytes, 7 are left, so a request for 10 still succeeds and reports 7. The
    // position then stands at 5 + 7 = 12.
    ASSERT_EQ(ACCESS_Seek(kit.access, opened.element, 5, 0), ZET_OK);
    ASSERT_EQ(ACCESS_Read(kit.access, buffer, 1, 10, opened.element, &done), ZET_OK);
    EXPECT_EQ(done, 7u);
    EXPECT_EQ(std::string(buffer, 7), "56789AB");
    uint64_t position = 0;
    EXPECT_EQ(ACCESS_Tell(kit.access, opened.element, &position), ZET_OK);
    EXPECT_EQ(position, 12u);
    // The file plug-in offers no Flush: flushing what cannot be flushed succeeds.
    EXPECT_EQ(ACCESS_Flush(kit.access, opened.element), ZET_OK);
    // ReadPtr falls back to Read into the caller's buffer.
    void* at = buffer;
    // The earlier read left the position at the end, so without this seek there would be nothing
    // to read.
    ASSERT_EQ(ACCESS_Seek(kit.access, opened.element, 0, 0), ZET_OK);
    EXPECT_EQ(ACCESS_ReadPtr(kit.access, &at, 1, 3, opened.element, &done), ZET_OK);
    EXPECT_EQ(at, static_cast<void*>(buffer));
    EXPECT_EQ(std::string(buffer, 3), "012");
}

TEST(AccessLayer, WriteDropsTheContentValuesAndKeepsThePersistentOnes)
{
    TempDir dir;
    const std::string file = dir.path + "/new.bin";
    KitClient kit;
    FindParameters find;
    find.path = file.c_str(); // not there yet: found all the same, for a create
    OpenParameters open;
    open.mode = 7;
    OpenedElement opened(kit.access, kFiles, &find, &open);
    ASSERT_EQ(opened.result, ZET_OK);
    // Attached by hand as a value that depends on the content. The write below makes it stale, so
    // it must disappear, while the plug-in id must stay.
    ASSERT_EQ(ZETFWDAT_SetValue(opened.element, 0x02030060, "checksum", 8, nullptr, 0), ZET_OK);
    uint64_t done = 0;
    ASSERT_EQ(ACCESS_Write(kit.access, "hello", 1, 5, opened.element, &done), ZET_OK);
    EXPECT_EQ(done, 5u);
    // Only the lookup's result code matters here, so the value returned is dropped.
    ZETRESULT r = ZET_OK;
    valueU32(opened.element, 0x02030060, &r);
    EXPECT_EQ(r, ZET_E_NOT_FOUND);
    EXPECT_EQ(valueU32(opened.element, 0x01010011), kFiles);
    uint64_t length = 0;
    EXPECT_EQ(ACCESS_Filelength(kit.access, opened.element, &length), ZET_OK);
    EXPECT_EQ(length, 5u);
    // Read back outside the access layer while the element is still open, so the bytes must reach
    // the file without waiting for a close.
    std::ifstream written(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "hello");
}

TEST(AccessLayer, AnElementFromAParentWithoutPluginIsClosed)
{
    TempDir dir;
    const std::string file = dir.write("a.txt", "abc");
    KitClient kit;
    FindParameters find;
    find.path = file.c_str();
    ACCESS_FIND_RECORD* record = nullptr;
    ZETFWDAT_OBJECT* found = nullptr;
    ASSERT_EQ(ACCESS_FindFirst(kit.access, kFiles, nullptr, &find, &record, &found), ZET_OK);
    // Counted after the find, so the found element is included and any object left over from the
    // failed open would show as a difference.
    const uint32_t before = kit.liveObjects();
    // Takes the plug-in away from the parent, which is what must make the open fail.
    found->accessPluginId = 0;
    OpenParameters open;
    // A non-null start value, so that the null check below proves Open cleared the pointer itself.
    ZETFWDAT_OBJECT* element = reinterpret_cast<ZETFWDAT_OBJECT*>(1);
    EXPECT_EQ(ACCESS_Open(kit.access, kFiles, found, &open, &element), ZET_E_INVALID_STATE);
    EXPECT_EQ(element, nullptr);
    EXPECT_EQ(kit.liveObjects(), before);
    // Put back so that the element is released in the state in which FindFirst returned it.
    found->accessPluginId = kFiles;
    EXPECT_EQ(ACCESS_ReleaseAccessElement(kit.access, found), ZET_OK);
    EXPECT_EQ(ACCESS_FindClose(kit.access, record), ZET_OK);
}

TEST(AccessLayer, FolderListingsThroughTheParentsOpenedElement)
{
    TempDir dir;
    dir.write("one", "1");
    dir.write("two", "22");
    KitClient kit;
    FindParameters find;
    find.path = dir.path.c_str();
    OpenParameters open;
    open.mode = 3;
    OpenedElement folder(kit.access, kFiles, &find, &open);
    ASSERT_EQ(folder.result, ZET_OK);
    // A folder gives 3001 here, where the plain file in the first test gives 3000.
    EXPECT_EQ(valueU32(folder.element, 0xFFFF0003), 3001u);
    const uint32_t listing[7] = {1, 28, 0, 1, 0, 0, 0};
    ACCESS_FIND_RECORD* record = nullptr;
    ZETFWDAT_OBJECT* entry = nullptr;
    std::set<std::string> names;
    // The opened folder is passed as the parent, so the listing comes from it and not from a path.
    // The const_cast is there only because the parameter is not const.
    ZETRESULT r = ACCESS_FindFirst(kit.access, kFiles, folder.element, const_cast<uint32_t*>(listing), &record, &entry);
    // Each entry is released before the next is fetched, and the record stays open until the loop
    // is over.
    while (r == ZET_OK && entry != nullptr) {
        names.insert(reinterpret_cast<const char*>(static_cast<uintptr_t>(valueU32(entry, 0x02010042))));
        EXPECT_EQ(valueU32(entry, 0x01010011), kFiles);
        EXPECT_EQ(ACCESS_ReleaseAccessElement(kit.access, entry), ZET_OK);
        r = ACCESS_FindNext(kit.access, record, &entry);
    }
    // Tells a listing that ran to its end from one that stopped on an error.
    EXPECT_EQ(r, ZET_W_NO_MORE_ITEMS);
    EXPECT_EQ(ACCESS_FindClose(kit.access, record), ZET_OK);
    // Names are compared as a set because a folder promises no order.
    EXPECT_EQ(names, (std::set<std::string> {"one", "two"}));
}

TEST(AccessLayer, MemoryElementsStayInsideTheirBuffer)
{
    KitClient kit;
    char bytes[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    BufferRecord buffer;
    buffer.address = bytes;
    buffer.length = sizeof bytes;
    OpenParameters open;
    open.mode = 3;
    open.record = &buffer;
    // No find parameters are given: a memory element is described by the buffer record alone.
    OpenedElement opened(kit.access, kMemory, nullptr, &open);
    ASSERT_EQ(opened.result, ZET_OK);
    EXPECT_EQ(valueU32(opened.element, 0x01010011), kMemory);
    uint64_t done = 0;
    // At offset 6 of 8 there is room for two bytes, so "XYZ" is cut to "XY". The call still
    // succeeds, and done tells how much was written.
    ASSERT_EQ(ACCESS_Seek(kit.access, opened.element, 6, 0), ZET_OK);
    ASSERT_EQ(ACCESS_Write(kit.access, "XYZ", 1, 3, opened.element, &done), ZET_OK);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(std::string(bytes, 8), "abcdefXY");

    // A new buffer of size 0 is accepted and holds nothing until it is written.
    BufferRecord empty;
    OpenParameters create;
    create.mode = 6;
    create.record = &empty;
    OpenedElement nothing(kit.access, kMemory, nullptr, &create);
    ASSERT_EQ(nothing.result, ZET_OK);
    // Starts at 1 so that the 0 expected below must have come from the call.
    uint64_t length = 1;
    EXPECT_EQ(ACCESS_Filelength(kit.access, nothing.element, &length), ZET_OK);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(ACCESS_Write(kit.access, "X", 1, 1, nothing.element, &done), ZET_OK);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(ACCESS_Filelength(kit.access, nothing.element, &length), ZET_OK);
    EXPECT_EQ(length, 1u);
}

namespace {

// Reads the whole element from the start and leaves the position at its end, so callers seek again
// before they write. Failures come back as marker texts, which then show up in the failed
// comparison. An empty element gives an empty string without a read.
std::string contents(SYS_CLID* access, ZETFWDAT_OBJECT* element)
{
    uint64_t length = 0;
    if (ACCESS_Filelength(access, element, &length) != ZET_OK || ACCESS_Seek(access, element, 0, 0) != ZET_OK)
        return "<no length>";
    std::string bytes(length, '?');
    uint64_t done = 0;
    if (length != 0 && (ACCESS_Read(access, bytes.data(), 1, length, element, &done) != ZET_OK || done != length))
        return "<short read>";
    return bytes;
}

} // namespace

// A buffer of the element's own behaves like a file: a write past the end makes it longer, size
// changes go both ways, and whatever a growth adds reads as zeros, even where a shrink left old
// bytes behind.
TEST(AccessLayer, OwnMemoryElementsChangeSizeLikeFiles)
{
    using namespace std::string_literals;
    KitClient kit;
    BufferRecord record;
    record.length = 4;
    OpenParameters open;
    open.mode = 7;
    open.record = &record;
    OpenedElement opened(kit.access, kMemory, nullptr, &open);
    ASSERT_EQ(opened.result, ZET_OK);
    ZETFWDAT_OBJECT* element = opened.element;
    uint64_t done = 0;

    // Six bytes written at offset 2 stretch the element from 4 to 8 bytes, and the two bytes
    // before them read as zeros.
    ASSERT_EQ(ACCESS_Seek(kit.access, element, 2, 0), ZET_OK);
    ASSERT_EQ(ACCESS_Write(kit.access, "abcdef", 1, 6, element, &done), ZET_OK);
    EXPECT_EQ(done, 6u);
    // The s suffix keeps the embedded zeros; a plain literal would end at the first one.
    EXPECT_EQ(contents(kit.access, element), "\0\0abcdef"s);

    ASSERT_EQ(ACCESS_Chsize(kit.access, element, 3), ZET_OK);
    EXPECT_EQ(contents(kit.access, element), "\0\0a"s);
    // The shrink to 3 cut off "bcdef". Growing to 5 must show zeros where b and c stood.
    ASSERT_EQ(ACCESS_Chsize(kit.access, element, 5), ZET_OK);
    EXPECT_EQ(contents(kit.access, element), "\0\0a\0\0"s);

    // Far past the end, and well beyond the room doubled once.
    const std::string large(5000, 'x');
    // The length is 5, so starting at 7 leaves a gap of two zero bytes, and the result is 7 + 5000
    // = 5007 bytes long.
    ASSERT_EQ(ACCESS_Seek(kit.access, element, 7, 0), ZET_OK);
    ASSERT_EQ(ACCESS_Write(kit.access, large.data(), 1, large.size(), element, &done), ZET_OK);
    EXPECT_EQ(done, large.size());
    EXPECT_EQ(contents(kit.access, element), "\0\0a\0\0\0\0"s + large);
    ASSERT_EQ(ACCESS_Chsize(kit.access, element, 0), ZET_OK);
    EXPECT_EQ(contents(kit.access, element), "");

    // A length past the limit is refused and changes nothing.
    EXPECT_NE(ACCESS_Chsize(kit.access, element, 0x80000000ull), ZET_OK);
    EXPECT_EQ(contents(kit.access, element), "");
}

// A caller's buffer and a read-only element keep their size.
TEST(AccessLayer, MemoryElementsThatMayNotChangeSizeRefuseIt)
{
    KitClient kit;
    char bytes[4] = {'a', 'b', 'c', 'd'};
    BufferRecord callers;
    callers.address = bytes;
    callers.length = sizeof bytes;
    OpenParameters writable;
    writable.mode = 3;
    writable.record = &callers;
    OpenedElement borrowed(kit.access, kMemory, nullptr, &writable);
    ASSERT_EQ(borrowed.result, ZET_OK);
    // Both directions are refused, since the memory belongs to the caller, even though a shrink to
    // 2 would fit.
    EXPECT_NE(ACCESS_Chsize(kit.access, borrowed.element, 2), ZET_OK);
    EXPECT_NE(ACCESS_Chsize(kit.access, borrowed.element, 8), ZET_OK);
    EXPECT_EQ(contents(kit.access, borrowed.element), "abcd");

    BufferRecord own;
    own.length = 4;
    OpenParameters readOnly;
    readOnly.mode = 1;
    readOnly.record = &own;
    OpenedElement fixed(kit.access, kMemory, nullptr, &readOnly);
    ASSERT_EQ(fixed.result, ZET_OK);
    EXPECT_NE(ACCESS_Chsize(kit.access, fixed.element, 8), ZET_OK);
    // Three bytes would fit into the four there are, so the refusal comes from the open mode and
    // not from lack of room.
    uint64_t done = 0;
    EXPECT_NE(ACCESS_Write(kit.access, "xyz", 1, 3, fixed.element, &done), ZET_OK);
    EXPECT_EQ(contents(kit.access, fixed.element), std::string(4, '\0'));
}

TEST(AccessLayer, SignatureSetsAreDeclinedAndLeaveNoMapping)
{
    TempDir dir;
    // The explicit length of 12 is needed because the text contains zeros; it matches the size
    // given in the entry below.
    const std::string file = dir.write("set.sig", std::string("HXSG\x01\0\0\0\0\0\0\0", 12));
    KitClient kit;
    const SIGFILE_ENTRY entries[] = {{1, file.c_str(), 12}};
    SIGFILE_SET set {0, 1, entries};
    EXPECT_EQ(ACCESS_Update(kit.access, 0x10000030, &set, 4, 0), ZET_W_NOT_HANDLED);
    // Checked while the kit is still alive, so a mapping of the file has to be gone by the time
    // Update returns, not just at teardown.
    EXPECT_EQ(mappingsOf(file), 0);
}
