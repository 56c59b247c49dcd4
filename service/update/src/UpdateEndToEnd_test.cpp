// The update store and the Update and Configuration routes of a real hx_service on a
// provisioned data folder, driven through hx_api_probe as a client drives them: the store
// the service creates, what a client lists, and pushed files the service must refuse without
// storing anything.

#include <hx/test/Installation.h>
#include <service_api/service_api.pb.h>

#include "Md5Hex.h"

#include <Poco/JSON/Parser.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using namespace hx::test;
using Tivor::ServiceAPI::MsgArgsSignatureFilesInfo;

// What storedRows prints for an untouched store: file id, date, is_full and updated, one row to a
// line. 268435457 is 0x10000001 and 268435477 is 0x10000015; the date is 1 January 1970 in
// 100-nanosecond steps from 15 October 1582.
constexpr const char* SeedRows = "268435457|122192928000000000|1|1\n"
                                 "268435461|122192928000000000|1|1\n"
                                 "268435462|122192928000000000|1|1\n"
                                 "268435463|122192928000000000|1|1\n"
                                 "268435464|122192928000000000|1|1\n"
                                 "268435465|122192928000000000|1|1\n"
                                 "268435466|122192928000000000|1|1\n"
                                 "268435467|122192928000000000|1|1\n"
                                 "268435468|122192928000000000|1|1\n"
                                 "268435469|122192928000000000|1|1\n"
                                 "268435474|122192928000000000|1|1\n"
                                 "268435477|122192928000000000|1|1\n";

// Reads the value from the installation's own secrets file, so the tests open the store with the
// key that the service uses. A missing entry makes Poco throw, which fails the test.
std::string secret(const Installation& installation, const std::string& name)
{
    const auto json = Poco::JSON::Parser()
                          .parse(readFile(installation.path("etc/hx_secrets.json")))
                          .extract<Poco::JSON::Object::Ptr>();
    return json->getValue<std::string>(name);
}

// The path is spelled out here, so a change of the store's file name or folder makes these tests
// fail.
std::string store(const Installation& installation)
{
    return installation.path("etc/update_storage.db");
}

ChildResult storeQuery(const Installation& installation, const std::string& sql)
{
    return runSqlcipher(store(installation), "PRAGMA key='" + secret(installation, "update.db_key") + "';\n" + sql);
}

std::string storedRows(const Installation& installation)
{
    // Sorted by id, so the text shows insertion order as well as content: a replaced row would
    // move to the end. Errors are not part of the returned text, so a failed query shows up as a
    // mismatch.
    return storeQuery(installation, "SELECT file_id,file_date,is_full,updated FROM update_internal_storage ORDER BY id;")
        .out;
}

// The result bytes of an answer, when it has one.
std::optional<std::string> resultOf(const ChildResult& answer)
{
    const auto at = answer.out.find("result=");
    // No result line gives an empty optional, which callers can tell apart from a result that is
    // there but has no bytes.
    if (at == std::string::npos)
        return std::nullopt;
    const auto end = answer.out.find('\n', at);
    // 7 is the length of "result=". For "result=0a0b" and a newline, at is 0 and end is 11, so 4
    // characters are taken and decoded. Without a newline the length becomes very large and substr
    // stops at the end of the text.
    return fromHex(answer.out.substr(at + 7, end - at - 7));
}

// Each test starts a service on an installation of its own, so the rows one test finds cannot come
// from another.
class UpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        installation.configure("all:1");
        service = installation.startWithApi();
        // A failed assertion here skips the test body, but TearDown still runs, which is why it
        // checks the pointer before stopping the service.
        ASSERT_TRUE(service);
    }

    void TearDown() override
    {
        if (service)
            stopService(service);
    }

    // Declared before the process handle and so destroyed after it.
    Installation installation;
    std::unique_ptr<ChildProcess> service;
};

