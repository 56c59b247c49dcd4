// The report database of a real hx_service on a provisioned data folder: created at start-up,
// fed by the service's own events, closed at shut-down, and read afterwards with the CLI.
#include "hx/test/Installation.h"

#include "Tivor/Base/SecretStore.h"

#include <service_api/service_api.pb.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;

// Reads the key from the installation's own secrets file, the one the service takes it from, so
// the tests need no fixed key.
std::string reportKey(const Installation& installation)
{
    return Tivor::SecretStore(installation.path("etc/hx_secrets.json")).get("reports.db_key");
}

std::string sql(const Installation& installation, const std::string& script)
{
    const ChildResult result = runSqlcipher(installation.path("etc/event_report.db"),
                                            "PRAGMA key='" + reportKey(installation) + "';\n" + script + "\n");
    EXPECT_TRUE(result.exited && result.exitCode == 0) << result.err;
    return result.out;
}

TEST(ReportDatabaseService, TheFirstStartCreatesTheEncryptedDatabase)
{
    Installation installation;
    // Every logger at TRACE: the statements are traced, the key never.
    installation.configure("all:0");
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    // The service is stopped before the file and the log are examined, so that its closing of the
    // database is over.
    stopService(service);

    const std::string database = installation.path("etc/event_report.db");
    struct stat status {};
    ASSERT_EQ(::stat(database.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // An unencrypted SQLite file begins with this text; rfind from position 0 compares only the
    // start of the file.
    EXPECT_NE(readFile(database).rfind("SQLite format 3", 0), 0u);
    const std::string tables = sql(installation, ".tables");
    for (const char* table : {"hx_url_statistics", "tivor_notifications", "tivor_statistics"})
        EXPECT_NE(tables.find(table), std::string::npos) << tables;
    // The counter-check: the same command without the key must be refused. Both output streams are
    // searched for the message.
    const ChildResult keyless = runSqlcipher(database, ".tables\n");
    EXPECT_NE((keyless.out + keyless.err).find("file is encrypted or is not a database"), std::string::npos)
        << keyless.out << keyless.err;

    const std::string log = installation.log();
    // loadCounters writes this title and the closing rule, so the pair shows that connectDb got
    // past the creation of the tables. The second search starts at the title to find the rule that
    // follows it.
    const size_t statistics = log.find("------------DB statistics-------------");
    ASSERT_NE(statistics, std::string::npos) << log;
    EXPECT_NE(log.find("--------------------------------------", statistics), std::string::npos) << log;
    EXPECT_NE(log.find("SQLITE3: CREATE TABLE IF NOT EXISTS tivor_notifications"), std::string::npos) << log;
    EXPECT_EQ(log.find(reportKey(installation)), std::string::npos);
}

TEST(ReportDatabaseService, AConfigurationChangeIsStoredAsAnEvent)
{
    Installation installation;
    // The switch on, and writable through the API.
    installation.configure("all:2", R"("protection": {"av": {"enable": {"user_value": true, "attrs": 3}}})");
    std::unique_ptr<ChildProcess> service = installation.startWithApi();
    ASSERT_TRUE(service);
    // protection.av.enable set to false
    const ChildResult set = installation.probe(
        {"call", "Configuration", "setBool", "--data", "121470726f74656374696f6e2e61762e656e61626c651800"});
    EXPECT_TRUE(set.exited && set.exitCode == 0) << set.err;
    stopService(service);

    // The exact output also proves that the change was stored once: a second row would add a
    // second line.
    EXPECT_EQ(sql(installation,
                  "SELECT notification_type, scan_id FROM tivor_notifications WHERE notification_type='PROTECTION_AV';"),
              "PROTECTION_AV|-1\n");
    // The blob is read as hex because the shell prints text. Neither a date nor hex digits contain
    // '|', so the first bar separates the two columns.
    const std::string row = sql(installation, "SELECT notification_date, hex(notification_ntf) FROM tivor_notifications "
                                              "WHERE notification_type='PROTECTION_AV';");
    const size_t bar = row.find('|');
    ASSERT_NE(bar, std::string::npos) << row;
    Tivor::ServiceAPI::NtfEvent event;
    ASSERT_TRUE(event.ParseFromString(fromHex(row.substr(bar + 1, row.find('\n') - bar - 1)))) << row;
    EXPECT_EQ(event.name(), "PROTECTION_AV");
    // The date column has to repeat the date inside the message, since queries filter on the
    // column while clients read the message.
    EXPECT_EQ(std::to_string(event.date()), row.substr(0, bar));
    ASSERT_EQ(event.properties_size(), 1);
    EXPECT_EQ(event.properties(0).key(), 503316480);
    EXPECT_EQ(event.properties(0).value(), "false");
}

} // namespace
