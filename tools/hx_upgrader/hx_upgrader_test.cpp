// hx_upgrader as an administrator runs it: a real child on a provisioned data folder of its
// own, with the configuration read back through hx_conftool and the update store through
// the sqlcipher program.

#include <Tivor/Base/SecretStore.h>
#include <Tivor/Storage/Storage.h>
#include <Tivor/UpdateManager/InternalUpdateStorage.h>
#include <hx/test/Installation.h>

#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace hx::test;

// The import source. Two of its values are expected to arrive in the product's file, while
// debug.stopword is the control: it must stay behind, which shows that the import selects keys and
// does not copy the whole file.
constexpr const char* OldConfiguration = R"({"default": {
    "proxy": {"host": {"user_value": "old-proxy.example"}},
    "protection": {"av": {"enable": {"user_value": false}}},
    "debug": {"stopword": {"user_value": "old-stopword"}}}})";
// Each key shared with the old configuration holds a different value here, so a check can tell
// which file a value came from. proxy.port has no counterpart in the old file and shows that an
// import keeps what the source lacks.
constexpr const char* CurrentConfiguration = R"({"default": {
    "proxy": {"host": {"user_value": "current.example"}, "port": {"user_value": 3128}},
    "protection": {"av": {"enable": {"user_value": true}}},
    "debug": {"stopword": {"user_value": "current-stopword"}}}})";
// hex() keeps the binary blob readable as one line of text. The updated column comes last because
// pending() rewrites the final character of each line, and the fixed order makes two dumps
// comparable as strings.
constexpr const char* StoreRows = "SELECT file_id,file_hash,hex(file_blob),updated FROM update_internal_storage ORDER BY id;";

// None leaves the database file absent, Rows fills it with three signatures marked updated, and
// Garbage puts 4096 bytes in its place that are no database.
enum class Store { None, Rows, Garbage };

// What the folder holds before the tool runs. With secrets false the secrets file is moved aside
// only after the configuration and store are written, so both exist but the tool cannot read the
// keys.
struct Start {
    bool configuration = true;
    Store store = Store::Rows;
    bool secrets = true;
};

// What the run leaves of the configuration file: untouched (still absent, or byte-identical),
// holding the old values, or saved without them.
enum class Conf { Untouched, Imported, SavedNotImported };

// Brings a folder into the state a Start describes, runs the tool on it and reads back what is
// left. The readers work from the files and not from the tool's output, so a test can compare the
// state before and after a run.
class Folder {
public:
    explicit Folder(const Start& start)
    {
        // Written for every Start, even where no import is asked for, so $OLD names an existing
        // file in each row; only $MISSING names one that is never created.
        writeConfiguration(installation.data(), OldConfiguration, oldConf());
        if (start.configuration)
            writeCurrentConfiguration();
        if (start.store == Store::Rows)
            fillStore();
        else if (start.store == Store::Garbage)
            writeFile(store(), std::string(4096, 'x'));
        // This has to stay the last step, because fillStore() opens the secrets file at its normal
        // path. The renamed file remains beside it for secrets() to find.
        if (!start.secrets)
            std::rename(secretsPath().c_str(), (secretsPath() + ".away").c_str());
    }

    std::string oldConf() const { return scratch / "old.conf"; }
    std::string missingConf() const { return scratch / "missing.conf"; }
    std::string store() const { return installation.path("etc/update_storage.db"); }
    std::string secretsPath() const { return installation.path("etc/hx_secrets.json"); }
    std::string log() const { return installation.log(); }

    // An absent file gives nullopt and an empty one an empty string, so comparing two results also
    // catches a file that the run created or removed.
    std::optional<std::string> bytes(const std::string& path) const
    {
        return fileExists(path) ? std::optional(readFile(path)) : std::nullopt;
    }

    std::string secret(const std::string& name) const
    {
        return secrets()->getValue<std::string>(name);
    }

    // Falls back to the renamed file, so that a test which hid the secrets from the tool can still
    // open the store and still knows which values must not appear in the output.
    Poco::JSON::Object::Ptr secrets() const
    {
        const std::string path = fileExists(secretsPath()) ? secretsPath() : secretsPath() + ".away";
        return Poco::JSON::Parser().parse(readFile(path)).extract<Poco::JSON::Object::Ptr>();
    }

    std::string storeRows() const
    {
        const ChildResult rows = runSqlcipher(store(), "PRAGMA key='" + secret("update.db_key") + "';\n" + StoreRows);
        EXPECT_EQ(rows.exitCode, 0) << rows.err;
        return rows.out;
    }

