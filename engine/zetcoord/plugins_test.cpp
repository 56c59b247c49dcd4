/*
 * Covers plug-in containers from raw bytes up to loaded modules and the generations that own them.
 * The first tests build containers in memory, damage single fields and enumerate or load the
 * images; the selection tests ask whether one loaded module passes the name and type filters. The
 * Generation fixture then stores manager containers in a temporary folder, creates generations on
 * a shared control and checks which container each one binds. Tables are unloaded while their
 * loader context still exists, and the fixture frees any generations left over.
 */
#include "CoordInternal.h"

#include "CoordTestSupport.h"
#include "KitFiles.h"
#include "ResultCodes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace coord_test;

namespace {

// Lays out the tag, the image count, one offset and size pair per image, then the images back to
// back. With two images of 5 and 3 bytes the data starts at 8 + 8 * 2 = 24, so the pairs are (24,
// 5) and (29, 3). Offsets count from the start of the container.
Bytes container(const std::vector<Bytes>& images)
{
    Bytes bytes = {'P', 'l', 'g', 0};
    const auto append32 = [&bytes](uint32_t value) {
        // Lowest byte first, so 24 becomes 18 00 00 00 in hex.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    append32(static_cast<uint32_t>(images.size()));
    uint32_t offset = 8 + 8 * static_cast<uint32_t>(images.size());
    for (const Bytes& image : images) {
        append32(offset);
        append32(static_cast<uint32_t>(image.size()));
        offset += static_cast<uint32_t>(image.size());
    }
    for (const Bytes& image : images)
        bytes.insert(bytes.end(), image.begin(), image.end());
    return bytes;
}

// Overwrites four bytes in the host's byte order, which matches container() on a little-endian
// machine. The caller must keep offset + 4 within the buffer; there is no check.
void put32(Bytes& bytes, size_t offset, uint32_t value)
{
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Owns one loader context for the length of a test. A table loaded into it has to be unloaded
// before the end of the scope, where the destructor finalizes the context.
struct Loader {
    PELOAD_CONTEXT* context = nullptr;
    Loader() { EXPECT_EQ(PeloadInitialize(&context), ZET_OK); }
    ~Loader() { PeloadFinalize(context); }

    // The names of the modules the loader holds, upper-cased.
    std::set<std::string> modules() const
    {
        std::set<std::string> names;
        PELOAD_ENUM* enumeration = nullptr;
        PELOAD_MODULE_DESCRIPTION d {};
        // The structure's size is filled in before the first call.
        d.size = PELOAD_MODULE_DESCRIPTION_SIZE;
        ZETRESULT r = PeloadFindFirstModule(context, 0xFFFFFFFFu, &enumeration, &d);
        // With no module found there is nothing to walk, so the set stays empty and the close call
        // is skipped.
        if (r != ZET_OK)
            return names;
        while (r == ZET_OK) {
            std::string name = d.name;
            for (char& c : name)
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
            names.insert(name);
            r = PeloadFindNextModule(enumeration, &d);
        }
        PeloadFindCloseModule(enumeration);
        return names;
    }
};

// Holds a memory stream filled with the given bytes and closes it at the end of the scope. Nothing
// rewinds it after the write: the container functions receive it as it stands.
struct MemStream {
    COORD_MEMFILE* file = nullptr;
    explicit MemStream(const Bytes& bytes)
    {
        EXPECT_EQ(COORD_PLATMEM_Open(bytes.size() + 1, &file), ZET_OK);
        COORD_PLATMEM_Write(bytes.data(), bytes.size(), 1, file, nullptr);
    }
    ~MemStream() { COORD_PLATMEM_Close(file); }
};

// All other fields stay zero, so a test that needs a base folder has to set it itself.
COORD_CLID instanceWithMask(uint32_t mask)
{
    COORD_CLID instance {};
    instance.subsystemMask = mask;
    return instance;
}

Bytes kit(const char* name)
{
    return readBytes(kKitDir + name);
}

TEST(PluginContainer, AWrongTagIsNoContainer)
{
    Bytes bytes = container({kit("MSVCRT.DLL")});
    // Turns the tag's third letter from g into h. The enumeration answers module not found, while
    // loading reports the same container as unusable and hands out no table.
    bytes[2] = 'h';
    MemStream stream(bytes);
    PLUG_ITERATOR* iterator = nullptr;
    PLUG_IMAGE* image = nullptr;
    EXPECT_EQ(FindFirstPlug(stream.file, COORD_STREAM_MEMORY, &iterator, &image), ZET_E_MODULE_NOT_FOUND);
    Loader loader;
    COORD_CLID instance = instanceWithMask(0);
    PLUGIN_TABLE* table = nullptr;
    EXPECT_EQ(LoadAllPluginsEx(&instance, loader.context, stream.file, nullptr, nullptr, COORD_STREAM_MEMORY, &table),
        ZET_E_PLUGIN_UNUSABLE);
    EXPECT_EQ(table, nullptr);
}

TEST(PluginContainer, NoEntriesGiveAnEmptyTable)
{
    // Eight bytes in all: the tag and a count of zero. The result is a real table with no entries,
    // which still has to be unloaded.
    MemStream stream(container({}));
    Loader loader;
    COORD_CLID instance = instanceWithMask(0);
    PLUGIN_TABLE* table = nullptr;
    ASSERT_EQ(LoadAllPluginsEx(&instance, loader.context, stream.file, nullptr, nullptr, COORD_STREAM_MEMORY, &table),
        ZET_OK);
    EXPECT_EQ(table->count, 0u);
    UnloadAllPlugins(table, loader.context);
}

TEST(PluginContainer, AnEntryPastTheEndEndsTheEnumeration)
{
    Bytes bytes = container({kit("MSVCRT.DLL"), kit("VORN80.DLL"), kit("RIRAVI.DLL")});
    // The third entry sits at 8 + 2 * 8 = 24, and its first word is the offset. Moving that to ten
    // bytes before the end makes the image run past the file, while its size stays as it was. The
    // two images before it remain loaded and the call succeeds.
    put32(bytes, 8 + 2 * 8, static_cast<uint32_t>(bytes.size() - 10));
    TempDir dir;
    writeBytes(dir.path + "/c.plg", bytes);
    COORD_DISK_STREAM* stream = nullptr;
    ASSERT_EQ(COORD_BASDISK_Open((dir.path + "/c.plg").c_str(), "rb", &stream), ZET_OK);
    Loader loader;
    COORD_CLID instance = instanceWithMask(0);
    PLUGIN_TABLE* table = nullptr;
    ASSERT_EQ(LoadAllPlugins(&instance, loader.context, stream, &table), ZET_OK);
    // The stream can go before the table does: the loaded modules are still listed and unloaded
    // afterwards.
    COORD_BASDISK_Close(stream);
    EXPECT_EQ(table->count, 2u);
    EXPECT_EQ(loader.modules(), (std::set<std::string> {"MSVCRT.DLL", "VORN80.DLL"}));
    UnloadAllPlugins(table, loader.context);
    EXPECT_TRUE(loader.modules().empty());
}

TEST(PluginContainer, ImagesAreZeroPaddedToWholeWords)
{
    MemStream stream(container({textBytes("ABCDE")}));
    PLUG_ITERATOR* iterator = nullptr;
    PLUG_IMAGE* image = nullptr;
    ASSERT_EQ(FindFirstPlug(stream.file, COORD_STREAM_MEMORY, &iterator, &image), ZET_OK);
    EXPECT_EQ(image->size, 5u);
    const auto* data = static_cast<const uint8_t*>(image->data);
    // Reads three bytes beyond the reported size of 5 on purpose, up to the next multiple of four,
    // which must be zero. The size itself is not rounded up.
    EXPECT_EQ(Bytes(data, data + 8), (Bytes {'A', 'B', 'C', 'D', 'E', 0, 0, 0}));
    EXPECT_EQ(FindNextPlug(iterator, image), ZET_W_NO_MORE_ITEMS);
    FindClosePlug(iterator, image);
}

TEST(PluginContainer, AForgedEntryCountIsAShortRead)
{
    Bytes bytes = container({kit("MSVCRT.DLL")});
    // At eight bytes per entry this count asks for 0x100000000 bytes, which is 0 in 32-bit
    // arithmetic. A product that wrapped would make the table look empty; the expected answer is a
    // short read.
    put32(bytes, 4, 0x20000000);
    MemStream stream(bytes);
    PLUG_ITERATOR* iterator = nullptr;
    PLUG_IMAGE* image = nullptr;
    EXPECT_EQ(FindFirstPlug(stream.file, COORD_STREAM_MEMORY, &iterator, &image), ZET_W_SHORT_READ);
}

TEST(PluginContainer, ImagesTheLoaderRefusesAreSkipped)
{
    // The first image is plain text that the loader cannot accept. It is passed over without
    // failing the call, so the table counts one module.
    MemStream stream(container({textBytes("not a module"), kit("VORN80.DLL")}));
    Loader loader;
    COORD_CLID instance = instanceWithMask(0);
    PLUGIN_TABLE* table = nullptr;
    ASSERT_EQ(LoadAllPluginsEx(&instance, loader.context, stream.file, nullptr, nullptr, COORD_STREAM_MEMORY, &table),
        ZET_OK);
    EXPECT_EQ(table->count, 1u);
    UnloadAllPlugins(table, loader.context);
}

TEST(Selection, ByNamesAndTypes)
{
    struct Case {
        const char* module; // file under testdata/pe or kit
        const char* names;
        bool withTypes;
        uint32_t instanceMask;
        uint32_t loaded;
        bool kept;
    };
    const std::string vevezozo = kKitDir + "VEVEZOZO.DLL";
    const std::string raradav = kKitDir + "RARADAV.DLL";
    const std::string types24 = kTestModuleDir + "hxtypes24.DLL";
    // Names are given as one run without separators, and case does not matter. For hxtypes24 with
    // instance mask 0x27, loaded types 0x03 keep the module and 0x04 drop it; mask 0x03 drops it
    // even with nothing loaded. Where both filters are given, the module has to pass both, as the
    // two rows with names and types show.
    const Case cases[] = {
        {"VEVEZOZO.DLL", "VORN80.DLLVEVEZOZO.DLL", false, 0, 0, true},
        {"VEVEZOZO.DLL", "vorn80.dllvevezozo.dll", false, 0, 0, true},
        {"MSVCRT.DLL", "VORN80.DLLVEVEZOZO.DLL", false, 0, 0, false},
        {"hxtypes24.DLL", nullptr, true, 0x27, 0x03, true},
        {"hxtypes24.DLL", nullptr, true, 0x27, 0x04, false},
        {"hxtypes24.DLL", nullptr, true, 0x03, 0x00, false},
        {"hxtypes24.DLL", "HXTYPES24.DLL", true, 0x27, 0x03, true},
        {"hxtypes24.DLL", "RARADAV.DLL", true, 0x27, 0x03, false},
        // Without the types export the types filter keeps the module.
        {"VEVEZOZO.DLL", nullptr, true, 0x01, 0xFF, true},
    };
    for (const Case& c : cases) {
        const std::string file = std::string(c.module) == "hxtypes24.DLL" ? types24 : kKitDir + c.module;
        const Bytes bytes = readBytes(file);
        ASSERT_FALSE(bytes.empty()) << file;
        Loader loader;
        const PELOAD_IMAGE image {bytes.data(), static_cast<uint32_t>(bytes.size())};
        void* module = nullptr;
        ASSERT_EQ(PeloadLoadLibraryEx(loader.context, nullptr, &image, 0, &module), ZET_OK) << file;
        COORD_CLID instance = instanceWithMask(c.instanceMask);
        const uint32_t loaded = c.loaded;
        // A null pointer switches a filter off. For the types that differs from pointing at zero,
        // which still applies the filter with nothing loaded yet.
        EXPECT_EQ(MustUseThisPlugin(&instance, loader.context, module, c.withTypes ? &loaded : nullptr, c.names) != 0,
            c.kept)
            << c.module << " names " << (c.names ? c.names : "-") << " mask " << c.instanceMask << " loaded "
            << c.loaded;
        PeloadFreeLibrary(loader.context, module);
    }
}

TEST(Selection, PluginNameIsUpperCase)
{
    const Bytes bytes = readBytes(kTestModuleDir + "hxtypes24.DLL");
    Loader loader;
    const PELOAD_IMAGE image {bytes.data(), static_cast<uint32_t>(bytes.size())};
    void* module = nullptr;
    ASSERT_EQ(PeloadLoadLibraryEx(loader.context, nullptr, &image, 0, &module), ZET_OK);
    char* name = GetPluginName(loader.context, module);
    ASSERT_NE(name, nullptr);
    // The file is called hxtypes24.DLL, so the capitals come from the call. The name has its own
    // release function and is given back before the module is freed.
    EXPECT_STREQ(name, "HXTYPES24.DLL");
    ReleasePluginName(name);
    PeloadFreeLibrary(loader.context, module);
}

// Gives each test a folder, an instance pointing at it and an empty control to which generations
// are added. The members are declared in the order they depend on each other: base is made from
// dir.
struct Generation : ::testing::Test {
    TempDir dir;
    std::string base = dir.base();
    COORD_CLID instance = instanceWithMask(0x27);
    PLUGIN_CONTROL control {};

    // The instance borrows the buffer of base, so base must not be changed while a test runs.
    void SetUp() override { instance.baseFolder = base.data(); }
    void TearDown() override
    {
        // Takes generations off the front of the list, newest first. The older link is read before
        // the node is freed, because it lives inside that node. After FreePluginControl the list
        // is empty and the loop does nothing.
        while (control.newest != nullptr) {
            PELOAD_NODE* generation = control.newest;
            control.newest = generation->older;
            FreeNodePlugin(generation);
        }
        SIGFILESCTRL_Free(&instance);
    }
    // Every generation made here has the same date pair, 0x10 and 0x20, which is the pair behind
    // 17170480 in the backup names. The newest entry of the control is the one just created.
    PELOAD_NODE* create()
    {
        EXPECT_EQ(CreateNewPluginHandle(&instance, &control, 0x10, 0x20), ZET_OK);
        return control.newest;
    }
};

TEST_F(Generation, TheManagerContainerBindsBothTables)
{
    const ChildResult stored = storeManagerContainer(dir, kitModules());
    ASSERT_EQ(stored.status, 0) << stored.err;
    PELOAD_NODE* generation = create();
    ASSERT_EQ(LoadPlugMgrPlugins(&instance, generation), ZET_OK);
    ASSERT_NE(generation->pPlugMNGRTable, nullptr);
    EXPECT_EQ(generation->pPlugMNGRTable->count, 5u);
    // Looks at the function table as an array of pointers, which works as long as the structure
    // holds nothing but function pointers. A new entry without a bound function fails here with
    // its index.
    const auto* dataEntries = reinterpret_cast<void* const*>(&generation->dataManager);
    for (uint32_t i = 0; i < DATAMNGR_API_ENTRIES; ++i)
        EXPECT_NE(dataEntries[i], nullptr) << "data manager entry " << i;
    const auto* sigEntries = reinterpret_cast<void* const*>(&generation->sigCv);
    for (uint32_t i = 0; i < SIGCV_API_ENTRIES; ++i)
        EXPECT_NE(sigEntries[i], nullptr) << "signature container entry " << i;
    // Starts at 7 so that the zero reported by the data manager is known to have been written.
    uint32_t objects = 7;
    uint32_t size = sizeof objects;
    EXPECT_EQ(generation->dataManager.GetInfo(1, &objects, &size), ZET_OK);
    EXPECT_EQ(objects, 0u);
    const uint32_t date = 0x10;
    EXPECT_EQ(generation->dataManager.SetInfo(2, &date, sizeof date), ZET_OK);
    EXPECT_EQ(generation->dataManager.CopyValues(nullptr, nullptr, 0), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(generation->sigCv.GetNumberOfObjects(), 0u);
    EXPECT_EQ(generation->sigCv.LoadContainer(nullptr, 0, nullptr), ZET_E_INVALID_PARAMETER);
    // A second call keeps what is loaded.
    EXPECT_EQ(LoadPlugMgrPlugins(&instance, generation), ZET_OK);
}

TEST_F(Generation, AMissingEntryLeavesNothingLoaded)
{
    std::vector<std::string> modules = kitModules();
    // Swaps one of the modules for a test build, so that the container loads but a required
    // function cannot be bound.
    modules[3] = kTestModuleDir + "raradav_nocopy.DLL";
    const ChildResult stored = storeManagerContainer(dir, modules);
    ASSERT_EQ(stored.status, 0) << stored.err;
    PELOAD_NODE* generation = create();
    EXPECT_EQ(LoadPlugMgrPlugins(&instance, generation), ZET_E_PLUGIN_UNUSABLE);
    EXPECT_EQ(generation->pPlugMNGRTable, nullptr);
    const DATAMNGR_API noDataManager {};
    const SigCvApi noSigCv {};
    // Binding is all or nothing: the table pointer is null, both function tables are all zero and,
    // as the enumeration below shows, the generation's loader holds no module.
    EXPECT_EQ(std::memcmp(&generation->dataManager, &noDataManager, sizeof noDataManager), 0);
    EXPECT_EQ(std::memcmp(&generation->sigCv, &noSigCv, sizeof noSigCv), 0);
    Loader probe;
    PELOAD_ENUM* enumeration = nullptr;
    PELOAD_MODULE_DESCRIPTION d {};
    d.size = PELOAD_MODULE_DESCRIPTION_SIZE;
    EXPECT_EQ(PeloadFindFirstModule(generation->loader, 0xFFFFFFFFu, &enumeration, &d), ZET_E_NOT_FOUND);
}

TEST_F(Generation, AMissingManagerFileFailsToOpen)
{
    PELOAD_NODE* generation = create();
    // No container was stored in the folder, so the load stops at opening the file and leaves no
    // table.
    EXPECT_EQ(LoadPlugMgrPlugins(&instance, generation), ZET_E_INVALID_HANDLE);
    EXPECT_EQ(generation->pPlugMNGRTable, nullptr);
}

TEST_F(Generation, ANewGenerationSupersedesTheNewestAndTakesEveryInstance)
{
    ASSERT_EQ(PCreateDictionary(compareFunction, nullptr, &control.instances), ZET_OK);
    uint32_t previous = 0;
    // The key is the low 32 bits of the instance's address; the lookup further down must use the
    // same cast to find it. The instance count is set by hand to agree with the one entry.
    PInsertDictionary(control.instances, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&instance)), 0, &previous);
    control.instanceCount = 1;
    PELOAD_NODE* first = create();
    PELOAD_NODE* second = create();
    EXPECT_EQ(control.newest, second);
    EXPECT_EQ(second->older, first);
    EXPECT_EQ(first->superseded, 1u);
    EXPECT_EQ(second->superseded, 0u);
    EXPECT_STREQ(second->baseFolder, base.c_str());
    uint32_t value = 0;
    EXPECT_EQ(PFindDictionary(second->clients, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&instance)), &value),
        ZET_OK);
    // Freeing the superseded generation removes its backups of both engine families.
    writeBytes(dir.path + "/0x10000015_17170480.MNGR", Bytes(1, 0));
    writeBytes(dir.path + "/0x1000000D_17170480.DAT", Bytes(1, 0));
    // The generation is found by its loader context and unlinked from the list, so first must not
    // be used after this call.
    EXPECT_EQ(FreeHandleNode(first->loader, &control.newest), ZET_OK);
    EXPECT_EQ(second->older, nullptr);
    EXPECT_TRUE(folderNames(dir.path).empty());
    // The address of a local variable stands in for a loader that belongs to no generation.
    EXPECT_EQ(FreeHandleNode(reinterpret_cast<PELOAD_CONTEXT*>(&previous), &control.newest), ZET_E_NOT_FOUND);
    // Frees the remaining generation and the instance dictionary together, leaving both pointers
    // null.
    FreePluginControl(&control, &instance);
    EXPECT_EQ(control.newest, nullptr);
    EXPECT_EQ(control.instances, nullptr);
}

