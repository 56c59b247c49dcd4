/*
 * Runs the hx_xmlcatalog program as a child process and checks its exit status, both output
 * streams and the database it leaves. Each test gets a temporary data folder of its own, which the
 * child finds through APP_DATAPATH. Stored rows are read back with the sqlcipher program under the
 * key from that folder's secrets file, so the tool is not its own only witness.
 */
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using hx::test::ChildOptions;
using hx::test::ChildResult;

class XmlCatalogToolTest : public ::testing::Test {
protected:
    void SetUp() override { hx::test::makeDataFolder(_data.path()); }

    ChildResult run(std::vector<std::string> arguments) const
    {
        arguments.insert(arguments.begin(), hx::test::programPath("hx_xmlcatalog"));
        ChildOptions options;
        options.env = {{"APP_DATAPATH", _data.path()}};
        return hx::test::runChild(arguments, options);
    }

    // Cuts the key out of the file's text without parsing the JSON. The searched text is 19
    // characters long, so at + 19 is the first character of the value, which runs to the next
    // quote. The entry must be present with exactly one space after its colon.
    std::string key() const
    {
        const std::string secrets = hx::test::readFile(_data / "etc/hx_secrets.json");
        const auto at = secrets.find("\"storage.db_key\": \"");
        const auto start = at + 19;
        return secrets.substr(start, secrets.find('"', start) - start);
    }

    hx::test::TempDir _data;
};

// Without --db the tool works on etc/xml_catalog.db in the data folder, and the file it creates
// must be accessible to its owner alone.
TEST_F(XmlCatalogToolTest, CreateAddGetOnTheDefaultDatabase)
{
    const std::string db = _data / "etc/xml_catalog.db";
    ASSERT_EQ(run({"create"}).exitCode, 0);
    struct stat st {};
    ASSERT_EQ(::stat(db.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Bytes that are no text at all come back as they went in.
    const std::string a = "<Catalog a=\"1\"/>\n";
    // The explicit length is needed because the text holds a zero byte, at which construction from
    // a plain literal would stop.
    const std::string b = std::string("<Catalog>\0\xff\r\n</Catalog>", 22);
    hx::test::writeFile(_data / "a.xml", a);
    hx::test::writeFile(_data / "b.xml", b);
    ASSERT_EQ(run({"add", "3", _data / "a.xml"}).exitCode, 0);
    // Adding under an id already in use keeps the earlier row: get then returns the later catalog,
    // and the count below finds two rows for id 3.
    ASSERT_EQ(run({"add", "3", _data / "b.xml"}).exitCode, 0);

    const ChildResult got = run({"get", "3"});
    EXPECT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(got.out, b);
    EXPECT_EQ(got.err, "");

    const auto rows = hx::test::runSqlcipher(
        db, "PRAGMA key='" + key() + "';\nSELECT catalog_id, count(*) FROM xml_catalogs GROUP BY catalog_id;\n");
    EXPECT_EQ(rows.out, "3|2\n") << rows.err;
    const auto schema = hx::test::runSqlcipher(db, "PRAGMA key='" + key() + "';\n.schema\n");
    EXPECT_NE(schema.out.find("CREATE TABLE xml_catalogs(id INTEGER PRIMARY KEY AUTOINCREMENT,catalog_id   INTEGER  "
                              "NOT NULL,xml_catalog  BLOB     NOT NULL);"),
              std::string::npos)
        << schema.out;
}

// An empty catalog must not be taken for a missing one: both have nothing to print, but this one
// exits 0 and a missing one fails with a message.
TEST_F(XmlCatalogToolTest, EmptyCatalogIsStoredAndRead)
{
    const std::string db = _data / "own.db";
    ASSERT_EQ(run({"--db", db, "create"}).exitCode, 0);
    hx::test::writeFile(_data / "empty.xml", "");
    ASSERT_EQ(run({"--db", db, "add", "2", _data / "empty.xml"}).exitCode, 0);
    const ChildResult got = run({"--db", db, "get", "2"});
    EXPECT_EQ(got.exitCode, 0) << got.err;
    EXPECT_EQ(got.out, "");
}

TEST_F(XmlCatalogToolTest, FailuresGiveOneLineAndStatusOne)
{
    const std::string db = _data / "own.db";
    const std::string missing = _data / "missing.db";
    ASSERT_EQ(run({"--db", db, "create"}).exitCode, 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    // Each case has a single cause. The add to a missing database names a readable file, so only
    // the database can be at fault, and the last case fails because only own.db was created here,
    // not the default one.
    const Case cases[] = {
        {{"--db", missing, "get", "1"}, "cannot open database " + missing + "\n"},
        {{"--db", missing, "add", "1", _data / "etc/hx_secrets.json"}, "cannot open database " + missing + "\n"},
        {{"--db", db, "add", "1", _data / "nothing.xml"}, "cannot read " + _data / "nothing.xml" + "\n"},
        {{"--db", db, "get", "7"}, "no catalog 7 in " + db + "\n"},
        {{"--db", _data / "no/folder.db", "create"}, "cannot open database " + _data / "no/folder.db" + "\n"},
        {{"get", "1"}, "cannot open database " + _data / "etc/xml_catalog.db" + "\n"},
    };
    for (const auto& c : cases) {
        const ChildResult result = run(c.arguments);
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.exitCode, 1) << c.line;
        EXPECT_EQ(result.err, c.line);
        EXPECT_EQ(result.out, "");
    }
    // Neither get nor add may create the database it fails to find; that is left to create.
    EXPECT_FALSE(hx::test::fileExists(missing));
}

// Covers wrong argument counts, ids that are not entirely a number such as "3x" or an empty text,
// an unknown command, and --db with its path absent or empty.
TEST_F(XmlCatalogToolTest, BadArgumentsGiveUsageAndStatusTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"create", "extra"},
        {"add", "3"},
        {"add", "x", "f"},
        {"get"},
        {"get", "3x"},
        {"get", ""},
        {"remove", "3"},
        {"--db"},
        {"--db", "", "create"},
    };
    for (const auto& arguments : cases) {
        const ChildResult result = run(arguments);
        EXPECT_EQ(result.exitCode, 2) << ::testing::PrintToString(arguments);
        EXPECT_NE(result.err.find("usage: hx_xmlcatalog"), std::string::npos);
    }
}

} // namespace
