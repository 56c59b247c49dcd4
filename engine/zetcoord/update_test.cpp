/*
 * Runs coordinator updates against a base folder on disk and checks what they leave behind. The
 * fixture stores the kit's files, start() brings up configured instances on them, and a test
 * writes a container or package to a file and hands it to COORD_Update. The outcome is read from
 * three sides: the date in the stored file's footer, the names in the folder, and the pattern an
 * analysis detects. Plug-in generations are shared through GLOBAL_pluginControl, so some tests
 * compare its newest node before and after an update. The last tests call the container reader and
 * single update steps directly.
 */
#include "CoordInternal.h"

#include "BaseFolder.h"
#include "CoordTestSupport.h"
#include "KitLayout.h"
#include "ResultCodes.h"
#include "zetcoord_layers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace coord_test;

namespace {

// start() sets each of these items to 1 before it adds subsystems. The identifiers are not one
// unbroken run: 0x01020025 is left out.
constexpr uint32_t kRequired[6] = {0x01020020, 0x01020021, 0x01020022, 0x01020023, 0x01020024, 0x01020026};
constexpr uint32_t kSignatures = 0x10000001;
// The set stored by SetUp lacks this pattern. Detecting it as 2 therefore shows that an update's
// set is in force, and 0 that the earlier set still is.
const std::string kSecondPattern = "HALVEX-KIT-SECOND-PATTERN/also-harmless";

// userData must point to an int. The caller checks the count, so an analysis that never reached
// its callback does not pass as a success.
ZETRESULT countCallback(void*, void* userData)
{
    ++*static_cast<int*>(userData);
    return ZET_OK;
}

// One analysis of a memory element; the identifier of what it detected, or 0.
uint32_t detect(COORD_CLID* instance, const std::string& text)
{
    // The added text makes the element longer than the pattern, which the set expects at offset 0.
    // The element and its configuration are closed when this function returns, so a call leaves no
    // object behind to hold a plug-in generation.
    MemoryAnalysis analysis(instance, text + " and what follows it");
    int calls = 0;
    EXPECT_EQ(COORD_ANALYZER_Analize(instance, analysis.element, analysis.config, countCallback, &calls), ZET_OK);
    EXPECT_EQ(calls, 1);
    return analysis.detected();
}

uint32_t footerDate(const std::string& path)
{
    // A file whose footer can't be read gives 0, which differs from the dates the tests compare
    // with.
    OPTIMIZED_FOOTER footer {};
    return OPTIMIZED_GetFooter(path.c_str(), &footer) == ZET_OK ? footer.date : 0;
}

std::vector<std::string> backups(const std::string& folder)
{
    // A backup is told by its name: it starts with "0x" and has an underscore.
    // "0x1000000D_<version>.DAT" counts, while "0x1000000D.DAT" and "update.bin" do not.
    std::vector<std::string> found;
    for (const std::string& name : folderNames(folder))
        if (name.rfind("0x", 0) == 0 && name.find('_') != std::string::npos)
            found.push_back(name);
    return found;
}

timespec modified(const std::string& path)
{
    // The full timespec is returned because a rewrite within the same second would show only in
    // the nanoseconds.
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    return st.st_mtim;
}

// The folder is declared first because sig is built from it, and so it is also destroyed last.
// TearDown has ended the instances by then, so none outlives its base folder.
struct Updates : ::testing::Test {
    BaseFolder folder;
    std::vector<COORD_CLID*> instances;
    std::string sig = folder.base + "0x10000001.SIG";

