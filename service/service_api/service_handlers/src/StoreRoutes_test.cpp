// The "Quarantine" and "Reports" routes.
#include "HandlersFixture.h"

#include <Tivor/Base/SecretStore.h>
#include <Tivor/Quarantine/QuarantineManager.h>
#include <Tivor/Reports/ReportManager.h>
#include <Tivor/Sample/Sample.h>
#include <Tivor/Storage/Storage.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace Tivor::ServiceAPI::Testing {
namespace {

// The "Quarantine" and "Reports" routes against a real quarantine and report database.
class StoreRoutesTest : public HandlersTest {
protected:
    // Both stores are built here and handed to the fixture as raw pointers, quarantine and
    // reports, so they have to exist before the server starts. Storage comes first because both
    // managers are given it. A failing ASSERT leaves only this function.
    void beforeServerStarts() override
    {
        storage = std::make_unique<Storage>("routes-test-key");
        store = std::make_unique<QuarantineManager>(dir.path(), *secrets, *storage,
                                                    [](const std::string&) { return uint64_t{30}; });
        ASSERT_TRUE(store->initialize());
        quarantine = store.get();
        ReportManager::Options options;
        options.dataFolder = dir.path();
        options.storage = storage.get();
        reportStore = std::make_unique<ReportManager>(options);
        ASSERT_TRUE(reportStore->connectDb());
        reports = reportStore.get();
        // quarantineFile() writes its files into this folder.
        hx::test::makeFolders(dir / "q");
    }

    // The base tear-down runs first, while the managers behind the fixture's raw pointers still
    // exist. Only then are they destroyed, and storage, which both use, goes last with the fixture
    // object.
    void TearDown() override
    {
        HandlersTest::TearDown();
        store.reset();
        reportStore.reset();
    }

    // Writes a small file, describes it as a detected sample and adds it to the quarantine. The
    // returned original path is the name by which the routes address the item.
    std::string quarantineFile(const std::string& name, const std::string& type)
    {
        const std::string path = dir / ("q/" + name);
        hx::test::writeFile(path, "HX-TEST-" + name);
        Sample sample;
        sample.set(Sample::FILENAME, path);
        sample.set(Sample::MALWARE_TYPE, type);
        // What the scan that detected it hands on.
        struct stat info {};
        // The identity is taken after the file is written, since writing changes what lstat
        // reports. lstat describes the path itself and does not follow a link.
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        sample.analysed = Sample::FileIdentity::of(info, {});
        EXPECT_TRUE(store->add(&sample, false, false));
        return path;
    }

