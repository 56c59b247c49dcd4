// Compound-document streams through the test module's plug-in 0x10000010, over documents the
// test writes in that module's tiny layout.
#include "KitHarness.h"
#include "ZetsysTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace zetsys_test;

namespace {

// Both values go into a document's kind field unchanged and come back in OLE2_ENTRY_INFO::kind, so
// the listings can be compared with them directly.
constexpr uint32_t kStorage = 1;
constexpr uint32_t kStream = 2;

// One record of a written document. Since parent counts from 1 in list order, moving an entry
// within a list changes what the parents of the others refer to.
struct Entry {
    std::string name;
    uint32_t kind;
    uint32_t parent; // 0 the root, else the 1-based index of a storage
    std::string bytes;
};

// Appends the four bytes in the machine's own order, without padding, so fields that follow a name
// may lie at any offset.
void put(std::string& out, uint32_t value)
{
    out.append(reinterpret_cast<const char*>(&value), 4);
}

// Builds the signature, the entry count, then per entry the name length, name, kind, parent, byte
// length and bytes. "Book" with ten bytes takes 4 + 4 + 4 + 4 + 4 + 10 = 30 bytes.
std::string document(const std::vector<Entry>& entries)
{
    std::string out(reinterpret_cast<const char*>(ole2sig), sizeof ole2sig);
    put(out, static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        put(out, static_cast<uint32_t>(e.name.size()));
        out += e.name;
        put(out, e.kind);
        put(out, e.parent);
        put(out, static_cast<uint32_t>(e.bytes.size()));
        out += e.bytes;
    }
    return out;
}

// Must stay above kEntries, which copies it during the same start-up initialisation, done in order
// of definition. Its 40 characters exceed the 31 a listing gives back.
const std::string kLongName(40, 'L');

// Root: "Book" (stream), "Macros" (storage: "VBA" (storage: "Module1" stream)), a long name.
const std::vector<Entry> kEntries = {
    {"Book", kStream, 0, "0123456789"},
    {"Macros", kStorage, 0, ""},
    {"VBA", kStorage, 2, ""},
    {"Module1", kStream, 3, "Sub A()"},
    {kLongName, kStream, 0, "x"},
};

// Holds the name in a string of its own, because the walk overwrites one info structure on every
// step.
struct Listed {
    std::string name;
    uint32_t kind;
    uint32_t size;
    bool operator==(const Listed& o) const { return name == o.name && kind == o.kind && size == o.size; }
};

// Stops at the first result other than 0, so an error would look like the end of the list.
// Afterwards the context stands past the last entry, and a caller that wants to enter or open
// something has to find it again.
std::vector<Listed> listAll(OLE2_CONTEXT* context)
{
    std::vector<Listed> listed;
    OLE2_ENTRY_INFO info {};
    for (uint32_t r = OLE2_FindFirstStream(context, &info); r == 0; r = OLE2_FindNextStream(context, &info))
        listed.push_back({info.name, info.kind, info.size});
    return listed;
}

// Lists the storage's entries until the named one is current.
bool findEntry(OLE2_CONTEXT* context, const std::string& name)
{
    // Returning in the middle of the walk is what leaves the match current for OLE2_EntraDir or
    // OLE2_OpenStream.
    OLE2_ENTRY_INFO info {};
    for (uint32_t r = OLE2_FindFirstStream(context, &info); r == 0; r = OLE2_FindNextStream(context, &info)) {
        if (name == info.name)
            return true;
    }
    return false;
}

// The member order matters: kit has to be built before objectsAtStart counts its live objects.
// Tests that close all they opened expect that count again at the end.
struct CompoundDocuments : ::testing::Test {
    TempDir dir;
    KitClient kit {
        std::vector<std::string> {kKitDir + "HXACCESS.DLL", kKitDir + "HXSCAN.DLL", kTestModuleDir + "HXTPACC.DLL"}};
    uint32_t objectsAtStart = kit.liveObjects();

