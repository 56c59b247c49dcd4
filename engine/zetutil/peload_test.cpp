// The PE loader over real PE32 modules built with mingw (see testmodules/).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PeFormat.h"
#include "ResultCodes.h"
#include "zetutil.h"

extern "C" {
// These live in the native hxpetest library, which the PE test modules import as hxpetest.dll. The
// test program links the same library, so it reads the very counters that the modules' entry
// points change.
int hxpe_attaches(void);
int hxpe_detaches(void);
void hxpe_reset(void);
}

namespace {

using Bytes = std::vector<unsigned char>;
using namespace zetutil::pe;

// Uses EXPECT and not ASSERT, because a fatal assertion can only return from a void function. A
// missing file therefore yields an empty vector and the test goes on.
Bytes readModule(const std::string& name)
{
    std::ifstream in(std::string(HX_PE_MODULE_DIR) + "/" + name, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// The result points into the vector, so it is good only until the bytes are resized or destroyed.
// The tests use it to patch headers in place.
NtHeaders32* ntOf(Bytes& bytes)
{
    uint32_t offset;
    // Copied with memcpy because the buffer is plain bytes and promises no alignment for a direct
    // 32-bit read.
    std::memcpy(&offset, bytes.data() + kDosNtOffset, sizeof offset);
    return reinterpret_cast<NtHeaders32*>(bytes.data() + offset);
}

// Only borrows the bytes, so the vector has to outlive the call that uses the result.
PELOAD_IMAGE imageOf(const Bytes& bytes)
{
    return PELOAD_IMAGE {bytes.data(), static_cast<uint32_t>(bytes.size())};
}

struct Described {
    bool found = false;
    PELOAD_MODULE_DESCRIPTION d {};
};

// Gives each test a fresh context and leaves nothing mapped for the next one. The attach and
// detach counters belong to the process and not to the context, which is why they are reset
// separately.
class PeloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes first, so that counts left by an earlier test can't reach this one.
        hxpe_reset();
        ASSERT_EQ(PeloadInitialize(&context_), ZET_OK);
    }

    void TearDown() override
    {
        // Unload whatever a test left, so every mapping is released.
        for (int guard = 0; guard < 100; ++guard) {
            // Listed afresh on every pass, since freeing one module may also unload those it
            // imported and make handles from an older list stale. A pass drops one reference, so a
            // module with two references takes two passes. The limit of 100 stops the loop if a
            // free has no effect.
            std::vector<PELOAD_MODULE_DESCRIPTION> all = modules(0xFFFFFFFFu);
            if (all.empty())
                break;
            PeloadFreeLibrary(context_, reinterpret_cast<void*>(all.front().handle));
        }
        EXPECT_EQ(PeloadFinalize(context_), ZET_OK);
    }

    // Tests often pass a temporary vector here. It is destroyed once the load statement ends, so a
    // module that is used later must not depend on those bytes.
    ZETRESULT load(const Bytes& bytes, void** handle, uint32_t flags = 0, const char* name = nullptr)
    {
        const PELOAD_IMAGE image = imageOf(bytes);
        return PeloadLoadLibraryEx(context_, name, &image, flags, handle);
    }

    // Walks the whole enumeration for a key and returns copies, so callers may free modules while
    // they look through the result.
    std::vector<PELOAD_MODULE_DESCRIPTION> modules(uint32_t key)
    {
        std::vector<PELOAD_MODULE_DESCRIPTION> out;
        PELOAD_MODULE_DESCRIPTION d {};
        // The loader checks this field before it fills in the rest.
        d.size = PELOAD_MODULE_DESCRIPTION_SIZE;
        PELOAD_ENUM* e = nullptr;
        // No match and a refused key both end here as an empty list. There is nothing to close,
        // because no enumeration was opened.
        if (PeloadFindFirstModule(context_, key, &e, &d) != ZET_OK)
            return out;
        out.push_back(d);
        ZETRESULT r;
        while ((r = PeloadFindNextModule(e, &d)) == ZET_OK)
            out.push_back(d);
        // Separates a normal end of the list from a walk that was cut short by an error.
        EXPECT_EQ(r, ZET_W_NO_MORE_ITEMS);
        EXPECT_EQ(PeloadFindCloseModule(e), ZET_OK);
        return out;
    }

    // Compares names with their exact case: PE modules appear under the spelling of their export
    // directory, such as "HXBASIC.DLL", and native ones under the requested name. When nothing
    // matches, found stays false and the zeroed description makes later count checks fail.
    Described module(const std::string& name)
    {
        Described result;
        for (const auto& d : modules(0xFFFFFFFFu))
            if (name == d.name) {
                result.found = true;
                result.d = d;
            }
        return result;
    }

    PELOAD_CONTEXT* context_ = nullptr;
};

TEST_F(PeloadTest, LoadsRelocatesResolvesImportsAndCalls)
{
    const Bytes basic = readModule("hxbasic.dll");
    void* handle = nullptr;
    ASSERT_EQ(load(basic, &handle), ZET_OK);

    const Described d = module("HXBASIC.DLL");
    ASSERT_TRUE(d.found);
    // 0x380 is 0x080 + 0x100 + 0x200. Masking first lets the test ignore other bits.
    EXPECT_EQ(d.d.flags & 0x380u, 0x380u) << std::hex << d.d.flags; // relocated, imports, exports
    EXPECT_EQ(d.d.flags & 0x00Du, 0x00Du) << std::hex << d.d.flags; // types known, image, entry called
    EXPECT_EQ(d.d.references, 1u);
    EXPECT_EQ(d.d.handle, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle)));
    // A base other than the preferred one shows that relocation really took place, which the check
    // of the ordinal export further down depends on.
    EXPECT_NE(d.d.base, ntOf(const_cast<Bytes&>(basic))->Optional.ImageBase);
    EXPECT_EQ(d.d.types, 0x08000000u);

    const Described native = module("hxpetest.dll");
    ASSERT_TRUE(native.found);
    EXPECT_EQ(native.d.flags & PELOAD_MODULE_LOADED_BY_SYSTEM, PELOAD_MODULE_LOADED_BY_SYSTEM);
    // The single reference belongs to the import of hxbasic.dll, as the test never loaded this
    // library itself.
    EXPECT_EQ(native.d.references, 1u);

    void* address = nullptr;
    ASSERT_EQ(PeloadGetProcAddress(context_, handle, "hx_add", &address), ZET_OK);
    // The address is real machine code, so the cast must match the signature and calling
    // convention the module was built with.
    EXPECT_EQ(reinterpret_cast<int (*)(int, int)>(address)(2, 3), 5);
    ASSERT_EQ(PeloadGetProcAddress(context_, handle, "HX_ADD", &address), ZET_OK); // names without case
    // The ordinal-only export reads through an absolute pointer, which relocation fixed.
    ASSERT_EQ(PeloadGetProcAddress(context_, handle, reinterpret_cast<const char*>(3), &address), ZET_OK);
    // An ordinal is passed as a small integer in place of the name pointer. The value 42 is read
    // through a relocated address, so a missed fixup would give a wrong number or a crash.
    EXPECT_EQ(reinterpret_cast<int (*)()>(address)(), 42);
    EXPECT_EQ(PeloadGetProcAddress(context_, handle, "hx_hidden", &address), ZET_E_NOT_FOUND);
    EXPECT_EQ(PeloadGetProcAddress(context_, handle, reinterpret_cast<const char*>(9), &address), ZET_E_NOT_FOUND);
    EXPECT_EQ(hxpe_attaches(), 1);
    EXPECT_EQ(hxpe_detaches(), 0);
}