    // The value a key of the default profile holds in the configuration file.
    std::string userValue(const std::string& key) const
    {
        Poco::JSON::Object::Ptr object = Poco::JSON::Parser()
                                             .parse(readConfiguration(installation.data(), installation.conf()))
                                             .extract<Poco::JSON::Object::Ptr>()
                                             ->getObject("default");
        std::string rest = key;
        for (auto dot = rest.find('.'); object && dot != std::string::npos; dot = rest.find('.')) {
            object = object->getObject(rest.substr(0, dot));
            rest = rest.substr(dot + 1);
        }
        if (!object || !object->getObject(rest) || !object->getObject(rest)->has("user_value"))
            return "<none>";
        // Every type is compared as text, so a boolean reads "false" and a number "3128".
        return object->getObject(rest)->get("user_value").toString();
    }

    // $OLD, $MISSING and $CONF named by their paths in this folder.
    std::string substituted(std::string text) const
    {
        // Only the first occurrence of each name is replaced, which is enough while a text names
        // each path once. A name may sit inside an argument, as in "-i$OLD".
        for (const auto& [name, value] : {std::pair<std::string, std::string>{"$OLD", oldConf()},
                                          {"$MISSING", missingConf()},
                                          {"$CONF", installation.conf()}})
            if (const auto at = text.find(name); at != std::string::npos)
                text.replace(at, name.size(), value);
        return text;
    }

    ChildResult run(std::vector<std::string> arguments) const
    {
        // The arguments are taken by value because they are changed here. Substitution comes
        // before the program path is put in front, so that path is left as it is.
        for (std::string& argument : arguments)
            argument = substituted(argument);
        arguments.insert(arguments.begin(), programPath("hx_upgrader"));
        ChildOptions options;
        // Points the child at this folder's data instead of any installed product's.
        options.env = {{"APP_DATAPATH", installation.data()}};
        return runChild(arguments, options, std::chrono::seconds(30));
    }

    Installation installation;

private:
    // The installation copy with values of its own: what a service leaves after a user's
    // changes, with the copy's attributes that decide what is migrated.
    void writeCurrentConfiguration()
    {
        auto json = Poco::JSON::Parser()
                        .parse(readConfiguration(installation.data(), installation.conf() + ".install"))
                        .extract<Poco::JSON::Object::Ptr>();
        auto current = Poco::JSON::Parser().parse(CurrentConfiguration).extract<Poco::JSON::Object::Ptr>();
        merge(json, current);
        std::ostringstream text;
        Poco::JSON::Stringifier::stringify(json, text);
        writeConfiguration(installation.data(), text.str(), installation.conf());
    }

    // Overlays from onto into, with from winning. Where both hold an object it descends, so for
    // proxy.host only user_value is replaced and the attributes beside it survive. getObject()
    // returns a shared pointer into the parsed tree, so changes made in the recursion show in the
    // parent.
    static void merge(Poco::JSON::Object::Ptr into, const Poco::JSON::Object::Ptr& from)
    {
        for (const std::string& name : from->getNames()) {
            if (from->isObject(name) && into->isObject(name))
                merge(into->getObject(name), from->getObject(name));
            else if (from->isObject(name) && !into->has(name))
                into->set(name, from->getObject(name));
            else
                into->set(name, from->get(name));
        }
    }

    // Builds the store with the product's own classes, so its schema and key are those the tool
    // expects. It is a void method because the ASSERT macros return from the function they stand
    // in, which a constructor does not allow.
    void fillStore()
    {
        Tivor::SecretStore secrets(secretsPath());
        Tivor::Storage storage("unused");
        Tivor::UpdateManager::InternalUpdateStorage updates(storage, secrets, store());
        ASSERT_TRUE(updates.initialize());
        for (const int id : {0x10000001, 0x10000005, 0x10000006}) {
            Tivor::UpdateManager::SignatureItem item;
            item.file_id = id;
            item.file_name = "file" + std::to_string(id) + ".sig";
            item.file_date = Poco::DateTime(2025, 1, 3);
            // Hash and blob differ from row to row, so a mix-up between rows would show:
            // 0x10000001 gives a hash of 'b's and a blob ending in 01, 0x10000005 one of 'f's and
            // 05.
            item.file_hash = std::string(32, static_cast<char>('a' + (id & 7)));
            item.file_blob = {'s', 'i', 'g', static_cast<unsigned char>(id & 0xFF)};
            // Starts as updated, since a reset of rows that were already pending would change
            // nothing a test could see.
            item.updated = true;
            ASSERT_TRUE(updates.push(item));
        }
        updates.uninitialize();
    }