TEST_F(Generation, ASupersededGenerationReadsItsBackupContainer)
{
    ASSERT_EQ(storeManagerContainer(dir, kitModules()).status, 0);
    PELOAD_NODE* first = create();
    // The backup has to come before the second store, because it moves the five-module container
    // out of the way under this generation's dates.
    OPTIMIZED_BackupFile(base.c_str(), OPTIMIZED_MAGIC_PLUGINS, ".MNGR", first);
    // The newer current file holds a container without the data manager.
    ASSERT_EQ(storeManagerContainer(dir, {kKitDir + "MSVCRT.DLL"}).status, 0);
    create();
    // Five modules prove that the backup was read: the current file by now holds a single one.
    EXPECT_EQ(LoadPlugMgrPlugins(&instance, first), ZET_OK);
    EXPECT_EQ(first->pPlugMNGRTable->count, 5u);
}

TEST_F(Generation, AnOlderGenerationWhoseObjectsDifferStaysLoaded)
{
    ASSERT_EQ(storeManagerContainer(dir, kitModules()).status, 0);
    PELOAD_NODE* older = create();
    ASSERT_EQ(LoadPlugMgrPlugins(&instance, older), ZET_OK);
    PELOAD_NODE* newest = create();
    // The kit's data manager reports no live object while the generation counts one.
    older->sysConfigObjects = 1;
    EXPECT_EQ(UnloadUnusedPluginsList(&control.newest, 0), ZET_OK);
    EXPECT_EQ(control.newest, newest);
    EXPECT_EQ(newest->older, older);
    // A generation without configuration objects is left to the last instance's end.
    older->sysConfigObjects = 0;
    EXPECT_EQ(UnloadUnusedPluginsList(&control.newest, 0), ZET_OK);
    EXPECT_EQ(newest->older, older);
}