    void SetUp() override
    {
        // Both steps come before a test's first start(), so an instance finds a complete folder
        // when it comes up. A test that needs other files stores them over these before it calls
        // start().
        storeLayout(folder);
        storeTestSet(folder);
    }
    void TearDown() override
    {
        for (COORD_CLID* instance : instances) {
            // An instance that was only initialized has no subsystems to remove. The mask 0x3F
            // covers six bits, one more than the 0x2F that start() adds by default; removal goes
            // before COORD_Finalize.
            if (instance->subsystemMask != 0) {
                EXPECT_EQ(COORD_RemoveSubSystem(instance, 0x3F), ZET_OK);
            }
            EXPECT_EQ(COORD_Finalize(instance), ZET_OK);
        }
    }
    // Initializes, configures and then adds subsystems, in that order. The default mask 0x2F has
    // five bits set, those of 0x3F without 0x10. The result is null when no instance came out.
    COORD_CLID* start(uint32_t mask = 0x2F)
    {
        COORD_CLID* instance = nullptr;
        EXPECT_EQ(COORD_Initialize(&instance, folder.base.c_str()), ZET_OK);
        if (instance == nullptr)
            return nullptr;
        // Recorded before the remaining steps, so TearDown finalizes the instance even if one of
        // them fails; the EXPECT checks below do not stop the test.
        instances.push_back(instance);
        for (const uint32_t item : kRequired) {
            const uint32_t word = 1;
            EXPECT_EQ(COORD_SetConfig(instance, item, &word, sizeof word), ZET_OK);
        }
        EXPECT_EQ(COORD_AddSubSystem(instance, mask), ZET_OK);
        return instance;
    }
    // The update file in the test's folder.
    std::string file(const Bytes& bytes)
    {
        // Each call reuses one path, so a second call overwrites the first update. A test that
        // needs two update files at once must name them itself.
        const std::string path = folder.dir.path + "/update.bin";
        writeBytes(path, bytes);
        return path;
    }
    Bytes signatureContainer(uint32_t date, const Bytes& set)
    {
        return buildSignatureContainer(folder.dir, date, OPTIMIZED_KIND_SIG, {{1, OPTIMIZED_KIND_SIG, set}});
    }
    Bytes bothPatterns() { return buildSignatureSet(folder.dir, {{1, kTestString}, {2, kSecondPattern}}); }
    // A data update dated 2025-04-04 through the instance: it makes a new generation.
    void dataUpdate(COORD_CLID* instance)
    {
        // The content is the same empty container that the layout stored; only the date is newer,
        // 20250404 against 20250101.
        const Bytes container = buildSignatureContainer(
            folder.dir, 20250404, OPTIMIZED_KIND_DAT, {{1, OPTIMIZED_KIND_DAT, kEmptyContainer}});
        const std::string update = file(container);
        // A failed ASSERT leaves only this helper and the test goes on. Callers therefore check
        // for themselves that a new generation appeared.
        ASSERT_EQ(COORD_Update(instance, update.c_str(), OPTIMIZED_MAGIC_DATA), ZET_OK);
    }
};

TEST_F(Updates, ASignatureSetReplacesTheInstalledOneInEveryInstance)
{
    // The update goes through a alone. The second instance is there to show that the new set
    // reaches instances which did not ask for it.
    COORD_CLID* a = start();
    COORD_CLID* b = start();
    ASSERT_NE(b, nullptr);
    // The starting point: without it, a later detection of the second pattern would not prove that
    // the update brought it.
    EXPECT_EQ(detect(a, kSecondPattern), 0u);
    const std::string update = file(signatureContainer(20250202, bothPatterns()));
    ASSERT_EQ(COORD_Update(a, update.c_str(), kSignatures), ZET_OK);
    EXPECT_EQ(COORD_GetLastError(a), ZET_OK);
    EXPECT_EQ(footerDate(sig), 20250202u);
    EXPECT_EQ(OPTIMIZED_CheckIntegrity(sig.c_str()), ZET_OK);
    EXPECT_EQ(backups(folder.dir.path), std::vector<std::string> {});
    for (COORD_CLID* instance : {a, b}) {
        EXPECT_EQ(detect(instance, kTestString), 1u);
        EXPECT_EQ(detect(instance, kSecondPattern), 2u);
    }
    // The same container again finds it installed and writes nothing.
    const timespec before = modified(sig);
    // Launched through b, which took no part in the first update, so the installed set is
    // recognized from either instance.
    ASSERT_EQ(COORD_Update(b, update.c_str(), kSignatures), ZET_OK);
    const timespec after = modified(sig);
    EXPECT_EQ(before.tv_sec, after.tv_sec);
    EXPECT_EQ(before.tv_nsec, after.tv_nsec);
    EXPECT_EQ(detect(b, kSecondPattern), 2u);
}

// The coordinator keeps the signature files it loaded as a list of values; a client's single
// value set over that list replaces it instead of tripping the data object's check, and an
// update still finds a list to replace its entry in.
TEST_F(Updates, ASingleValueSetOverAListReplacesIt)
{
    COORD_CLID* a = start();
    ASSERT_NE(a, nullptr);
    // The size goes in as the buffer's capacity and comes back as the length of the value. That
    // length is then what SetConfig gets and what the comparison covers.
    uint8_t first[64] = {};
    uint32_t firstSize = sizeof first;
    ASSERT_EQ(COORD_GetConfig(a, COORD_ITEM_LOADED_FILES, first, &firstSize), ZET_OK) << "a list is there";
    EXPECT_EQ(COORD_SetConfig(a, COORD_ITEM_LOADED_FILES, first, firstSize), ZET_OK);
    uint8_t read[64] = {};
    uint32_t size = sizeof read;
    ASSERT_EQ(COORD_GetConfig(a, COORD_ITEM_LOADED_FILES, read, &size), ZET_OK);
    EXPECT_EQ(std::vector<uint8_t>(read, read + size), std::vector<uint8_t>(first, first + firstSize));
    const std::string update = file(signatureContainer(20250202, bothPatterns()));
    ASSERT_EQ(COORD_Update(a, update.c_str(), kSignatures), ZET_OK);
    EXPECT_EQ(detect(a, kSecondPattern), 2u);
}

TEST_F(Updates, ASetTheAnalysisRefusesIsRolledBack)
{
    COORD_CLID* a = start();
    // "HXSG", version 1, five patterns announced and none there.
    const Bytes malformed = {'H', 'X', 'S', 'G', 1, 0, 0, 0, 5, 0, 0, 0};
    const std::string update = file(signatureContainer(20250202, malformed));
    // The refusal is reported twice, as the result and as the instance's last error. The checks
    // after it look at both the file and the loaded set: the old date is back, no backup remains,
    // and pattern 1 is detected while pattern 2 is not.
    EXPECT_EQ(COORD_Update(a, update.c_str(), kSignatures), ZET_E_UPDATE_ROLLED_BACK);
    EXPECT_EQ(COORD_GetLastError(a), ZET_E_UPDATE_ROLLED_BACK);
    EXPECT_EQ(footerDate(sig), kLayoutDate);
    EXPECT_EQ(backups(folder.dir.path), std::vector<std::string> {});
    EXPECT_EQ(detect(a, kTestString), 1u);
    EXPECT_EQ(detect(a, kSecondPattern), 0u);
}

// The names after a set's entries are part of the set: a damaged table makes the set one the
// analysis refuses, so the set in force stays.
TEST_F(Updates, ASetWithADamagedNamesTableIsRolledBack)
{
    COORD_CLID* a = start();
    Bytes named = buildSignatureSet(folder.dir, {{1, kTestString}, {2, kSecondPattern}});
    // A table that announces a name it does not hold.
    const Bytes table = {'H', 'X', 'N', 'M', 1, 0, 0, 0};
    // The two patterns before the table are well formed, so only the table can be the reason for
    // the refusal.
    named.insert(named.end(), table.begin(), table.end());
    const std::string update = file(signatureContainer(20250202, named));
    EXPECT_EQ(COORD_Update(a, update.c_str(), kSignatures), ZET_E_UPDATE_ROLLED_BACK);
    EXPECT_EQ(footerDate(sig), kLayoutDate);
    EXPECT_EQ(detect(a, kTestString), 1u);
    EXPECT_EQ(detect(a, kSecondPattern), 0u);
}

// A set of two files whose update brings only one: a failure puts back that one and leaves the
// other in force, so the set still loads.
TEST_F(Updates, ARollbackTouchesOnlyTheFilesTheUpdateBrought)
{
    const Bytes strings = textBytes("strings of the set");
    // The set from SetUp is stored again so that both files carry the same kinds word, 0x201,
    // which the update's container repeats. This has to happen before start(), so that the
    // instance comes up with the two-file set.
    storeBody(sig, buildSignatureSet(folder.dir, {{1, kTestString}}), 0x201);
    storeBody(folder.base + "0x10000001.STR", strings, 0x201);
    COORD_CLID* a = start();
    const Bytes malformed = {'H', 'X', 'S', 'G', 1, 0, 0, 0, 5, 0, 0, 0};
    // The container has two items, as the set has two files, but both are of the signature kind.
    // The update thus brings a new .SIG and nothing for the .STR.
    const std::string update = file(buildSignatureContainer(
        folder.dir, 20250202, 0x201, {{1, OPTIMIZED_KIND_SIG, malformed}, {1, OPTIMIZED_KIND_SIG, malformed}}));
    EXPECT_EQ(COORD_Update(a, update.c_str(), kSignatures), ZET_E_UPDATE_ROLLED_BACK);
    EXPECT_EQ(footerDate(sig), kLayoutDate);
    // A stored file is its body plus the footer: 18 bytes of text and OPTIMIZED_FOOTER_SIZE. A
    // missing or emptied file would fail here.
    EXPECT_EQ(readBytes(folder.base + "0x10000001.STR").size(), strings.size() + OPTIMIZED_FOOTER_SIZE);
    EXPECT_EQ(backups(folder.dir.path), std::vector<std::string> {});
    EXPECT_EQ(detect(a, kTestString), 1u);
}

TEST_F(Updates, UpdatesThatWriteNothing)
{
    COORD_CLID* a = start();
    // Taken before any update file is written, so it lists only what the layout and the running
    // instance put there.
    const std::vector<std::string> layout = folderNames(folder.dir.path);
    Bytes moreThanCounted = buildSignatureContainer(folder.dir, 20250202, OPTIMIZED_KIND_SIG,
        {{1, OPTIMIZED_KIND_SIG, bothPatterns()}, {1, OPTIMIZED_KIND_STR, textBytes("strings")}});
    // The container was built with two items; with this byte set to 1 its header counts one while
    // the data of both is still there.
    moreThanCounted[16] = 1;
    Bytes runsPast = signatureContainer(20250202, bothPatterns());
    // Guards the iterator arithmetic below, since end() - 8 is undefined for a shorter vector. The
    // cut leaves the header as it was, so the items still claim bytes that are gone.
    ASSERT_GT(runsPast.size(), 8u);
    runsPast.erase(runsPast.end() - 8, runsPast.end());
    Bytes notAPackage(400, 0);
    // The row called "no file" is an existing file of zero bytes, which is a bad format. A path
    // with nothing behind it is tried after the loop and gives ZET_E_INVALID_HANDLE instead.
    const struct {
        const char* name;
        Bytes bytes;
        uint32_t magic;
        ZETRESULT result;
    } rows[] = {
        {"more items than the count", moreThanCounted, kSignatures, ZET_E_FAIL},
        {"items run past the data", runsPast, kSignatures, ZET_E_BAD_FORMAT},
        {"package without its mark", notAPackage, OPTIMIZED_MAGIC_PLUGINS, ZET_E_FAIL},
        {"no file", {}, kSignatures, ZET_E_BAD_FORMAT},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string update = file(row.bytes);
        EXPECT_EQ(COORD_Update(a, update.c_str(), row.magic), row.result);
        // The update file must go before the listing is compared, or "update.bin" would itself be
        // a difference from the layout.
        unlink(update.c_str());
        EXPECT_EQ(folderNames(folder.dir.path), layout);
        EXPECT_EQ(footerDate(sig), kLayoutDate);
        EXPECT_EQ(detect(a, kTestString), 1u);
        EXPECT_EQ(detect(a, kSecondPattern), 0u);
    }
    EXPECT_EQ(COORD_Update(a, (folder.dir.path + "/missing").c_str(), kSignatures), ZET_E_INVALID_HANDLE);
    EXPECT_EQ(COORD_Update(a, "", kSignatures), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(COORD_Update(nullptr, sig.c_str(), kSignatures), ZET_E_INVALID_PARAMETER);
}

TEST_F(Updates, AnUnconfiguredInstanceTakesOnlyEngineUpdates)
{
    // A configured instance runs beside the bare one, so the refusals below concern the state of
    // the instance that is asked, not the lack of any configured instance.
    start();
    COORD_CLID* bare = nullptr;
    ASSERT_EQ(COORD_Initialize(&bare, folder.base.c_str()), ZET_OK);
    instances.push_back(bare);
    const std::string update = file(signatureContainer(20250202, bothPatterns()));
    EXPECT_EQ(CanLaunchUpdate(bare, kSignatures), ZET_E_INVALID_STATE);
    EXPECT_EQ(COORD_Update(bare, update.c_str(), kSignatures), ZET_E_INVALID_STATE);
    // The same question with the data magic is granted. IsFunctionalityUpdate makes the same
    // split: 1 for data and plug-ins, 0 for signatures.
    EXPECT_EQ(CanLaunchUpdate(bare, OPTIMIZED_MAGIC_DATA), ZET_OK);
    EXPECT_EQ(footerDate(sig), kLayoutDate);
}

// The plug-in family's update carries its own reader as member 1018; a withheld or cut-short
// member leaves the installed reader in charge. A reader container without the reader module
// shows which one was used: it fails the update.
TEST_F(Updates, APackageReaderMemberIsUsedOnlyWhenWholeAndNotWithheld)
{
    COORD_CLID* a = start();
    // The two containers differ by one module, VEVEZOZO.DLL. An update that uses the first as its
    // reader fails with ZET_E_MODULE_NOT_FOUND, so a success with that member means it was passed
    // over.
    const Bytes noReader = packModules(folder.dir, {kKitDir + "VORN80.DLL"});
    const Bytes reader = packModules(folder.dir, {kKitDir + "VORN80.DLL", kKitDir + "VEVEZOZO.DLL"});
    const std::string util = folder.base + "0x10000015.UTIL";
    // Raised by one for each row, giving 20250301 to 20250304, so a date in the footer belongs to
    // one row and can't be left from an earlier one.
    uint32_t date = 20250300;
    const struct {
        const char* name;
        // Refers to noReader or reader above, which must outlive the table.
        const Bytes& member;
        std::string flags;
        bool cutShort;
        ZETRESULT result;
    } rows[] = {
        {"a member without the reader", noReader, "", false, ZET_E_MODULE_NOT_FOUND},
        {"the same member withheld", noReader, ":withheld", false, ZET_OK},
        {"the same member cut short", noReader, "", true, ZET_OK},
        {"a keyed reader", reader, ":key=5A", false, ZET_OK},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ++date;
        const Bytes container = buildSignatureContainer(folder.dir, date, 0x2C, {{1, OPTIMIZED_KIND_UTIL, kEmptyContainer}});
        Bytes package = buildPackage(folder.dir, {{1019, container, ""}, {1018, row.member, row.flags}});
        // The packager leaves one empty entry after the last member's data.
        if (row.cutShort) {
            // The cut has to reach past that empty entry into the data of member 1018, which is
            // why the reader is packed last; member 1019 stays whole.
            ASSERT_GT(package.size(), 100u);
            package.erase(package.end() - 100, package.end());
        }
        const std::string update = file(package);
        EXPECT_EQ(COORD_Update(a, update.c_str(), OPTIMIZED_MAGIC_PLUGINS), row.result);
        // Compares two truth values: after ZET_OK the footer must carry this row's date, and after
        // a failure it must not.
        EXPECT_EQ(footerDate(util) == date, row.result == ZET_OK);
        EXPECT_EQ(detect(a, kTestString), 1u);
    }
}

TEST_F(Updates, ADataUpdateKeepsTheOlderGenerationWhileItsObjectsLive)
{
    COORD_CLID* a = start();
    COORD_CLID* b = start();
    ASSERT_NE(b, nullptr);
    PELOAD_NODE* first = GLOBAL_pluginControl.newest;
    // The backup's name carries a version made from the generation's data date and its manager
    // date. The expected name is built from the first generation, as that is the one the backup
    // belongs to.
    const std::string backup
        = "0x1000000D_" + std::to_string(PELOAD_GENERATION_VERSION(kLayoutDate, first->managerDate)) + ".DAT";
    // An analysis configuration of the first generation lives across the update.
    MemoryAnalysis held(b, kTestString);
    dataUpdate(a);
    PELOAD_NODE* second = GLOBAL_pluginControl.newest;
    // Also catches a data update that failed, since the ASSERT inside dataUpdate does not end this
    // test.
    ASSERT_NE(second, first);
    EXPECT_EQ(second->dataDate, 20250404u);
    EXPECT_EQ(second->older, first);
    EXPECT_EQ(footerDate(folder.base + "0x1000000D.DAT"), 20250404u);
    EXPECT_EQ(backups(folder.dir.path), std::vector<std::string> {backup});
    // Both instances analyse with the new generation.
    EXPECT_EQ(detect(a, kTestString), 1u);
    // Instance b now works with two generations: held still has its objects from the first, while
    // this call opens and closes its own in the second.
    EXPECT_EQ(detect(b, kTestString), 1u);
    // The analyses above closed their own objects, and that must not free the first generation
    // while held is open.
    EXPECT_EQ(GLOBAL_pluginControl.newest->older, first);
    // The last object of the first generation goes; ending the enumeration frees the generation.
    held.close();
    // The old node and its backup file go together once nothing holds them. close() also nulled
    // the pointers in held, so the second call from its destructor does nothing.
    EXPECT_EQ(GLOBAL_pluginControl.newest, second);
    EXPECT_EQ(second->older, nullptr);
    EXPECT_EQ(backups(folder.dir.path), std::vector<std::string> {});
    EXPECT_EQ(detect(b, kTestString), 1u);
}

// A find record and the element it found come from the plug-ins of one generation; the
// generation must outlive them even when no data-manager object of it is left.
TEST_F(Updates, AnOpenFindRecordKeepsItsGenerationAcrossAnUpdate)
{
    COORD_CLID* a = start();
    COORD_CLID* b = start();
    ASSERT_NE(b, nullptr);
    PELOAD_NODE* first = GLOBAL_pluginControl.newest;
    ACCESS_FIND_RECORD* record = nullptr;
    ZETFWDAT_OBJECT* found = nullptr;
    // Called directly rather than through MemoryAnalysis, which would also open an element and a
    // configuration. Here only the record and the found element can hold the generation.
    ASSERT_EQ(COORD_ACCESS_FindFirst(b, kMemoryElements, nullptr, nullptr, &record, &found), ZET_OK);
    ASSERT_NE(found, nullptr);
    dataUpdate(a);
    PELOAD_NODE* second = GLOBAL_pluginControl.newest;
    ASSERT_NE(second, first);
    EXPECT_EQ(second->older, first) << "the older generation was freed under an open find record";
    // Whole analyses on both instances open and close objects of the new generation. The check
    // after them shows that this traffic does not release the older one.
    EXPECT_EQ(detect(a, kTestString), 1u);
    EXPECT_EQ(detect(b, kTestString), 1u);
    EXPECT_EQ(second->older, first);

    // The record's plug-in code still runs; the element goes first and the record last.
    ZETFWDAT_OBJECT* next = nullptr;
    // This enumeration yields a single element, so the second step ends it and leaves next null.
    EXPECT_EQ(COORD_ACCESS_FindNext(b, record, &next), ZET_W_NO_MORE_ITEMS);
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(COORD_ACCESS_ReleaseAccessElement(b, found), ZET_OK);
    EXPECT_EQ(second->older, first) << "the find record still holds it";
    EXPECT_EQ(COORD_ACCESS_FindClose(b, record), ZET_OK);
    // Closing the record was the last hold: the list is down to the second generation, and the
    // backup is gone as well.
    EXPECT_EQ(GLOBAL_pluginControl.newest, second);
    EXPECT_EQ(second->older, nullptr);
    EXPECT_EQ(backups(folder.dir.path), std::vector<std::string> {});
    EXPECT_EQ(detect(b, kTestString), 1u);
}

struct CallbackUpdate {
    COORD_CLID* instance;
    std::string path;
    int calls = 0;
    // Starts as a failure, so an update that never ran can't be taken for a success. The updating
    // thread writes it, and the join in the callback makes the value visible to the reader without
    // a lock.
    ZETRESULT result = ZET_E_FAIL;
};

// The client's callback updates from another thread and waits for it: the update's exclusive
// hold can only come while the analysis has handed its shared hold back.
ZETRESULT updateFromCallback(void*, void* userData)
{
    auto* update = static_cast<CallbackUpdate*>(userData);
    ++update->calls;
    // The join keeps the callback from returning before the update is done. If the analysis kept
    // its hold during the callback, the two would wait for each other and the test would hang
    // rather than fail.
    std::thread([update] { update->result = COORD_Update(update->instance, update->path.c_str(), kSignatures); }).join();
    return ZET_OK;
}

TEST_F(Updates, AnUpdateRunsWhileAClientCallbackRuns)
{
    COORD_CLID* a = start();
    // The update has the layout's own date and its one pattern, so the expected detection is 1
    // both before and after it.
    const std::string update = file(signatureContainer(kLayoutDate, buildSignatureSet(folder.dir, {{1, kTestString}})));
    MemoryAnalysis analysis(a, kTestString);
    CallbackUpdate report {a, update};
    EXPECT_EQ(COORD_ANALYZER_Analize(a, analysis.element, analysis.config, updateFromCallback, &report), ZET_OK);
    EXPECT_EQ(report.calls, 1);
    EXPECT_EQ(report.result, ZET_OK);
    // Read from a configuration that was opened before the update ran, so its detection must still
    // be reachable afterwards.
    EXPECT_EQ(analysis.detected(), 1u);
}

// Eight threads analyse on two instances while one thread keeps replacing the signature set.
TEST_F(Updates, AnalysesAndUpdatesRunTogether)
{
    COORD_CLID* pair[2] = {start(), start()};
    ASSERT_NE(pair[1], nullptr);
    // Two names of their own, because file() has one path and the second update would overwrite
    // the first.
    const std::string updates[2] = {folder.dir.path + "/one.bin", folder.dir.path + "/two.bin"};
    writeBytes(updates[0], signatureContainer(20250601, bothPatterns()));
    // Pattern 1 is in both sets, so an analysis must detect 1 whichever is in force. Their dates
    // and contents differ, so taking turns never offers the container that was installed just
    // before.
    writeBytes(updates[1], signatureContainer(20250602, buildSignatureSet(folder.dir, {{1, kTestString}})));
    std::atomic<bool> stop {false};
    std::atomic<int> badAnalyses {0};
    std::atomic<int> analyses {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the thread runs. Even numbers
        // use the first instance and odd ones the second, four threads each.
        threads.emplace_back([&, t] {
            while (!stop) {
                // Made anew in each round, so opening and closing run against the updates as well
                // as the analysis itself.
                MemoryAnalysis analysis(pair[t % 2], kTestString);
                int calls = 0;
                const ZETRESULT r
                    = COORD_ANALYZER_Analize(analysis.instance, analysis.element, analysis.config, countCallback, &calls);
                if (r != ZET_OK || calls != 1 || analysis.detected() != 1)
                    ++badAnalyses;
                ++analyses;
            }
        });
    }
    std::vector<ZETRESULT> results;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Only this thread updates, so results needs no lock. The instance changes along with the
    // file, so the updates come from both instances.
    for (size_t n = 0; std::chrono::steady_clock::now() < end; ++n)
        results.push_back(COORD_Update(pair[n % 2], updates[n % 2].c_str(), kSignatures));
    // Must be set before the joins, as the workers leave their loops only when they see it.
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    // Low bounds that only show both sides really ran during the ten seconds; they say nothing
    // about speed.
    EXPECT_GT(results.size(), 2u);
    EXPECT_EQ(std::count(results.begin(), results.end(), ZET_OK), static_cast<long>(results.size()));
    EXPECT_GT(analyses.load(), 8);
    EXPECT_EQ(badAnalyses.load(), 0);
    EXPECT_EQ(backups(folder.dir.path), std::vector<std::string> {});
}

// The reader of the newest generation, called directly.
TEST_F(Updates, TheContainerReaderAnswersItsNineEntries)
{
    // An instance has to be running so that there is a newest generation whose reader can be
    // taken.
    start();
    const SigCvApi& api = GLOBAL_pluginControl.newest->sigCv;
    ASSERT_NE(api.LoadContainer, nullptr);
    const Bytes plain = buildSignatureContainer(folder.dir, 20250505, 0x211,
        {{7, OPTIMIZED_KIND_SIG, textBytes("seven")}, {8, OPTIMIZED_KIND_STR, {}}});
    // The same container as member 1019 of a package, keyed and placed after an unrelated member.
    // The loop then expects identical answers from both forms.
    const Bytes package = buildPackage(folder.dir, {{1018, textBytes("other"), ""}, {1019, plain, ":key=A5"}});
    for (const Bytes* bytes : {&plain, &package}) {
        void* container = nullptr;
        ASSERT_EQ(api.LoadContainer(bytes->data(), static_cast<uint32_t>(bytes->size()), &container), ZET_OK);
        const auto info = [&](uint32_t which) {
            uint32_t word = 0;
            uint32_t size = sizeof word;
            EXPECT_EQ(api.Container_GetInfo(container, which, &word, &size), ZET_OK);
            return word;
        };
        // The selectors used here are 1 for the date, 5 for the number of items and 6 for the
        // kinds word.
        EXPECT_EQ(info(1), 20250505u);
        EXPECT_EQ(info(5), 2u);
        EXPECT_EQ(info(6), 0x211u);
        void* item = nullptr;
        ASSERT_EQ(api.GetFirstOptimized(container, &item), ZET_OK);
        // The count covers containers and items alike: the container and its first item make 2.
        // Releasing the items brings it to 1, and releasing the container to 0.
        EXPECT_EQ(api.GetNumberOfObjects(), 2u);
        uint32_t word = 0;
        uint32_t size = sizeof word;
        EXPECT_EQ(api.Optimized_GetInfo(item, 0, &word, &size), ZET_OK);
        EXPECT_EQ(word, 7u);
        EXPECT_EQ(api.Optimized_GetInfo(item, 6, &word, &size), ZET_OK);
        EXPECT_EQ(word, OPTIMIZED_KIND_SIG);
        uint32_t needed = 0;
        // A null buffer asks for the length alone, 5 for "seven".
        ASSERT_EQ(api.GetData(item, nullptr, &needed), ZET_OK);
        EXPECT_EQ(needed, 5u);
        char data[8] = {};
        // One byte less than the item needs. The size is both input and output, so it is set again
        // before the call that succeeds.
        size = 4;
        EXPECT_EQ(api.GetData(item, data, &size), ZET_W_BUFFER_TOO_SMALL);
        size = sizeof data;
        ASSERT_EQ(api.GetData(item, data, &size), ZET_OK);
        EXPECT_EQ(std::string(data, size), "seven");
        EXPECT_EQ(api.pfnOptimizedRelease(item), ZET_OK);
        // The first item is already released, so the position in the enumeration is kept by the
        // container and not by the item.
        ASSERT_EQ(api.GetNextOptimized(container, &item), ZET_OK);
        ASSERT_EQ(api.GetData(item, nullptr, &needed), ZET_OK);
        // An item without data is a valid item: it is found and released like the other, with a
        // length of 0.
        EXPECT_EQ(needed, 0u);
        EXPECT_EQ(api.pfnOptimizedRelease(item), ZET_OK);
        EXPECT_EQ(api.GetNextOptimized(container, &item), ZET_W_NO_MORE_ITEMS);
        EXPECT_EQ(api.GetNumberOfObjects(), 1u);
        EXPECT_EQ(api.pfnContainerRelease(container), ZET_OK);
        EXPECT_EQ(api.GetNumberOfObjects(), 0u);
    }
    const Bytes withheld = buildPackage(folder.dir, {{1019, plain, ":withheld"}});
    // A single missing byte at the end is enough for the reader to refuse the container.
    const Bytes cut(plain.begin(), plain.end() - 1);
    for (const Bytes* bytes : {&withheld, &cut}) {
        void* container = nullptr;
        EXPECT_EQ(api.LoadContainer(bytes->data(), static_cast<uint32_t>(bytes->size()), &container), ZET_E_BAD_FORMAT);
        // A failed load hands out nothing to release, and the count after the loop confirms that
        // no object was left behind.
        EXPECT_EQ(container, nullptr);
    }
    EXPECT_EQ(api.GetNumberOfObjects(), 0u);
}

// Item data of every length around a word, and one of many pages, arrive byte for byte from a
// plain container and from packages whose member is combined with a key.
TEST_F(Updates, TheContainerReaderHandsEveryItemByteForByte)
{
    start();
    const SigCvApi& api = GLOBAL_pluginControl.newest->sigCv;
    ASSERT_NE(api.LoadContainer, nullptr);
    std::vector<ContainerItem> items;
    // The lengths lie around 4 and 8, and the two long ones, 4096 + 3 and 1048576 + 3, end three
    // bytes past a multiple of four. A copy that works in whole words must still get the tail
    // right.
    for (const uint32_t length : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 4099u, 1048576u + 3u}) {
        Bytes data(length);
        for (uint32_t i = 0; i < length; ++i)
            data[i] = static_cast<uint8_t>(i * 131u + length);
        // The length doubles as the item's type, so no two items share one. It also shifts the
        // byte pattern: length 5 gives 5, 136, 11, 142, 17, so swapped or displaced data would
        // show.
        items.push_back({length, OPTIMIZED_KIND_SIG, data});
    }
    const Bytes plain = buildSignatureContainer(folder.dir, 20250505, OPTIMIZED_KIND_SIG, items);
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"plain", plain},
        {"key A5", buildPackage(folder.dir, {{1019, plain, ":key=A5"}})},
        {"key 01, after another member", buildPackage(folder.dir, {{1018, textBytes("odd"), ""}, {1019, plain, ":key=01"}})},
        {"key FF", buildPackage(folder.dir, {{1019, plain, ":key=FF"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        void* container = nullptr;
        ASSERT_EQ(api.LoadContainer(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &container), ZET_OK);
        void* item = nullptr;
        // Holds the result of the step that fetched the current item. The loop checks it before
        // using the item, and after the last one it must be ZET_W_NO_MORE_ITEMS.
        ZETRESULT r = api.GetFirstOptimized(container, &item);
        for (const ContainerItem& expected : items) {
            ASSERT_EQ(r, ZET_OK);
            // One byte more than the item: the reader must write no further than its data.
            Bytes data(expected.data.size() + 1, 0xEE);
            // The spare byte is part of the offered capacity, so the reader has to report the
            // item's own length and leave the 0xEE behind it alone.
            uint32_t size = static_cast<uint32_t>(data.size());
            ASSERT_EQ(api.GetData(item, data.data(), &size), ZET_OK);
            ASSERT_EQ(size, expected.data.size());
            EXPECT_EQ(data.back(), 0xEE);
            // Dropped once it has been checked, so that the vectors compared next have equal
            // length.
            data.pop_back();
            EXPECT_TRUE(data == expected.data) << "item of " << expected.data.size() << " bytes";
            EXPECT_EQ(api.pfnOptimizedRelease(item), ZET_OK);
            r = api.GetNextOptimized(container, &item);
        }
        EXPECT_EQ(r, ZET_W_NO_MORE_ITEMS);
        EXPECT_EQ(api.pfnContainerRelease(container), ZET_OK);
    }
}

// The instance with the most subsystems leads; among equals the last in key order.
TEST(UpdateSteps, TheLeaderHasTheMostSubsystems)
{
    // Zeroed structures are enough here; only subsystemMask is filled in, and none of the
    // instances is initialized through COORD_Initialize.
    COORD_CLID instances[4] {};
    // The masks have 4, 6, 2 and 6 bits set. Among the first three the second one leads, and the
    // fourth makes a tie with it.
    const uint32_t masks[4] = {0x27, 0x3F, 0x18, 0x3F};
    PDICTIONARY dictionary = nullptr;
    ASSERT_EQ(PCreateDictionary(compareFunction, nullptr, &dictionary), ZET_OK);
    // The key is the instance's address as a 32-bit word. The value stored with it is 0, so the
    // search has only the key to find the instance by.
    const auto key = [&](uint32_t i) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&instances[i])); };
    const auto add = [&](uint32_t i) {
        uint32_t previous = 0;
        instances[i].subsystemMask = masks[i];
        EXPECT_EQ(PInsertDictionary(dictionary, key(i), 0, &previous), ZET_OK);
    };
    const auto leader = [&] {
        UPDATE_LEADER_SEARCH search {nullptr, 0};
        EXPECT_EQ(IterateThroughAllElements(dictionary, UPDATE_FoundClidWithMoreSubSystemsIterator, &search), ZET_OK);
        return search.leader;
    };
    for (uint32_t i = 0; i < 3; ++i)
        add(i);
    EXPECT_EQ(leader(), &instances[1]);
    // A second instance of mask 0x3F: the later key leads.
    add(3);
    // Compares the keys and not the indices, because a tie is settled by the dictionary's order.
    EXPECT_EQ(leader(), key(3) > key(1) ? &instances[3] : &instances[1]);
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t value = 0;
        PRemoveDictionary(dictionary, key(i), &value);
    }
    PDestroyDictionary(dictionary);
}

TEST(UpdateSteps, SmallAnswers)
{
    EXPECT_EQ(IsFunctionalityUpdate(OPTIMIZED_MAGIC_DATA), 1u);
    EXPECT_EQ(IsFunctionalityUpdate(OPTIMIZED_MAGIC_PLUGINS), 1u);
    EXPECT_EQ(IsFunctionalityUpdate(kSignatures), 0u);
    // 0x27 is 100111 in binary, so four bits are set.
    EXPECT_EQ(UPDATE_HowManySubSystemHas(0x27), 4u);
    EXPECT_EQ(GetExternalVersion(1, 2), 0x01060003u);
    int context = 0;
    // The iterator and the context are both given, so the null dictionary alone causes the
    // refusal.
    EXPECT_EQ(IterateThroughAllElements(nullptr, UPDATE_UpdateRASIterator, &context), ZET_E_INVALID_PARAMETER);
}

} // namespace