    TempDir scratch;
};

// Every stored row pending, and nothing else of it changed.
std::string pending(const std::string& rows)
{
    // Builds the dump expected after a reset: a line ending in "|1" becomes the same line ending
    // in "|0". It also checks that each row really started as updated. Empty input gives an empty
    // result, and a line must have at least two characters, since substr() throws otherwise.
    std::string out;
    std::size_t begin = 0;
    for (auto end = rows.find('\n'); end != std::string::npos; begin = end + 1, end = rows.find('\n', begin)) {
        std::string line = rows.substr(begin, end - begin);
        EXPECT_EQ(line.substr(line.size() - 2), "|1") << line;
        out += line.substr(0, line.size() - 1) + "0\n";
    }
    return out;
}

// One command line with its starting state and everything it may change. A row with reset set
// needs Store::Rows, because the expected dump is derived from the rows read before the run.
struct Row {
    const char* name;
    std::vector<std::string> arguments;
    Start start;
    int exitCode;
    Conf conf;
    bool reset;
    // Texts on the console; none means the console stays empty.
    std::vector<std::string> console;
};

class Upgrader : public ::testing::TestWithParam<Row> {};

// Takes the state before the run, runs the tool once and then checks exit status, console,
// configuration, store, log and secrecy in turn. Each row states all of these, so a job that was
// not asked for is noticed as well as one that failed.
TEST_P(Upgrader, DoesTheOneJobItsFirstOptionAsks)
{
    const Row& row = GetParam();
    Folder folder(row.start);
    const auto confBefore = folder.bytes(folder.installation.conf());
    const auto storeBefore = folder.bytes(folder.store());
    const std::string rowsBefore = row.start.store == Store::Rows ? folder.storeRows() : "";
    const std::string logBefore = folder.log();

    const ChildResult result = folder.run(row.arguments);
    // Checked first, because the exit code means something only if the child ended by itself.
    ASSERT_TRUE(result.exited) << result.signal;
    EXPECT_EQ(result.exitCode, row.exitCode) << result.out << result.err;

    // Only standard output is matched; standard error appears in the failure messages and in the
    // secrecy check.
    std::string console = result.out;
    for (const std::string& expected : row.console) {
        const std::string text = folder.substituted(expected);
        EXPECT_NE(console.find(text), std::string::npos) << text << " in: " << console;
    }
    if (row.console.empty()) {
        EXPECT_EQ(console, "");
    }

    switch (row.conf) {
    case Conf::Untouched:
        EXPECT_EQ(folder.bytes(folder.installation.conf()), confBefore);
        break;
    case Conf::Imported:
        ASSERT_TRUE(fileExists(folder.installation.conf()));
        EXPECT_EQ(folder.userValue("proxy.host"), "old-proxy.example");
        EXPECT_EQ(folder.userValue("protection.av.enable"), "false");
        // Compared by inequality because the value depends on the start: without a configuration
        // beforehand there is no current stopword to expect, only the old one to rule out.
        EXPECT_NE(folder.userValue("debug.stopword"), "old-stopword");
        if (row.start.configuration) {
            EXPECT_EQ(folder.userValue("debug.stopword"), "current-stopword");
            EXPECT_EQ(folder.userValue("proxy.port"), "3128");
        }
        break;
    // The file may have been rewritten, so values are compared and not bytes. This case expects
    // the current values and therefore suits only rows that start with a configuration.
    case Conf::SavedNotImported:
        ASSERT_TRUE(fileExists(folder.installation.conf()));
        EXPECT_EQ(folder.userValue("proxy.host"), "current.example");
        EXPECT_EQ(folder.userValue("protection.av.enable"), "true");
        break;
    }

    // A reset changes the file's bytes, so its effect is judged by rows. Without one the bytes
    // must be identical, a check that also works for an absent or garbled store.
    if (row.reset) {
        EXPECT_EQ(folder.storeRows(), pending(rowsBefore));
    } else {
        EXPECT_EQ(folder.bytes(folder.store()), storeBefore);
    }

    // The tool writes nothing to the service's log and shows no secret.
    EXPECT_EQ(folder.log(), logBefore);
    const auto secrets = folder.secrets();
    for (const std::string& name : secrets->getNames()) {
        const std::string value = secrets->get(name).toString();
        // Shorter values are passed over, as they could turn up in ordinary text by chance.
        if (value.size() >= 6) {
            EXPECT_EQ((result.out + result.err).find(value), std::string::npos) << name;
        }
    }
}

