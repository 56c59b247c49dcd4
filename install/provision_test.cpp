#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// The build tree stands in for the installation folder: its programs are in bin/.
ChildResult provision(const std::string& data, const std::string& app = HX_BINARY_DIR)
{
    // Provisioning runs several tools, each opening an encrypted database; under a loaded
    // parallel test run that takes longer than one tool's usual bound.
    return runChild({"/bin/bash", sourceDir() + "/install/provision.sh", data, app}, {}, 60s);
}

TEST(Provision, LaysDownTheDataFolderAndKeepsItOnTheNextRun)
{
    TempDir dir;
    const std::string data = dir / "data";
    const ChildResult first = provision(data);
    ASSERT_TRUE(first.exited && first.exitCode == 0) << first.err;

    for (const char* folder : {"", "/etc", "/log", "/run"})
        EXPECT_EQ(modeOf(data + folder), 0750u) << folder;
    const std::string secrets = data + "/etc/hx_secrets.json";
    EXPECT_EQ(modeOf(secrets), 0600u);
    EXPECT_EQ(readFile(secrets), readFile(sourceDir() + "/install/hx_secrets.defaults.json"));

    const std::string install = data + "/etc/hx_service.conf.install";
    EXPECT_EQ(modeOf(install), 0600u);
    EXPECT_EQ(readFile(install).find("all:2"), std::string::npos) << "stored in the clear";
    const ChildResult plain = runChild({programPath("hx_conftool"), "--secrets", secrets, "decrypt", install});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find("\"user_value\": \"all:2\""), std::string::npos) << plain.out;

    // A secrets file that an administrator changed is never replaced.
    std::string changed = readFile(secrets);
    changed.insert(changed.find('{') + 1, "\n  \"site.extra\": \"kept\",");
    writeFile(secrets, changed, 0600);
    const ChildResult second = provision(data);
    ASSERT_TRUE(second.exited && second.exitCode == 0) << second.err;
    EXPECT_EQ(readFile(secrets), changed);
    EXPECT_EQ(modeOf(secrets), 0600u);
}

TEST(Provision, BuildsTheCatalogDatabaseAfreshOnEveryRun)
{
    TempDir dir;
    const std::string data = dir / "data";
    ASSERT_EQ(provision(data).exitCode, 0);
    ASSERT_EQ(provision(data).exitCode, 0);
    EXPECT_EQ(modeOf(data + "/share"), 0750u);

    const std::string db = data + "/etc/xml_catalog.db";
    EXPECT_EQ(modeOf(db), 0600u);
    const std::string secrets = readFile(data + "/etc/hx_secrets.json");
    const auto at = secrets.find("\"storage.db_key\": \"") + 19;
    const std::string key = secrets.substr(at, secrets.find('"', at) - at);
    ASSERT_EQ(key.size(), 10u);

    const ChildResult rows = runSqlcipher(
        db, "PRAGMA key='" + key + "';\nSELECT catalog_id, count(*) FROM xml_catalogs GROUP BY catalog_id;\n");
    EXPECT_EQ(rows.out, "1|1\n2|1\n3|1\n") << rows.err;
    const ChildResult schema = runSqlcipher(db, "PRAGMA key='" + key + "';\n.schema\n");
    EXPECT_EQ(schema.out, "CREATE TABLE xml_catalogs(id INTEGER PRIMARY KEY AUTOINCREMENT,catalog_id   INTEGER  "
                          "NOT NULL,xml_catalog  BLOB     NOT NULL);\n");
    const ChildResult locked = runSqlcipher(db, ".schema\n");
    EXPECT_NE((locked.out + locked.err).find("file is encrypted or is not a database"), std::string::npos);

    const char* const files[] = {"decision_tree.xml", "behaviour_rules.xml", "product_definition.xml"};
    for (int id = 1; id <= 3; ++id) {
        const ChildResult got = runChild({programPath("hx_xmlcatalog"), "--db", db, "get", std::to_string(id)},
                                         {{{"APP_DATAPATH", data}}, {}});
        EXPECT_EQ(got.exitCode, 0) << got.err;
        EXPECT_EQ(got.out, readFile(sourceDir() + "/install/catalogs/" + files[id - 1])) << id;
    }
    // Nothing of the build is left behind.
    const ChildResult listing = runChild({"/bin/ls", "-A", data + "/etc"});
    EXPECT_EQ(listing.out.find(".xml_catalog.db."), std::string::npos) << listing.out;
}

TEST(Provision, RefusesWithoutTheConfigurationTool)
{
    TempDir dir;
    const ChildResult result = provision(dir / "data", dir / "no-installation");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("hx_conftool is missing"), std::string::npos) << result.err;
}

TEST(Provision, AProvisionedServiceLogsAtInfo)
{
    TempDir dir;
    const std::string data = dir / "data";
    ASSERT_EQ(provision(data).exitCode, 0);

    ChildProcess service({programPath("hx_service")}, {{{"APP_DATAPATH", data}}, {"APP_PATH"}});
    ASSERT_TRUE(waitForTextInFile(data + "/log/hx_service.log", "starting up")) << service.err();
    service.sendSignal(SIGTERM);
    const ChildResult result = service.wait(10s);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    const std::string log = readFile(data + "/log/hx_service.log");
    EXPECT_NE(log.find("INFO  [      main] shutting down"), std::string::npos) << log;
    EXPECT_EQ(log.find("DEBUG "), std::string::npos) << log;
}

} // namespace