TEST_F(Generation, TheSignatureContainerReaderOfAnUpdatePackageMember)
{
    std::vector<Bytes> images;
    for (const std::string& module : kitModules())
        images.push_back(readBytes(module));
    MemStream member(container(images));
    Loader loader;
    PLUGIN_TABLE* table = nullptr;
    SigCvApi api {};
    // The member holds all the manager modules, but only the two named below are loaded from it.
    ASSERT_EQ(LoadSigCVPluginAPI(&instance, loader.context, member.file, &table, &api), ZET_OK);
    EXPECT_EQ(table->count, 2u);
    EXPECT_EQ(loader.modules(), (std::set<std::string> {"VORN80.DLL", "VEVEZOZO.DLL"}));
    ASSERT_NE(api.GetNumberOfObjects, nullptr);
    EXPECT_EQ(api.GetNumberOfObjects(), 0u);
    EXPECT_EQ(ReleasePuginsFromSigCV(loader.context, table), ZET_OK);
    EXPECT_TRUE(loader.modules().empty());

    // A container with just the third module offers no reader. table and api still hold values
    // from the successful load, so the checks show that a failing call clears both.
    MemStream withoutReader(container({images[2]}));
    EXPECT_EQ(LoadSigCVPluginAPI(&instance, loader.context, withoutReader.file, &table, &api), ZET_E_MODULE_NOT_FOUND);
    EXPECT_EQ(table, nullptr);
    EXPECT_EQ(api.GetNumberOfObjects, nullptr);
    EXPECT_TRUE(loader.modules().empty());
}