    // The caller owns the returned file and must close it after the context and streams that read
    // from it.
    VFILE* open(const std::string& name, const std::string& bytes)
    {
        return VOpen(dir.write(name, bytes).c_str(), "rb");
    }
};

TEST_F(CompoundDocuments, TheSignatureDecidesWhatOpens)
{
    EXPECT_EQ(OLE2_file(ole2sig), 1u);
    // Differs from the compound-document signature only in the last byte, E0 instead of E1, so a
    // check of fewer than eight bytes would accept it.
    const uint8_t other[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE0};
    EXPECT_EQ(OLE2_file(other), 0u);
    EXPECT_EQ(OLE2_OpenOLE(nullptr), nullptr);
    // One input has a foreign header, the other only the first five bytes of the right one. A
    // refused file still belongs to the caller, which is why closing it must succeed.
    for (const std::string& bytes : {std::string("PK\3\4 not a compound document"),
             std::string(reinterpret_cast<const char*>(ole2sig), 5)}) {
        VFILE* file = open("f", bytes);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(OLE2_OpenOLE(file), nullptr) << bytes.size();
        EXPECT_EQ(VClose(file), 0u);
    }
}

TEST_F(CompoundDocuments, TheRootListsNameKindAndSizeWithLongNamesCut)
{
    VFILE* file = open("doc", document(kEntries));
    ASSERT_NE(file, nullptr);
    OLE2_CONTEXT* context = OLE2_OpenOLE(file);
    ASSERT_NE(context, nullptr);
    // Only entries with parent 0 appear: "VBA" and "Module1" lie deeper. A storage reports size 0.
    EXPECT_EQ(listAll(context),
        (std::vector<Listed> {{"Book", kStream, 10}, {"Macros", kStorage, 0}, {kLongName.substr(0, 31), kStream, 1}}));
    // After the last entry the listing is over, and stays over.
    OLE2_ENTRY_INFO info {};
    // The old text shows that the call empties the name at the end of the list instead of leaving
    // it alone.
    std::strcpy(info.name, "stale");
    EXPECT_EQ(OLE2_FindNextStream(context, &info), 1u);
    EXPECT_STREQ(info.name, "");
    EXPECT_EQ(OLE2_FindNextStream(context, &info), 1u);
    OLE2_Close(context);
    EXPECT_EQ(VClose(file), 0u);
    EXPECT_EQ(kit.liveObjects(), objectsAtStart);
}

TEST_F(CompoundDocuments, StoragesAreEnteredAndLeftAndClosingLeavesEveryOne)
{
    VFILE* file = open("doc", document(kEntries));
    ASSERT_NE(file, nullptr);
    OLE2_CONTEXT* context = OLE2_OpenOLE(file);
    ASSERT_NE(context, nullptr);
    // At the root there is nothing to leave.
    EXPECT_EQ(OLE2_SalDir(context), 0);
    EXPECT_EQ(context->stack, nullptr);
    EXPECT_EQ(OLE2_EntraDir(context), -1) << "no current entry";

    ASSERT_TRUE(findEntry(context, "Macros"));
    ASSERT_EQ(OLE2_EntraDir(context), 0);
    // "VBA" has parent 2, the position of "Macros" in kEntries. "Module1" has parent 3 and must
    // not show up one level too early.
    EXPECT_EQ(listAll(context), (std::vector<Listed> {{"VBA", kStorage, 0}}));
    ASSERT_TRUE(findEntry(context, "VBA"));
    ASSERT_EQ(OLE2_EntraDir(context), 0);
    EXPECT_EQ(listAll(context), (std::vector<Listed> {{"Module1", kStream, 7}}));
    // Leaving one storage makes its own entry current again.
    ASSERT_TRUE(findEntry(context, "Module1"));
    EXPECT_EQ(OLE2_SalDir(context), 0);
    OLE2_ENTRY_INFO info {};
    // Nothing was searched for since leaving, so entering can only work if OLE2_SalDir restored
    // the entry.
    EXPECT_EQ(OLE2_EntraDir(context), 0) << "VBA is current again";
    EXPECT_EQ(OLE2_FindFirstStream(context, &info), 0);
    EXPECT_STREQ(info.name, "Module1");
    // Two storages deep: closing leaves both and frees everything.
    OLE2_Close(context);
    EXPECT_EQ(VClose(file), 0u);
    EXPECT_EQ(kit.liveObjects(), objectsAtStart);
}

TEST_F(CompoundDocuments, AStreamReadsItsBytesAndSeeks)
{
    VFILE* file = open("doc", document(kEntries));
    ASSERT_NE(file, nullptr);
    OLE2_CONTEXT* context = OLE2_OpenOLE(file);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(findEntry(context, "Book"));
    OLE2_STREAM* stream = OLE2_OpenStream(context);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(context->current, nullptr) << "the stream took the entry over";
    char bytes[16] = {};
    EXPECT_EQ(OLE2_ReadStream(bytes, 4, stream), 4u);
    EXPECT_EQ(std::string(bytes, 4), "0123");
    // Origin 2 counts from the end: 10 - 3 gives position 7, so a request for 16 bytes yields only
    // "789". The seek returns 0 for success, not the new position.
    EXPECT_EQ(OLE2_SeekStream(stream, -3, 2), 0u);
    EXPECT_EQ(OLE2_ReadStream(bytes, sizeof bytes, stream), 3u);
    EXPECT_EQ(std::string(bytes, 3), "789");
    EXPECT_EQ(OLE2_SeekStream(stream, 2, 0), 0u);
    EXPECT_EQ(OLE2_ReadStream(bytes, 2, stream), 2u);
    EXPECT_EQ(std::string(bytes, 2), "23");
    // The listing goes on while the stream is open, and the stream outlives it.
    OLE2_ENTRY_INFO info {};
    EXPECT_EQ(OLE2_FindNextStream(context, &info), 0u);
    EXPECT_STREQ(info.name, "Macros");
    OLE2_Close(context);
    // The last read ended at position 4, so one byte is there to read although the context is
    // already closed. The file must stay open until the stream is closed too.
    EXPECT_EQ(OLE2_ReadStream(bytes, 1, stream), 1u);
    OLE2_CloseStream(stream);
    OLE2_CloseStream(nullptr);
    EXPECT_EQ(VClose(file), 0u);
    EXPECT_EQ(kit.liveObjects(), objectsAtStart);
}

TEST_F(CompoundDocuments, AStreamByIdentifierClosesLikeAVirtualFileAndTheUnsupportedCallsFail)
{
    VFILE* file = open("doc", document(kEntries));
    ASSERT_NE(file, nullptr);
    // A stream identifier call takes the access instance and the file as two 32-bit words, so both
    // addresses have to fit into 32 bits.
    const uint32_t words[2] = {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(file->accessInstance)),
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(file))};
    // Identifiers follow the 1-based order of kEntries: 4 is "Module1" inside two storages,
    // reached without entering either, and 99 lies beyond the five entries.
    VFILE* module = OLE2_OpenStreamID(words, 4);
    ASSERT_NE(module, nullptr);
    char bytes[8] = {};
    EXPECT_EQ(VRead(bytes, 1, sizeof bytes, module), 7u);
    EXPECT_EQ(std::string(bytes, 7), "Sub A()");
    EXPECT_EQ(VClose(module), 0u);
    EXPECT_EQ(OLE2_OpenStreamID(words, 99), nullptr);
    EXPECT_EQ(OLE2_DeleteStream(), 1u);
    EXPECT_EQ(OLE2_DeleteStreamID(), 1u);
    OLE2_CONTEXT* context = OLE2_OpenOLE(file);
    ASSERT_NE(context, nullptr);
    // By the same count 2 is "Macros", a real storage, and the call still answers -1.
    EXPECT_EQ(OLE2_EntraDirID(context, 2), -1);
    OLE2_Close(context);
    EXPECT_EQ(VClose(file), 0u);
    EXPECT_EQ(kit.liveObjects(), objectsAtStart);
}

} // namespace