// The common starting states; the secrets stay in place in all three through the member's default.
const Start Fresh{false, Store::None};
const Start NoConf{false, Store::Rows};
const Start Both{true, Store::Rows};

// The table pins two rules. The first option decides: "-S --bogus" resets and exits 0, while
// "--bogus -S" exits 78 and touches nothing. And a job that fails still exits 0, so its failure
// shows only on the console and in the files. The row names become test names, which gtest limits
// to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Upgrader,
    ::testing::Values(
        Row{"UnknownOption", {"--bogus"}, Fresh, 78, Conf::Untouched, false, {}},
        Row{"ImportWithoutPath", {"-i"}, Fresh, 78, Conf::Untouched, false, {}},
        Row{"NoOption", {}, Fresh, 0, Conf::Untouched, false, {}},
        Row{"ImportLong", {"--import=$OLD"}, Both, 0, Conf::Imported, false, {}},
        Row{"ImportShortApart", {"-i", "$OLD"}, Both, 0, Conf::Imported, false, {}},
        Row{"ImportShortJoined", {"-i$OLD"}, Both, 0, Conf::Imported, false, {}},
        Row{"ImportThenReset", {"--import=$OLD", "-S"}, Both, 0, Conf::Imported, false, {}},
        Row{"ImportWithoutConfiguration", {"--import=$OLD"}, NoConf, 0, Conf::Imported, false,
            {"Configuration file $CONF does not exist"}},
        Row{"ImportOfAnUnreadableFile", {"--import=$MISSING"}, Both, 0, Conf::SavedNotImported, false,
            {"Import error, failed to open $MISSING"}},
        Row{"Reset", {"-S"}, NoConf, 0, Conf::Untouched, true, {}},
        Row{"ResetBesideAConfiguration", {"-S"}, Both, 0, Conf::Untouched, true, {}},
        Row{"ResetThenUnknownOption", {"-S", "--bogus"}, Both, 0, Conf::Untouched, true, {}},
        Row{"UnknownOptionThenReset", {"--bogus", "-S"}, Both, 78, Conf::Untouched, false, {}},
        Row{"ResetThenImport", {"-S", "--import=$OLD"}, Both, 0, Conf::Untouched, true, {}},
        Row{"ResetOfAGarbledStore", {"-S"}, Start{true, Store::Garbage}, 0, Conf::Untouched, false,
            {"Failed to initialize internal storage", "Update manager is not properly initialized"}},
        Row{"ResetWithoutSecrets", {"-S"}, Start{true, Store::Rows, false}, 0, Conf::Untouched, false,
            {"Failed to set secure_key for internal storage", "Update manager is not properly initialized"}},
        // The configuration store catches the secret store's error on each file it reads and
        // writes: nothing is imported and nothing written.
        Row{"ImportWithoutSecrets", {"--import=$OLD"}, Start{true, Store::Rows, false}, 0, Conf::Untouched, false,
            {"Import error, failed to open $OLD", "Error saving configuration to $CONF: Secret error: Cannot read secrets file"}}),
    [](const ::testing::TestParamInfo<Row>& param) { return std::string(param.param.name); });

// A running service would overwrite an import at its next save: the tool leaves the file
// alone until the service has stopped.
TEST(UpgraderBesideTheService, ImportsOnlyOnceTheServiceHasStopped)
{
    Folder folder(Start{false, Store::None});
    auto service = folder.installation.startWithApi();
    ASSERT_TRUE(service);
    const auto confBefore = folder.bytes(folder.installation.conf());
    // The folder began without a configuration, so this makes sure the running service has one.
    // Otherwise the later comparison could succeed on two absent files.
    ASSERT_TRUE(confBefore);

    const ChildResult refused = folder.run({"--import=$OLD"});
    // A refusal exits 0 just as a success does, so the message and the unchanged file are what
    // tell them apart.
    EXPECT_TRUE(refused.exited && refused.exitCode == 0) << refused.err;
    EXPECT_NE(refused.out.find("hx_service is running; stop it before importing a configuration"), std::string::npos)
        << refused.out;
    EXPECT_EQ(folder.bytes(folder.installation.conf()), confBefore);

    stopService(service);
    // The same command on the same folder; only the service's state has changed.
    const ChildResult imported = folder.run({"--import=$OLD"});
    EXPECT_TRUE(imported.exited && imported.exitCode == 0) << imported.out << imported.err;
    EXPECT_EQ(folder.userValue("proxy.host"), "old-proxy.example");
}

} // namespace