// Loads one image twice, frees it twice and checks after each step which side effects have
// happened.
TEST_F(PeloadTest, ReferencesKeepAModuleUntilTheLastFree)
{
    const Bytes basic = readModule("hxbasic.dll");
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(load(basic, &first), ZET_OK);
    ASSERT_EQ(load(basic, &second), ZET_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(module("HXBASIC.DLL").d.references, 2u);
    // The second load also adds a reference to the imported library, so the counts of a module and
    // its imports rise and fall together.
    EXPECT_EQ(module("hxpetest.dll").d.references, 2u);
    // Still 1, as the entry point runs for the first load only.
    EXPECT_EQ(hxpe_attaches(), 1);

    ASSERT_EQ(PeloadFreeLibrary(context_, first), ZET_OK);
    void* found = nullptr;
    // This lookup takes no reference. If it did, the next free would not be the last one and the
    // detach count below would stay 0.
    EXPECT_EQ(PeloadGetModuleHandle(context_, "hxbasic.dll", &found), ZET_OK);
    EXPECT_EQ(found, first);
    EXPECT_EQ(hxpe_detaches(), 0);

    ASSERT_EQ(PeloadFreeLibrary(context_, first), ZET_OK);
    EXPECT_EQ(hxpe_detaches(), 1);
    EXPECT_EQ(PeloadGetModuleHandle(context_, "hxbasic.dll", &found), ZET_E_NOT_FOUND);
    EXPECT_TRUE(modules(0xFFFFFFFFu).empty()) << "the imported native library goes with it";
    // The module is gone, so the old handle has to be recognised as unknown and not followed.
    EXPECT_EQ(PeloadFreeLibrary(context_, first), ZET_E_INVALID_HANDLE);
}

TEST_F(PeloadTest, PluginTypesFromTheKindOrTheModuleItself)
{
    void* basic = nullptr;
    void* types = nullptr;
    ASSERT_EQ(load(readModule("hxbasic.dll"), &basic), ZET_OK);
    ASSERT_EQ(load(readModule("hxtypes.dll"), &types), ZET_OK);
    EXPECT_EQ(module("HXTYPES.DLL").d.types, 0x18u);
    // Key 0x18 shares no bit with the 0x08000000 of hxbasic.dll, so only the other module is
    // selected.
    const auto selected = modules(0x18);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_STREQ(selected[0].name, "HXTYPES.DLL");
    ASSERT_EQ(modules(0x08000000u).size(), 1u);
    EXPECT_STREQ(modules(0x08000000u)[0].name, "HXBASIC.DLL");
    // 0x4 overlaps neither 0x18 nor 0x08000000.
    EXPECT_TRUE(modules(0x4).empty());
}

TEST_F(PeloadTest, EngineModuleImportsResolveAgainstTheLoadedRiravi)
{
    void* riravi = nullptr;
    void* coord = nullptr;
    // Has to be loaded before hxcoord.dll, whose engine import is bound to the RIRAVI.DLL already
    // present in the context.
    ASSERT_EQ(load(readModule("riravi.dll"), &riravi), ZET_OK);
    ASSERT_EQ(load(readModule("hxcoord.dll"), &coord), ZET_OK);
    // One reference from the load above and one from the import in hxcoord.dll.
    EXPECT_EQ(module("RIRAVI.DLL").d.references, 2u);
    void* address = nullptr;
    ASSERT_EQ(PeloadGetProcAddress(context_, coord, "hx_call_probe", &address), ZET_OK);
    EXPECT_EQ(reinterpret_cast<int (*)()>(address)(), 0x5EED1234);
    ASSERT_EQ(PeloadFreeLibrary(context_, coord), ZET_OK);
    EXPECT_EQ(module("RIRAVI.DLL").d.references, 1u);
}

TEST_F(PeloadTest, AFailedImportLeavesNothingLoaded)
{
    void* coord = nullptr;
    // Without a loaded RIRAVI.DLL the import goes to the native libRiravi.so, which does not exist.
    EXPECT_EQ(load(readModule("hxcoord.dll"), &coord), ZET_E_NOT_FOUND);
    // A load that fails while resolving imports must also undo the modules it had registered up to
    // then.
    EXPECT_TRUE(modules(0xFFFFFFFFu).empty());
}

TEST_F(PeloadTest, ADifferentImageOfTheSameNameLoadsUnderAnAlias)
{
    const Bytes abc = readModule("abc.dll");
    Bytes other = abc;
    // One changed timestamp is enough for the loader to see a different image, while the name in
    // the export directory stays ABC.DLL.
    ntOf(other)->File.TimeDateStamp += 1;
    void* first = nullptr;
    void* second = nullptr;
    void* again = nullptr;
    ASSERT_EQ(load(abc, &first), ZET_OK);
    ASSERT_EQ(load(other, &second), ZET_OK);
    EXPECT_NE(first, second);
    EXPECT_TRUE(module("ABC.DLL").found);
    // The alias puts a two-digit number in place of the dot: ABC, 01, DLL.
    EXPECT_EQ(module("ABC01DLL").d.references, 1u);
    ASSERT_EQ(load(other, &again), ZET_OK); // the alias with the same image is reused
    EXPECT_EQ(again, second);
    EXPECT_EQ(module("ABC01DLL").d.references, 2u);
}

TEST_F(PeloadTest, ANameArgumentIsNormalised)
{
    void* handle = nullptr;
    // Even for a PE image, an explicit name goes through the normaliser and replaces the one in
    // the export directory.
    ASSERT_EQ(load(readModule("abc.dll"), &handle, 0, "zetabc.dll"), ZET_OK);
    EXPECT_TRUE(module("libZetabc.so").found);
    char path[300];
    uint32_t size = sizeof path;
    ASSERT_EQ(PeloadGetModulePath(context_, handle, path, &size), ZET_OK);
    // The path joins directory and name with a backslash, although the name itself has the native
    // form.
    EXPECT_NE(std::string(path).find("\\libZetabc.so"), std::string::npos) << path;
}

TEST_F(PeloadTest, NameCopiesReportTheSizeTheyNeed)
{
    void* handle = nullptr;
    ASSERT_EQ(load(readModule("hxbasic.dll"), &handle), ZET_OK);
    char buffer[64];
    uint32_t size = 0;
    // Zero room counts as a question and not as a failure, unlike the 11 bytes tried next, which
    // are one short.
    EXPECT_EQ(PeloadGetModuleName(context_, handle, buffer, &size), ZET_OK);
    EXPECT_EQ(size, 12u); // "HXBASIC.DLL" and its NUL
    size = 11;
    EXPECT_EQ(PeloadGetModuleName(context_, handle, buffer, &size), ZET_W_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, 12u);
    size = 12;
    ASSERT_EQ(PeloadGetModuleName(context_, handle, buffer, &size), ZET_OK);
    EXPECT_STREQ(buffer, "HXBASIC.DLL");
    // After a successful copy the NUL is no longer counted, so the value drops from 12 to 11.
    EXPECT_EQ(size, 11u);
}

TEST_F(PeloadTest, DataMappingsAreCopiesWithoutProcedures)
{
    const Bytes basic = readModule("hxbasic.dll");
    void* handle = nullptr;
    ASSERT_EQ(load(basic, &handle, PELOAD_AS_DATA), ZET_OK);
    // Bit 0 marks the handle as a data mapping. Real bases are aligned, so the bit is otherwise
    // free.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(handle) & 1u, 1u);
    // Taking off the mark gives the true base. The match over the full size shows that the file is
    // kept flat, without moving sections to their virtual addresses.
    EXPECT_EQ(std::memcmp(static_cast<char*>(handle) - 1, basic.data(), basic.size()), 0);
    const Described d = module("HXBASIC.DLL");
    EXPECT_EQ(d.d.flags & PELOAD_MODULE_DATA, PELOAD_MODULE_DATA);
    void* address = nullptr;
    EXPECT_EQ(PeloadGetProcAddress(context_, handle, "hx_add", &address), ZET_E_INVALID_HANDLE);
    EXPECT_EQ(PeloadLoadLibraryByModule(context_, handle), ZET_E_INVALID_HANDLE);
    EXPECT_EQ(hxpe_attaches(), 0);
    ASSERT_EQ(PeloadFreeLibrary(context_, handle), ZET_OK);
    EXPECT_TRUE(modules(0xFFFFFFFFu).empty());
}

TEST_F(PeloadTest, NativeLibrariesLoadByName)
{
    void* handle = nullptr;
    ASSERT_EQ(PeloadLoadLibraryEx(context_, "hxpetest.dll", nullptr, 0, &handle), ZET_OK);
    void* address = nullptr;
    ASSERT_EQ(PeloadGetProcAddress(context_, handle, "hxpe_attaches", &address), ZET_OK);
    // The loader found the library this program already links, not a second copy, so the counters
    // are shared.
    EXPECT_EQ(address, reinterpret_cast<void*>(&hxpe_attaches));
    EXPECT_EQ(PeloadGetProcAddress(context_, handle, reinterpret_cast<const char*>(1), &address), ZET_E_NOT_FOUND);
    void* byName = nullptr;
    EXPECT_EQ(PeloadGetModuleHandle(context_, "hxpetest.dll", &byName), ZET_OK);
    EXPECT_EQ(byName, handle);
    EXPECT_EQ(PeloadLoadLibraryEx(context_, "nosuchmodule.dll", nullptr, 0, &handle), ZET_E_NOT_FOUND);
}

// Damages one thing at a time in a good module and expects the same refusal for each, with no
// module left registered.
TEST_F(PeloadTest, DamagedImagesAreRefusedAndLeaveNothing)
{
    const Bytes basic = readModule("hxbasic.dll");
    struct Case {
        const char* what;
        void (*patch)(Bytes&);
    };
    const Case cases[] = {
        {"relocation of type 10",
            [](Bytes& b) {
                uint32_t size = 0;
                auto* block = static_cast<unsigned char*>(PE_ImageDirectoryEntryToData(b.data(), 0, 5, &size, 0));
                // Inside the lambda, a failed assertion returns from the lambda only, and the
                // outer test carries on.
                ASSERT_NE(block, nullptr);
                // A relocation block has an 8-byte header followed by 16-bit little-endian entries
                // with the type in the top 4 bits. Byte 9 is the high byte of the first entry, so
                // 04 30 (type 3, offset 4) becomes 04 A0, which is type 10.
                block[9] = static_cast<unsigned char>((block[9] & 0x0F) | 0xA0);
            }},
        {"relocations stripped", [](Bytes& b) { ntOf(b)->File.Characteristics |= kRelocsStripped; }},
        {"no PE signature", [](Bytes& b) { ntOf(b)->Signature = 0; }},
        {"SizeOfImage 0", [](Bytes& b) { ntOf(b)->Optional.SizeOfImage = 0; }},
        {"image over 32 MiB", [](Bytes& b) { ntOf(b)->Optional.SizeOfImage = 0x2000000; }},
        {"section outside the file",
            [](Bytes& b) {
                auto* s = const_cast<SectionHeader*>(firstSection(ntOf(b)));
                // Starts the section's raw data exactly at the end of the file, so none of it can
                // be read.
                s->PointerToRawData = static_cast<uint32_t>(b.size());
            }},
        {"truncated", [](Bytes& b) { b.resize(0x90); }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so damage does not add up.
        Bytes patched = basic;
        c.patch(patched);
        void* handle = nullptr;
        EXPECT_EQ(load(patched, &handle), ZET_E_BAD_FORMAT) << c.what;
        EXPECT_TRUE(modules(0xFFFFFFFFu).empty()) << c.what;
    }
    // Checked once for all the cases: no refused image got as far as running its entry point.
    EXPECT_EQ(hxpe_attaches(), 0);
}

TEST_F(PeloadTest, ArgumentsAreChecked)
{
    const Bytes basic = readModule("hxbasic.dll");
    const PELOAD_IMAGE image = imageOf(basic);
    void* handle = nullptr;
    // Sixteen words give the loader enough real memory to read a mark from, and the zeros make
    // that mark wrong.
    uint32_t fake[16] = {}; // no mark
    EXPECT_EQ(PeloadLoadLibraryEx(reinterpret_cast<PELOAD_CONTEXT*>(fake), nullptr, &image, 0, &handle),
        ZET_E_INVALID_HANDLE);
    EXPECT_EQ(PeloadLoadLibraryEx(context_, nullptr, &image, 0, nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(PeloadLoadLibraryEx(context_, nullptr, nullptr, 0, &handle), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(PeloadLoadLibraryEx(context_, nullptr, &image, PELOAD_ALTERED_SEARCH, &handle), ZET_E_INVALID_PARAMETER);
    // A name that goes with an image may not carry a directory or a drive, since the bytes come
    // from memory and not from that place.
    EXPECT_EQ(PeloadLoadLibraryEx(context_, "dir/x.dll", &image, 0, &handle), ZET_E_MODULE_NOT_FOUND);
    EXPECT_EQ(PeloadLoadLibraryEx(context_, "c:x.dll", &image, 0, &handle), ZET_E_MODULE_NOT_FOUND);
    PELOAD_MODULE_DESCRIPTION d {};
    PELOAD_ENUM* e = nullptr;
    d.size = PELOAD_MODULE_DESCRIPTION_SIZE;
    EXPECT_EQ(PeloadFindFirstModule(context_, 0, &e, &d), ZET_E_INVALID_PARAMETER);
    // The key is valid but nothing is loaded yet, so this is not found and not a bad parameter.
    EXPECT_EQ(PeloadFindFirstModule(context_, 0xFFFFFFFFu, &e, &d), ZET_E_NOT_FOUND);
    // One less than the required 540.
    d.size = 539;
    EXPECT_EQ(PeloadFindFirstModule(context_, 0xFFFFFFFFu, &e, &d), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(PeloadInitialize(nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(PeloadFreeLibrary(context_, reinterpret_cast<void*>(0x1234)), ZET_E_INVALID_HANDLE);
}

TEST(PeloadNames, NormalisedNames)
{
    struct Case {
        const char* name;
        int fullPath;
        ZETRESULT result;
        const char* expected;
    };
    // Declared before the table, which keeps only the c_str pointer, so the string has to outlive
    // it.
    const std::string tooLong(260, 'a');
    const Case cases[] = {
        {"zetcoord.dll", 0, ZET_OK, "libZetcoord.so"},
        {"raradav.dll", 0, ZET_OK, "libRaradav.so"},
        {"RIRAVI.DLL", 0, ZET_OK, "libRiravi.so"},
        {"hxpetest", 0, ZET_OK, "libHxpetest.so"},
        {"some/dir/zetxs.dll", 0, ZET_OK, "libZetxs.so"},
        {"/opt/e/zetxs.dll", 1, ZET_OK, "/opt/e/libZetxs.so"},
        {"dir/", 0, ZET_E_MODULE_NOT_FOUND, nullptr},
        {tooLong.c_str(), 0, ZET_E_MODULE_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        char buffer[512] = "";
        EXPECT_EQ(PeloadGetModuleNameNormalized(c.name, buffer, sizeof buffer, c.fullPath), c.result) << c.name;
        // Failing cases check the result code only and promise nothing about the buffer.
        if (c.expected != nullptr) {
            EXPECT_STREQ(buffer, c.expected) << c.name;
        }
    }
}

TEST(PeloadNames, EngineModuleNamesRemapToRiravi)
{
    EXPECT_STREQ(PeloadRemapForOSX("ZETCOORD.DLL", "plugin.dll"), "riravi.dll");
    EXPECT_STREQ(PeloadRemapForOSX("libeay32.dll", "plugin.dll"), "riravi.dll");
    // Riravi's own import keeps its name, because remapping it would make the module import from
    // itself.
    EXPECT_STREQ(PeloadRemapForOSX("zetcoord.dll", "Riravi.dll"), "zetcoord.dll");
    EXPECT_STREQ(PeloadRemapForOSX("kernel32.dll", "plugin.dll"), "kernel32.dll");
}

TEST(PeHeaders, HeaderCheck)
{
    const Bytes basic = readModule("hxbasic.dll");
    struct Case {
        const char* what;
        void (*patch)(Bytes&);
        ZETRESULT result;
    };
    const Case cases[] = {
        {"as built", [](Bytes&) {}, ZET_OK},
        {"97 sections", [](Bytes& b) { ntOf(b)->File.NumberOfSections = 97; }, ZET_E_BAD_IMAGE},
        {"ImageBase 0x10001000", [](Bytes& b) { ntOf(b)->Optional.ImageBase = 0x10001000; }, ZET_E_BAD_IMAGE},
        {"no PE signature", [](Bytes& b) { ntOf(b)->Signature = 0x00004551; }, ZET_E_NOT_PE_IMAGE},
        {"machine", [](Bytes& b) { ntOf(b)->File.Machine = 0x8664; }, ZET_E_BAD_IMAGE},
        {"not executable", [](Bytes& b) { ntOf(b)->File.Characteristics &= ~kExecutableImage; }, ZET_E_BAD_IMAGE},
        {"file alignment", [](Bytes& b) { ntOf(b)->Optional.FileAlignment = 0x300; }, ZET_E_BAD_IMAGE},
        {"section gap",
            [](Bytes& b) {
                auto* s = const_cast<SectionHeader*>(firstSection(ntOf(b))) + 1;
                // Moves the second section up by one 4 KiB page, so it no longer starts where the
                // first one ends.
                s->VirtualAddress += 0x1000;
            },
            ZET_E_BAD_IMAGE},
    };
    for (const Case& c : cases) {
        Bytes patched = basic;
        c.patch(patched);
        // Taken after the patch and from the copy, so the checks see the changed header.
        NtHeaders32* nt = ntOf(patched);
        EXPECT_EQ(PE_VerifyImageHeader(nt, firstSection(nt)), c.result) << c.what;
    }
}

TEST(PeHeaders, LocatesHeadersDirectoriesAndSections)
{
    Bytes basic = readModule("hxbasic.dll");
    EXPECT_EQ(PE_ImageNtHeader(basic.data(), 0), ntOf(basic));
    EXPECT_EQ(PE_ImageNtHeader(basic.data() + 1, 0), ntOf(basic)) << "bit 0 marks a data mapping";
    EXPECT_EQ(PE_ImageNtHeader(basic.data(), 1), nullptr);
    EXPECT_EQ(PE_ImageNtHeader(nullptr, 0), nullptr);
    Bytes zm = basic;
    zm[0] = 'Z';
    // The reversed signature "ZM" is accepted as well as "MZ". The next change makes it "XM",
    // which is not.
    zm[1] = 'M';
    EXPECT_NE(PE_ImageNtHeader(zm.data(), 0), nullptr);
    zm[0] = 'X';
    EXPECT_EQ(PE_ImageNtHeader(zm.data(), 0), nullptr);

    NtHeaders32* nt = ntOf(basic);
    const SectionHeader* sections = firstSection(nt);
    const uint32_t exportRva = nt->Optional.Directory[0].VirtualAddress;
    uint32_t size = 0;
    auto* exports = static_cast<const ExportDirectory*>(PE_ImageDirectoryEntryToData(basic.data(), 0, 0, &size, 0));
    ASSERT_NE(exports, nullptr);
    EXPECT_EQ(size, nt->Optional.Directory[0].Size);
    uint32_t offset = 0;
    ASSERT_GT(PE_SeekDeRVAEx(sections, nt, exports->Name, &offset), 0u);
    // The export directory stores its name as an RVA. It has to be turned into a file offset
    // before it can index the raw bytes.
    EXPECT_STREQ(reinterpret_cast<const char*>(basic.data() + offset), "HXBASIC.DLL");
    // A PE header has 16 directories, so index 16 is the first one out of range.
    EXPECT_EQ(PE_ImageDirectoryEntryToData(basic.data(), 0, 16, &size, 0), nullptr);
    EXPECT_EQ(PE_ImageDirectoryEntryToData(basic.data(), 0, 2, &size, 0), nullptr) << "no resources";
    // With mapped set, the RVA is added to the base without translation. Only the pointer is
    // compared and nothing is read through it, as the buffer really holds the file layout.
    EXPECT_EQ(static_cast<const unsigned char*>(PE_ImageDirectoryEntryToData(basic.data(), 1, 0, &size, 0)),
        basic.data() + exportRva);

    uint32_t index = 99;
    EXPECT_EQ(PE_SeccionDeRVAEx(sections, nt, sections[1].VirtualAddress + 2, &index), 0);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(PE_SeccionDeRVAEx(sections, nt, 0x10, &index), 1);
    // RVA 0x10 lies in the headers, before any section, where file offset and RVA are the same.
    EXPECT_EQ(PE_SeekDeRVAEx(sections, nt, 0x10, &offset), 1024u);
    EXPECT_EQ(offset, 0x10u);
    const SectionHeader& last = sections[nt->File.NumberOfSections - 1];
    // 0x10000 beyond the start of the last section is past its end. The code says so, while index
    // still names the nearest section.
    EXPECT_EQ(PE_SeccionDeRVAEx(sections, nt, last.VirtualAddress + 0x10000, &index), 4);
    EXPECT_EQ(index, nt->File.NumberOfSections - 1u);
    // 0x800 into the first section gives 3 and not 0, yet index names that section, so callers
    // must look at the code and not at index alone.
    EXPECT_EQ(PE_SeccionDeRVAEx(sections, nt, sections[0].VirtualAddress + 0x800, &index), 3);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(PE_SeccionDeRVA(sections, nt->File.NumberOfSections, sections[2].VirtualAddress + 1), 2u);
    EXPECT_EQ(PE_SeekDeRVA(sections, nt->File.NumberOfSections, sections[2].VirtualAddress + 1),
        sections[2].PointerToRawData + 1);
    // With no sections to search, the RVA is returned as it came.
    EXPECT_EQ(PE_SeekDeRVA(nullptr, 0, 0x1234), 0x1234u);
    EXPECT_EQ(PE_SeekDeRVA(sections, nt->File.NumberOfSections, 0x20), 0x20u);
}

} // namespace