    // Declared before the managers that are built on it, so it is destroyed after them.
    std::unique_ptr<Storage> storage;
    std::unique_ptr<QuarantineManager> store;
    std::unique_ptr<ReportManager> reportStore;
};

MsgArgsQuarantineItem itemArgs(const std::vector<std::string>& paths)
{
    MsgArgsQuarantineItem args;
    for (const std::string& path : paths) {
        args.add_filename(path);
    }
    return args;
}

// The rows share one quarantine and run in order, so each starts from the state the previous one
// left. Items m and s are quarantined beforehand; unknown never exists, and other is an ordinary
// file that was never quarantined.
TEST_F(StoreRoutesTest, QuarantineRoutesAnswerTheManagersResults)
{
    const std::string m = quarantineFile("m.txt", "100");
    const std::string s = quarantineFile("s.txt", "20");
    const std::string unknown = dir / "q/unknown.txt";
    const std::string other = dir / "hostname";
    hx::test::writeFile(other, "host");
    MsgArgsQuarantineFilter all;
    all.set_filter(0);

    struct Row {
        std::string operation;
        std::string data;
        std::string error;
    };
    // Where a request names m and unknown, the error lists only unknown, so one bad path does not
    // spoil the rest. The restore of m in the fifth row is what lets the last row take it back
    // without an error.
    const std::vector<Row> rows = {
        {"getItemsCount", encode(all), ""},
        {"getItemInfo", encode(itemArgs({m, unknown})), "can't get info " + unknown + "; "},
        {"deleteItem", encode(itemArgs({unknown})), "can't delete " + unknown + "; "},
        {"unRestoreItem", encode(itemArgs({other})), "can't unrestore " + other + "; "},
        {"restoreItem", encode(itemArgs({m, unknown})), "can't restore " + unknown + "; "},
        {"unRestoreItem", encode(itemArgs({m})), ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.operation);
        EXPECT_EQ(ask("Quarantine", row.operation, row.data).error(), row.error);
    }
    // The refused unRestoreItem must not have touched a file that was never quarantined.
    EXPECT_EQ(hx::test::readFile(other), "host");
    // Restored by the fifth row and quarantined again by the sixth, m is gone from its original
    // place.
    EXPECT_FALSE(hx::test::fileExists(m));
    // The last byte is the count: m and s, as before the rows ran.
    EXPECT_EQ(hx::test::toHex(ask("Quarantine", "getItemsCount", encode(all)).result()), "0802");

    MsgArgsQuarantineItemInfo items;
    ASSERT_TRUE(items.ParseFromString(ask("Quarantine", "getItems", encode(all)).result()));
    ASSERT_EQ(items.items_size(), 2);
    // The order of the items is not assumed; the expected type is picked by original path, "20"
    // for s and "100" for m.
    for (const QuarantineInfo& item : items.items()) {
        EXPECT_EQ(item.discardinfo().flags(), 7u);
        EXPECT_FALSE(item.excluded());
        EXPECT_EQ(item.malwaretype(), item.originalpath() == s ? "20" : "100");
    }

    // Two complete keys and an incomplete one: two entries, no new item.
    MsgArgsQuarantineExcludes excludes;
    excludes.set_operation(EXCLUSIONS_ADD);
    for (const auto& [flags, hash] : std::vector<std::pair<uint32_t, std::string>>{
             {7, "00112233445566778899aabbccddeeff"}, {7, "ffeeddccbbaa99887766554433221100"}, {3, ""}}) {
        QuarantineItemDiscardInfo* key = excludes.add_items();
        key->set_flags(flags);
        key->set_size(10);
        key->set_crc32(1234);
        key->set_hash(hash);
    }
    EXPECT_EQ(ask("Quarantine", "setExcludes", encode(excludes)).error(), "");
    // The count rises from 2 to 4 because it includes the two accepted exclusions, while getItems
    // below still lists only the two files.
    EXPECT_EQ(hx::test::toHex(ask("Quarantine", "getItemsCount", encode(all)).result()), "0804");
    ASSERT_TRUE(items.ParseFromString(ask("Quarantine", "getItems", encode(all)).result()));
    EXPECT_EQ(items.items_size(), 2);

    EXPECT_EQ(ask("Quarantine", "deleteItem", encode(itemArgs({s}))).error(), "");
    // Deleting an item also removes its stored archive, whose path is derived from the original
    // path.
    EXPECT_FALSE(hx::test::fileExists(store->generateZipPath(s)));
}

// The report database is new and no event is added, so the expected answers are those for empty
// tables. Comparing raw bytes also pins which fields are written out.
TEST_F(StoreRoutesTest, ReportRoutesAnswerTheReportDatabase)
{
    EXPECT_EQ(hx::test::toHex(ask("Reports", "getStatCounters").result()), "08001000");
    EXPECT_EQ(ask("Reports", "resetEvents").error(), "");
    EXPECT_EQ(hx::test::toHex(ask("Reports", "getEvents", hx::test::fromHex("0800")).result()),
              "12110880808080f8ffffffff0110ffffffff07");
    EXPECT_EQ(hx::test::toHex(ask("Reports", "getUrlStatCounters", hx::test::fromHex("0800")).result()),
              "0a02080112110880808080f8ffffffff0110ffffffff07");
    EXPECT_EQ(ask("Reports", "resetUrlStatCounters").error(), "");
    // The same bytes as before the reset, as there was nothing to clear.
    EXPECT_EQ(hx::test::toHex(ask("Reports", "getUrlStatCounters", hx::test::fromHex("0800")).result()),
              "0a02080112110880808080f8ffffffff0110ffffffff07");
    MsgArgsReportParameters counts;
    counts.set_timespan(REPORT_TIMESPAN_ALL);
    counts.add_eventstypes("QUARANTINE");
    // Only the absence of an error is checked here, not the count itself.
    EXPECT_EQ(ask("Reports", "getEventsCount", encode(counts)).error(), "");
}

} // namespace
} // namespace Tivor::ServiceAPI::Testing