TEST_F(UpdateEndToEnd, TheStoreIsCreatedPrivateEncryptedAndSeeded)
{
    struct stat status {};
    ASSERT_EQ(::stat(store(installation).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    // SQLite keeps the text of the CREATE statement but drops IF NOT EXISTS. The column part is
    // compared with its spacing, so even a change of blanks in the store's statement fails here.
    const ChildResult schema = storeQuery(installation, ".schema\n");
    EXPECT_NE(schema.out.find("CREATE TABLE update_internal_storage (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                              "file_id   INTEGER  NOT NULL,file_name TEXT     NOT NULL,"
                              "file_date BIGINT   NOT NULL,file_hash TEXT     NOT NULL,file_blob BLOB     ,"
                              "is_full   INTEGER  NOT NULL DEFAULT(1),updated   INTEGER  NOT NULL DEFAULT(1));"),
              std::string::npos)
        << schema.out << schema.err;
    // The same command without the key must fail, which shows that the file on disk is encrypted
    // and not just named like a store.
    const ChildResult keyless = runSqlcipher(store(installation), ".schema\n");
    EXPECT_NE((keyless.out + keyless.err).find("file is encrypted or is not a database"), std::string::npos)
        << keyless.out << keyless.err;

    EXPECT_EQ(storedRows(installation), SeedRows);
}

// Follows the seed rows from the table through the service to a client's decoded answer. The
// expected ids are listed in the order in which the store inserts them.
TEST_F(UpdateEndToEnd, AClientListsTheStoredFilesByNameInStoreOrder)
{
    const ChildResult answer = installation.probe({"call", "Update", "currentFilesInfo"});
    const std::optional<std::string> bytes = resultOf(answer);
    ASSERT_TRUE(bytes) << answer.out << answer.err;
    MsgArgsSignatureFilesInfo files;
    ASSERT_TRUE(files.ParseFromString(*bytes));
    const std::vector<int> ids = {0x10000001, 0x10000005, 0x10000006, 0x10000007, 0x10000008, 0x10000009,
                                  0x1000000A, 0x1000000B, 0x1000000C, 0x1000000D, 0x10000012, 0x10000015};
    ASSERT_EQ(files.infos_size(), static_cast<int>(ids.size()));
    for (int i = 0; i < files.infos_size(); ++i) {
        const auto& entry = files.infos(i);
        EXPECT_EQ(entry.fileid(), ids[static_cast<size_t>(i)]) << i;
        // The name is empty, so its text alone cannot show that it was sent. The case value tells
        // a name that was set to an empty string from one that was not set.
        EXPECT_EQ(entry.fileinfo_case(), MsgArgsSignatureFilesInfo::SignatureInfoEntry::kFilename) << i;
        EXPECT_EQ(entry.filename(), "") << i;
        EXPECT_EQ(entry.filedate(), 122192928000000000) << i;
        EXPECT_TRUE(entry.isfull() && entry.updated()) << i;
    }
}

// Each push names something the service must not store: the answer is the failure, the log
// says why, and the store keeps its seed rows.
TEST_F(UpdateEndToEnd, PushedFilesThatFailTheirChecksStoreNothing)
{
    TempDir files;
    // A real file with a matching digest, so the upper-case case differs from a well-formed entry
    // in the spelling of its hash alone.
    const std::string content = "not a signature set";
    writeFile(files / "exeid_20250104_000000.sig", content);
    const std::string fifo = files / "fifo.sig";
    // Nobody writes to this pipe, so a plain blocking open for reading would not return.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string upper = md5Hex(content);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Entry {
        // An empty optional leaves its field out of the request altogether, which is not the same
        // as sending an empty string. The "name only" case depends on that.
        std::optional<std::string> path;
        std::optional<std::string> name;
        std::string hash;
    };
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        // Text that must appear in the service log; when empty, the log is not checked for that
        // case.
        std::string logged;
    };
    // Each case ends in the same answer to the client, so the log text is what tells the reasons
    // apart. The last two have none to look for and rest on the answer and the unchanged rows. The
    // parent folder case ends in "..", which is reported as the file name.
    const std::vector<Case> cases = {
        {"upper-case digest", {{files / "exeid_20250104_000000.sig", {}, upper}}, "Invalid hash of " + upper},
        {"FIFO", {{fifo, {}, md5Hex(content)}}, "Failed reading of the file:" + fifo},
        {"parent folder", {{files / "..", {}, md5Hex(content)}}, "Invalid signature file name: .."},
        {"name only", {{{}, "exeid_20250104_000000.sig", md5Hex(content)}}, ""},
        {"no entry", {}, ""},
    };
    for (const Case& c : cases) {
        MsgArgsSignatureFilesInfo request;
        for (const Entry& e : c.entries) {
            auto* entry = request.add_infos();
            if (e.path)
                entry->set_filepath(*e.path);
            if (e.name)
                entry->set_filename(*e.name);
            // This id has a seed row, so a push that got through would replace it and change the
            // text that storedRows returns.
            entry->set_fileid(0x10000001);
            // 4 January 2025: 17359488000000000 steps of 100 nanoseconds after the seed date,
            // which is 1735948800 seconds after 1970.
            entry->set_filedate(139552416000000000);
            entry->set_filehash(e.hash);
            entry->set_isfull(true);
            entry->set_updated(false);
        }
        // A FIFO that is opened for reading would hold the worker until someone writes it.
        const ChildResult answer = installation.probe(
            {"call", "Update", "updateSigFiles", "--data", toHex(request.SerializeAsString())}, std::chrono::seconds(5));
        // The probe exits with 0 even though the push was refused, because the call itself was
        // answered. The refusal is in the error line checked next.
        EXPECT_EQ(answer.exitCode, 0) << c.what << ": " << answer.err;
        EXPECT_NE(answer.out.find("error=Failed update of signature files\n"), std::string::npos)
            << c.what << ": " << answer.out;
        if (!c.logged.empty()) {
            // Waits for the text, as the log line need not be on disk when the answer arrives.
            EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), c.logged)) << c.what;
        }
        // Checked after every case, so a row changed by one of them is reported under that case's
        // name.
        EXPECT_EQ(storedRows(installation), SeedRows) << c.what;
    }
}

// The upgrade source and its publisher key decide what root runs: no client may set them.
TEST_F(UpdateEndToEnd, ClientsCannotChooseTheUpgradeSourceOrItsKey)
{
    for (const std::string key : {"upgrade.sign.public.key", "upgrade.engine.url"}) {
        Tivor::ServiceAPI::MsgArgsOptionString value;
        value.set_key(key);
        value.set_value("https://example.invalid/");
        const ChildResult answer
            = installation.probe({"call", "Configuration", "setString", "--data", toHex(value.SerializeAsString())});
        // The answer must carry the error text and name the key that was sent, so a refusal of
        // something else would not pass.
        EXPECT_NE(answer.out.find("error=internal error, cant set value"), std::string::npos) << key << answer.out;
        EXPECT_NE(answer.out.find(key), std::string::npos) << answer.out;
        // The answer must also be without result bytes, so an error sent along with a result fails
        // the test.
        EXPECT_FALSE(resultOf(answer)) << key;
    }
}

} // namespace
