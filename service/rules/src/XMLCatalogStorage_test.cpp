/*
 * Runs the catalog store against a real SQLCipher file in the fixture's data folder. The fixture
 * builds the store unconnected, so tests that need rows call connectCatalogs first, while the
 * connection tests drive the store themselves. Results are checked through return values,
 * read-back text and captured "db" log lines, so rewording a log message breaks these tests.
 */
#include "RulesTestFixture.h"

#include "hx/test/LogCapture.h"

namespace {

using hx::test::LogCapture;

class XMLCatalogStorageTest : public hx::test::RulesTest {
protected:
    std::string dbPath() const { return dir / "etc/xml_catalog.db"; }
};

TEST_F(XMLCatalogStorageTest, ConnectNeedsAnExistingDatabaseAndKeepsTheFirst)
{
    LogCapture log("db");
    EXPECT_FALSE(catalogs->connectDb(dbPath().c_str()));
    // SQLite creates a missing file on open by default; the failed connect must not leave an empty
    // database behind.
    EXPECT_FALSE(hx::test::fileExists(dbPath()));

    ASSERT_TRUE(catalogs->createEmptyDb(dbPath().c_str()));
    EXPECT_TRUE(catalogs->connectDb(dbPath().c_str()));
    log.clear();
    // Any later path is ignored: the first connection stays.
    EXPECT_TRUE(catalogs->connectDb((dir / "elsewhere.db").c_str()));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"INFO Connecting to the DB", "INFO Already connected"}));
    EXPECT_FALSE(hx::test::fileExists(dir / "elsewhere.db"));
}

TEST_F(XMLCatalogStorageTest, ReadsAndWritesBeforeAConnectFailToPrepare)
{
    LogCapture log("db");
    std::string xml = "kept";
    const unsigned char byte = 'x';
    EXPECT_FALSE(catalogs->getXMLCatalog(1, xml));
    EXPECT_FALSE(catalogs->addXMLCatalogFromBuffer(1, &byte, 1));
    EXPECT_EQ(xml, "kept");
    // One error from the read and one from the write, since both must prepare a statement.
    EXPECT_EQ(log.count("ERROR Failed to build sql request with error: "), 2u);

    log.clear();
    catalogs->printXMLCatalog(2);
    const std::string hyphens(44, '-');
    const auto lines = log.lines();
    // Stops here on a wrong count, because the indexing below would run past the end.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "DEBUG XML id = 2");
    EXPECT_EQ(lines[1], "DEBUG " + hyphens);
    // rfind with position 0 is a prefix test; the SQLite error text that follows is left open.
    EXPECT_EQ(lines[2].rfind("ERROR Failed to build sql request with error: ", 0), 0u);
    // The failed read leaves the text empty, yet it is still printed between the two rules.
    EXPECT_EQ(lines[3], "DEBUG ");
    EXPECT_EQ(lines[4], "DEBUG " + hyphens);
}

TEST_F(XMLCatalogStorageTest, RowsReadBackAsStored)
{
    connectCatalogs();
    struct Case {
        const char* name;
        int id;
        std::vector<std::string> stored;
        std::string expected;
    };
    // The cases share one database, so their ids must differ. The explicit length 8 (3 + 1 + 4
    // bytes) keeps the text from ending at its NUL.
    const std::vector<Case> cases = {
        {"missing row leaves the text", 7, {}, "untouched"},
        {"zero-length blob", 4, {""}, ""},
        {"newest of two rows", 3, {"<a/>", "<b/>"}, "<b/>"},
        {"bytes with NUL", 5, {std::string("<x>\0</x>", 8)}, std::string("<x>\0</x>", 8)},
    };
    for (const auto& c : cases) {
        for (const auto& text : c.stored) {
            // Gives the empty blob a valid address with size 0, so it cannot be mistaken for a
            // null pointer.
            static const unsigned char none = 0;
            const auto* data = text.empty() ? &none : reinterpret_cast<const unsigned char*>(text.data());
            ASSERT_TRUE(catalogs->addXMLCatalogFromBuffer(c.id, data, static_cast<int>(text.size()))) << c.name;
        }
        std::string xml = "untouched";
        EXPECT_TRUE(catalogs->getXMLCatalog(c.id, xml)) << c.name;
        EXPECT_EQ(xml, c.expected) << c.name;
    }
    // Counts rows from outside the store, with the key the fixture gave Storage. Id 3 keeps both
    // rows, so adding does not replace, and reading id 7 created none.
    const auto rows = hx::test::runSqlcipher(
        dbPath(), "PRAGMA key='test-key-1';\nSELECT catalog_id, count(*) FROM xml_catalogs GROUP BY catalog_id;\n");
    EXPECT_EQ(rows.out, "3|2\n4|1\n5|1\n") << rows.err;
}

TEST_F(XMLCatalogStorageTest, BadInputIsRefusedAndNothingStored)
{
    connectCatalogs();
    LogCapture log("db");
    EXPECT_FALSE(catalogs->addXMLCatalogFromBuffer(2, nullptr, 4));
    EXPECT_TRUE(log.contains("WARN XMLCatalogStorage Got NULL pointer"));

    log.clear();
    EXPECT_FALSE(catalogs->addXMLCatalogFromFile(2, (dir / "missing.xml").c_str()));
    EXPECT_TRUE(log.lines().empty());

    std::string xml = "none";
    // A missing row also reads as true, so only the unchanged text proves that nothing was stored.
    EXPECT_TRUE(catalogs->getXMLCatalog(2, xml));
    EXPECT_EQ(xml, "none");
}

TEST_F(XMLCatalogStorageTest, FileIsStoredWhole)
{
    connectCatalogs();
    const std::string text = "<pbm>\n  <rules/>\n</pbm>\n";
    hx::test::writeFile(dir / "rules.xml", text);
    LogCapture log("db");
    ASSERT_TRUE(catalogs->addXMLCatalogFromFile(2, (dir / "rules.xml").c_str()));
    EXPECT_TRUE(log.contains("DEBUG XMLCatalog size = " + std::to_string(text.size())));
    std::string xml;
    ASSERT_TRUE(catalogs->getXMLCatalog(2, xml));
    EXPECT_EQ(xml, text);

    log.clear();
    catalogs->printXMLCatalog(2);
    EXPECT_TRUE(log.contains("DEBUG " + text));
}

TEST_F(XMLCatalogStorageTest, DefaultPathIsUnderTheDataFolder)
{
    EXPECT_EQ(catalogs->generatePath("/some/where.db"), "/some/where.db");
    const std::string path = catalogs->generatePath(nullptr);
    // Only the ending is compared, as the data folder varies. A path shorter than the 19-character
    // ending would make substr throw.
    EXPECT_EQ(path.substr(path.size() - std::string("/etc/xml_catalog.db").size()), "/etc/xml_catalog.db");
}

} // namespace