TEST(CatalogFile, LoadsTheListedModules)
{
    TempDir dir;
    std::filesystem::create_directory(dir.path + "/mods");
    // The data manager imports engine names through the bridge, which therefore comes first.
    for (const char* name : {"RIRAVI.DLL", "VORN80.DLL", "RARADAV.DLL"})
        std::filesystem::copy_file(kKitDir + name, dir.path + "/mods/" + name);
    // One module per line in load order, with both line endings accepted. The entry for
    // missing.dll has no file and is skipped, which leaves three modules.
    writeBytes(
        dir.path + "/mods/catalog.txt", textBytes("RIRAVI.DLL\nVORN80.DLL\r\nmissing.dll\nRARADAV.DLL\n"));
    Loader loader;
    COORD_CLID instance = instanceWithMask(0);
    PLUGIN_TABLE* table = nullptr;
    ASSERT_EQ(LoadPluginsFromTextFile(loader.context, &instance, dir.base().c_str(), "mods/", nullptr, nullptr, &table),
        ZET_OK);
    EXPECT_EQ(table->count, 3u);
    // The bridge's native engine libraries are among the loader's modules too.
    const std::set<std::string> loaded = loader.modules();
    for (const char* name : {"RIRAVI.DLL", "VORN80.DLL", "RARADAV.DLL"})
        EXPECT_EQ(loaded.count(name), 1u) << name;
    EXPECT_EQ(loaded.count("MISSING.DLL"), 0u);
    UnloadAllPlugins(table, loader.context);
    // A folder that does not exist, and so has no catalog, is an error for the whole call, unlike
    // a single missing module.
    EXPECT_EQ(LoadPluginsFromTextFile(loader.context, &instance, dir.base().c_str(), "none/", nullptr, nullptr, &table),
        ZET_E_PLUGIN_UNUSABLE);
}

} // namespace
