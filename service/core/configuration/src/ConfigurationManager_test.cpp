/*
 * Checks ConfigurationManager from outside: tests call its setters, getters, locks, load, save and
 * import, then compare the answers with the decrypted files, the log text and the events raised.
 * Many tests run a table of cases and put the case name in the failure message. Values live under
 * profile.key.property paths, where user_value, locked_value, locked, attrs and migrate sit side
 * by side in one object per key. In the setters, the last two flags choose the locked value over
 * the user value and ask for the permission check; the getters have only the check flag. State
 * carries over between the lines of a test, so the order of writes, locks and clears matters.
 */
#include "ConfigurationTestFixture.h"

#include <Poco/Delegate.h>

#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace hx::test;
using namespace Tivor::Configuration;

const std::string& Depth = engine_fs_analyze_archive_max_depth_level;  // uint64, all profiles, 30

// Counts the events of a manager.
struct EventCounter {
    explicit EventCounter(ConfigurationManager& manager) : _manager(manager)
    {
        _manager.configChanging += Poco::delegate(this, &EventCounter::onChanging);
        _manager.configChanged += Poco::delegate(this, &EventCounter::onChanged);
        _manager.profileKeyChanged += Poco::delegate(this, &EventCounter::onProfileKey);
    }
    ~EventCounter()
    {
        // Poco finds the delegate to remove by comparing target object and method, so a newly
        // built delegate with the same pair takes out the one added in the constructor.
        _manager.configChanging -= Poco::delegate(this, &EventCounter::onChanging);
        _manager.configChanged -= Poco::delegate(this, &EventCounter::onChanged);
        _manager.profileKeyChanged -= Poco::delegate(this, &EventCounter::onProfileKey);
    }
    // The second part of the arguments is dropped; the tests look at which names arrive and in
    // what order. One accepted write adds two entries here, first the key with .user_value
    // appended, then the bare key.
    void onChanging(const void*, ConfigurationManager::ChangingArgs& args) { changing.push_back(args.first); }
    void onChanged(const void*, const std::string& key) { changed.push_back(key); }
    void onProfileKey(const void*, const ConfigurationManager::ProfileKey& key)
    {
        // Puts the profile number in front, so a change of a key in profile 0 is recorded as "0:"
        // followed by the key, and the same key in two profiles stays distinguishable.
        profileKeys.push_back(std::to_string(key.profile) + ":" + key.key);
    }

    ConfigurationManager& _manager;
    std::vector<std::string> changing;
    std::vector<std::string> changed;
    std::vector<std::string> profileKeys;
};

// Tells whether a save took place. A save renames a new file over the old one, and both exist at
// that moment, so the inode number differs afterwards; an equal number means the file was left
// alone. A failed stat gives 0, so callers must rule out 0 before comparing two results for
// equality.
ino_t inodeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Pins the order in which a read looks for a value: locked value of the profile, user value of the
// profile, user value of default, factory value. The two expected columns show the same state as
// seen from profile 3 and from profile 0.
TEST_F(ConfigurationTest, ReadResolvesLockedThenUserOfProfileThenUserOfDefaultThenFactory)
{
    struct Case {
        const char* name;
        std::function<void(ConfigurationManager&)> prepare;
        Poco::UInt64 inProfile3;
        Poco::UInt64 inProfile0;
    };
    const Case cases[] = {
        {"factory", [](ConfigurationManager&) {}, 30, 30},
        {"user of default", [](ConfigurationManager& m) { m.setUInt64(P0, Depth, 5, false, false); }, 5, 5},
        {"user of profile",
         [](ConfigurationManager& m) {
             m.setUInt64(P0, Depth, 5, false, false);
             m.setUInt64(P3, Depth, 7, false, false);
         },
         7, 5},
        {"locked in profile",
         [](ConfigurationManager& m) {
             m.setUInt64(P0, Depth, 5, false, false);
             m.setUInt64(P3, Depth, 7, false, false);
             // The user values have to be written before this call, because a user write to a
             // locked key is refused. The result is ignored: lockKey answers false while there is
             // no locked value, although the lock is set.
             m.lockKey(P3, Depth);
             m.setUInt64(P3, Depth, 9, true, false);
         },
         9, 5},
        {"locked in default only",
         [](ConfigurationManager& m) {
             m.setUInt64(P0, Depth, 5, false, false);
             m.lockKey(P0, Depth);
             // A lock in default binds default alone. Profile 0 reads the locked 9, while profile
             // 3 falls through to default's user value 5 and does not see the 9.
             m.setUInt64(P0, Depth, 9, true, false);
         },
         5, 9},
    };
    for (const auto& c : cases) {
        // A new manager per case keeps the values and locks of one case out of the next. It is
        // given no file, so the writes stay in memory.
        auto m = std::make_unique<ConfigurationManager>(*secrets);
        c.prepare(*m);
        EXPECT_EQ(m->getUInt64(P3, Depth, false), c.inProfile3) << c.name;
        EXPECT_EQ(m->getUInt64(P0, Depth, false), c.inProfile0) << c.name;
    }
}

// A key that is registered for default alone does not fall back for other profiles: the read in
// profile 3 answers empty text even though default holds "proxy.example", and the write is refused
// as unregistered.
TEST_F(ConfigurationTest, KeyRegisteredOnlyInDefaultHasNoValueInOtherProfiles)
{
    ASSERT_TRUE(manager->setString(P0, proxy_host, "proxy.example", false, false));
    EXPECT_EQ(manager->getString(P0, proxy_host, false), "proxy.example");
    EXPECT_EQ(manager->getString(P3, proxy_host, false), "");
    EXPECT_TRUE(logged("Property does not exist: key proxy.host"));
    // Existence follows a different rule from reading: the value stored in default counts for
    // profile 3 too, so this is true although the read just above found nothing.
    EXPECT_TRUE(manager->isKeyExists(P3, proxy_host));
    EXPECT_FALSE(manager->setString(P3, proxy_host, "other", false, false));
    EXPECT_TRUE(logged("Error: Unregistered option for key: on_demand.proxy.host.user_value"));
    EXPECT_TRUE(logged("Property validation failed on_demand.proxy.host.user_value"));
    EXPECT_TRUE(manager->getStringList(P4, engine_fs_path_exclusion_list, false).empty());
    EXPECT_TRUE(logged("Error: Unregistered option for key: permanent_protection.engine.fs.path.exclusion.list"));
}

// In attrs, bit 1 grants reading and bit 2 grants writing, so 3 grants both, and missing attrs
// grant neither. The bits count only for calls whose last argument is true, and only while
// debug.configuration.attrs.enabled is on.
TEST_F(ConfigurationTest, PermissionBitsDecideForCallersThatAskForTheCheck)
{
    struct Case {
        const char* name;
        const char* member;  // JSON members of the key's object, besides its user value
        bool checksOn;
        bool readable;
        bool writable;
    };
    const Case cases[] = {
        {"no attrs", "", true, false, false},
        {"readable", R"(,"attrs":1)", true, true, false},
        {"writable", R"(,"attrs":2)", true, false, true},
        {"both", R"(,"attrs":3)", true, true, true},
        {"both as text", R"(,"attrs":"3")", true, true, true},
        {"checks off", "", false, true, true},
    };
    for (const auto& c : cases) {
        // The three braces after the switch's value close enabled, attrs and configuration, which
        // leaves acquire as a sibling of configuration inside debug. The member text goes in right
        // after the user value, which is why each non-empty one begins with a comma.
        const std::string json = std::string(R"({"default":{"debug":{"configuration":{"attrs":{"enabled":{"user_value":)") +
                                 (c.checksOn ? "true" : "false") + R"(}}},"acquire":{"timeout":{"enable":{"user_value":true)" +
                                 c.member + "}}}}}}";
        writeConf(json);
        auto m = makeManager();
        ASSERT_EQ(m->load(), Tivor::ERR_SUCCESS) << c.name;
        EXPECT_EQ(m->isReadable(P0, debug_acquire_timeout_enable), c.readable) << c.name;
        // The stored value is true and a refused read answers false, so the result equals the
        // permission itself. Both reads have to come before the writes below, which turn the
        // stored value to false.
        EXPECT_EQ(m->getBool(P0, debug_acquire_timeout_enable, true), c.readable) << c.name;
        EXPECT_TRUE(m->getBool(P0, debug_acquire_timeout_enable, false)) << c.name;
        EXPECT_EQ(m->setBool(P0, debug_acquire_timeout_enable, false, false, true), c.writable) << c.name;
        // The same write without the check succeeds in each case, whether or not the checked one
        // just before it already stored false.
        EXPECT_TRUE(m->setBool(P0, debug_acquire_timeout_enable, false, false, false)) << c.name;
    }
    EXPECT_TRUE(logged("No read permission for key debug.acquire.timeout.enable"));
    EXPECT_TRUE(logged("No write permission for keydefault.debug.acquire.timeout.enable"));
}

// Two keys are protected beyond their bits. The file grants attrs 3 on both and turns the checks
// off, yet a checked caller can neither read the password nor change the switch that governs the
// checks.
TEST_F(ConfigurationTest, ClientsCanNeitherReadSecretsNorSwitchTheChecksOff)
{
    writeConf(R"({"default":{
        "debug":{"configuration":{"attrs":{"enabled":{"user_value":false,"attrs":3}}}},
        "proxy":{"password":{"user_value":"s3cret","attrs":3}}}})");
    ASSERT_EQ(manager->load(), Tivor::ERR_SUCCESS);
    EXPECT_FALSE(manager->isReadable(P0, proxy_password));
    // isReadable answers without logging a refusal, whereas the checked getString below does log
    // one. This line has to stay between the two, or the later message would make it fail.
    EXPECT_FALSE(logged("No read permission"));
    EXPECT_EQ(manager->getString(P0, proxy_password, true), "");
    EXPECT_TRUE(logged("No read permission for key proxy.password"));
    EXPECT_EQ(manager->getString(P0, proxy_password, false), "s3cret");
    EXPECT_FALSE(manager->setBool(P0, debug_configuration_attrs_enabled, true, false, true));
    // The unchecked form of the same write passes, so the service itself can still turn the checks
    // back on.
    EXPECT_TRUE(manager->setBool(P0, debug_configuration_attrs_enabled, true, false, false));
}

// Sends a secret through the paths that log: a user write, a lock, a locked write, a refused read
// and an allowed one. The log may then hold the placeholder but no part of either value.
TEST_F(ConfigurationTest, SecretValuesNeverReachTheLog)
{
    ASSERT_TRUE(manager->setString(P0, proxy_password, "s3cret", false, false));
    manager->lockKey(P0, proxy_password);
    ASSERT_TRUE(manager->setString(P0, proxy_password, "s3cret2", true, false));
    EXPECT_EQ(manager->getString(P0, proxy_password, true), "");
    EXPECT_EQ(manager->getString(P0, proxy_password, false), "s3cret2");
    // Without this, an empty log would satisfy the search below and prove nothing. That search
    // covers both values at once, since "s3cret" is also the beginning of "s3cret2".
    EXPECT_FALSE(log().empty());
    EXPECT_EQ(log().find("s3cret"), std::string::npos);
    EXPECT_TRUE(logged("<redacted>"));
}

// For some options the factory value is looked up in the secret store instead of being fixed in
// the option table. The test reads such options with the fixture's store, then with a store that
// lacks the entry, then with one that has a public key.
TEST_F(ConfigurationTest, SecretOptionsTakeTheirFactoryValueFromTheSecretsFile)
{
    EXPECT_EQ(manager->getString(P0, sts_client_secret, false), "Zq4TnW8vKd2mXe7RbL0uHs5Yc9JfPa3GoV1iNt6Ew_y");
    EXPECT_EQ(manager->getString(P0, sts_client_secondarysecret, false), "Hb8Pc8WnDc8Cc5Oi4Gi8Hz8Oz1Pz5Yd2Rp4Vn8Du-qM");
    EXPECT_EQ(manager->getString(P0, product_license_zazodizoz_secret, false).size(), 32u);

    // Without the entry: empty text and one ERROR that names it.
    writeFile(dir / "etc/hx_secrets.json",
              R"({"config.cipher.name":"aes-256-cbc","config.cipher.passphrase":"p","config.cipher.salt":"s"})");
    // A second store is needed to see the rewritten file, and the manager built on it uses that
    // store for its factory values. The fixture's manager keeps working with its own store.
    Tivor::SecretStore partial(dir / "etc/hx_secrets.json");
    ConfigurationManager m(partial);
    EXPECT_EQ(m.getString(P0, sts_client_secret, false), "");
    // The read is repeated on purpose: the search below must find the message once, so the second
    // miss has to stay silent.
    EXPECT_EQ(m.getString(P0, sts_client_secret, false), "");
    const std::string text = log();
    const std::string line = "Secret sts.client_secret missing from";
    const auto first = text.find(line);
    // Has to stop the test on failure. With npos in first, first + 1 would wrap round to 0 and the
    // next search would start over from the beginning.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find(line, first + 1), std::string::npos);
    EXPECT_EQ(text.find("Zq4TnW8vKd2mXe7RbL0uHs5Yc9JfPa3GoV1iNt6Ew_y"), std::string::npos);

    // The upgrade publisher's key is public, but a client must not choose it: it comes from
    // the secrets file like the others, and it is shipped empty.
    EXPECT_EQ(manager->getString(P0, upgrade_sign_public_key, false), "");
    writeFile(dir / "etc/hx_secrets.json",
              R"({"config.cipher.name":"aes-256-cbc","config.cipher.passphrase":"p","config.cipher.salt":"s",)"
              R"("upgrade.sign.public.key":"-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n"})");
    Tivor::SecretStore withKey(dir / "etc/hx_secrets.json");
    ConfigurationManager keyed(withKey);
    // The \n in the raw JSON text above is a JSON escape, so the stored key comes back with real
    // line breaks, as the ordinary string literal here has them.
    EXPECT_EQ(keyed.getString(P0, upgrade_sign_public_key, false),
              "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
}

// A write is judged by the type registered for the key, not by the setter used. Text and numbers
// pass where they convert to that type, so setUInt64 with 0 is accepted for a bool key and read
// back as false, while setBool is refused for a uint64 key.
TEST_F(ConfigurationTest, WritesAreValidatedAgainstTheRegisteredType)
{
    struct Case {
        const char* name;
        std::function<bool(ConfigurationManager&)> write;
        bool accepted;
    };
    // The cases run in this order on one shared manager. The valid "12" comes before the two bad
    // texts for the same key, so reading 12 at the end shows that the refused writes left the
    // stored value alone. The overflow case is 2 to the power of 64, one more than a uint64 can
    // hold.
    const Case cases[] = {
        {"uint64 on bool key", [](ConfigurationManager& m) { return m.setUInt64(P0, engine_cache_enable, 0, false, false); }, true},
        {"bool on uint64 key", [](ConfigurationManager& m) { return m.setBool(P0, Depth, true, false, false); }, false},
        {"digits on uint64 key", [](ConfigurationManager& m) { return m.setString(P0, Depth, "12", false, false); }, true},
        {"letters on uint64 key", [](ConfigurationManager& m) { return m.setString(P0, Depth, "12abc", false, false); }, false},
        {"overflow on uint64 key", [](ConfigurationManager& m) { return m.setString(P0, Depth, "18446744073709551616", false, false); }, false},
        {"bad list", [](ConfigurationManager& m) { return m.setString(P0, interception_network_http_port_list, "1;x", false, false); }, false},
        {"list text", [](ConfigurationManager& m) { return m.setString(P0, interception_network_http_port_list, "8080;81", false, false); }, true},
        {"empty key", [](ConfigurationManager& m) { return m.setBool(P0, "", true, false, false); }, false},
        {"unknown key", [](ConfigurationManager& m) { return m.setBool(P0, "no.such.key", true, false, false); }, false},
        {"bad profile", [](ConfigurationManager& m) { return m.setBool(static_cast<IConfigurationManager::CONFIG_PROFILE>(9), engine_cache_enable, false, false, false); }, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.write(*manager), c.accepted) << c.name;
    EXPECT_FALSE(manager->getBool(P0, engine_cache_enable, false));
    EXPECT_EQ(manager->getUInt64(P0, engine_cache_enable, false), 0u);
    EXPECT_EQ(manager->getUInt64(P0, Depth, false), 12u);
    EXPECT_EQ(manager->getUInt64List(P0, interception_network_http_port_list, false),
              (std::vector<Poco::UInt64>{8080, 81}));
    EXPECT_TRUE(logged("Property validation failed default.engine.fs.analyze.archive.max.depth.level.user_value"));
    EXPECT_TRUE(logged("Key is empty"));
}

// Follows one key through its life with user value 5 and locked value 9. An event is raised when
// the effective text changes, not when the lock flag does: locking without a value keeps 5 and is
// silent, the locked write moves 5 to 9, and the unlock moves 9 back to 5.
TEST_F(ConfigurationTest, LocksForceValuesAndRaiseEventsOnlyWhenTheTextsDiffer)
{
    EventCounter events(*manager);
    ASSERT_TRUE(manager->setUInt64(P0, Depth, 5, false, false));
    // Drops what the first write raised, so the counts below begin with the lock.
    events.changed.clear();
    events.profileKeys.clear();

    // No locked value yet: the lock is set but reported as failed; reads go on to the user value.
    EXPECT_FALSE(manager->lockKey(P0, Depth));
    EXPECT_TRUE(manager->isLocked(P0, Depth));
    EXPECT_EQ(manager->getUInt64(P0, Depth, false), 5u);
    EXPECT_TRUE(logged("Failed to get configuration value default.engine.fs.analyze.archive.max.depth.level.locked_value"));
    EXPECT_TRUE(manager->getStringList(P0, engine_fs_path_exclusion_list, false).empty());
    EXPECT_FALSE(manager->lockKey(P0, Depth));

    // While the lock is set, a user write is refused and the user value stays 5; the locked write
    // after it goes to its own property and leaves the user value in place for the later unlock.
    EXPECT_FALSE(manager->setUInt64(P0, Depth, 6, false, false));
    EXPECT_TRUE(logged("Configuration option is locked default.engine.fs.analyze.archive.max.depth.level.user_value"));
    EXPECT_TRUE(manager->setUInt64(P0, Depth, 9, true, false));
    EXPECT_EQ(manager->getUInt64(P0, Depth, false), 9u);
    EXPECT_EQ(stored("default.engine.fs.analyze.archive.max.depth.level.user_value"), R"("5")");
    EXPECT_EQ(stored("default.engine.fs.analyze.archive.max.depth.level.locked_value"), R"("9")");
    // One event for everything since the clear: the two locks without a value and the refused
    // write raised none, and the locked write raised this one.
    EXPECT_EQ(events.changed.size(), 1u);

    EXPECT_TRUE(manager->unlockKey(P0, Depth));
    EXPECT_EQ(manager->getUInt64(P0, Depth, false), 5u);
    EXPECT_EQ(events.changed.size(), 2u);
    // Unlocking a key that is not locked answers false and, as the counts are cleared later, is
    // checked for its answer alone.
    EXPECT_FALSE(manager->unlockKey(P0, Depth));

    // Lock and unlock with equal texts: no events.
    ASSERT_TRUE(manager->setUInt64(P0, Depth, 9, false, false));
    events.changed.clear();
    events.profileKeys.clear();
    // Succeeds this time because the unlock kept the locked value 9 in the tree. The user value
    // was set to 9 just above, so switching between the two changes no text.
    EXPECT_TRUE(manager->lockKey(P0, Depth));
    EXPECT_TRUE(manager->unlockKey(P0, Depth));
    EXPECT_TRUE(events.changed.empty());
    EXPECT_TRUE(events.profileKeys.empty());
}

// With no user value stored, the value that applies after an unlock is the factory one. Here the
// locked value is also 30, so the comparison is 30 with 30 and no event follows.
TEST_F(ConfigurationTest, UnlockWithoutUserValueComparesWithTheFactoryValue)
{
    EventCounter events(*manager);
    manager->lockKey(P0, Depth);
    ASSERT_TRUE(manager->setUInt64(P0, Depth, 30, true, false));
    // Clears what came before, so that the check below covers the unlock alone.
    events.changed.clear();
    EXPECT_TRUE(manager->unlockKey(P0, Depth));
    EXPECT_TRUE(events.changed.empty());
    EXPECT_TRUE(logged("Unable to get user value for key engine.fs.analyze.archive.max.depth.level using hardcoded value"));
}

// Writing a value that is already stored must cost nothing: no changed event and no new file. What
// counts is the stored value, not the effective one, as the last step shows.
TEST_F(ConfigurationTest, AnUnchangedWriteRaisesNoEventAndMakesNoSave)
{
    EventCounter events(*manager);
    ASSERT_TRUE(manager->setUInt64(P0, Depth, 5, false, false));
    ASSERT_EQ(events.changed, std::vector<std::string>{Depth});
    ASSERT_EQ(events.profileKeys, std::vector<std::string>{"0:" + Depth});
    EXPECT_EQ(events.changing, (std::vector<std::string>{Depth + ".user_value", Depth}));
    const ino_t before = inodeOf(confPath());
    // If the file were missing, both inode lookups would give 0 and the comparison below would
    // pass without a save ever having been possible.
    ASSERT_NE(before, 0u);

    EXPECT_TRUE(manager->setUInt64(P0, Depth, 5, false, false));
    EXPECT_EQ(events.changed.size(), 1u);
    EXPECT_EQ(inodeOf(confPath()), before);

    // Equal to the factory value, but not stored yet: stored, and saved.
    EXPECT_TRUE(manager->setBool(P0, engine_cache_enable, true, false, false));
    EXPECT_EQ(events.changed.size(), 2u);
    EXPECT_NE(inodeOf(confPath()), before);
}

// Fixes the form of each type in the file, which older and newer files must share: numbers as JSON
// strings, booleans as JSON booleans, number lists as one string in brackets, string lists as one
// string joined by line breaks.
TEST_F(ConfigurationTest, ValuesAreStoredInTheirDocumentedForms)
{
    ASSERT_TRUE(manager->setUInt64(P0, Depth, 5, false, false));
    ASSERT_TRUE(manager->setBool(P0, engine_cache_enable, false, false, false));
    ASSERT_TRUE(manager->setUInt64List(P0, interception_network_http_port_list, {80, 8080}, false, false));
    // The empty item is written, giving two line breaks in a row, but reading skips empty items,
    // so three items go in and two come back.
    ASSERT_TRUE(manager->setStringList(P0, engine_fs_path_exclusion_list, {"a", "", "b"}, false, false));
    ASSERT_TRUE(manager->setStringList(P3, engine_fs_path_exclusion_list, {"a", "b"}, false, false));
    // Poco configurations replace ${name} with the value of that property when they read a string.
    // This text names the password, so an expanding read would reveal it through another key.
    ASSERT_TRUE(manager->setString(P0, proxy_host, "${default.proxy.password.user_value}", false, false));
    EXPECT_EQ(stored("default.engine.fs.analyze.archive.max.depth.level.user_value"), R"("5")");
    EXPECT_EQ(stored("default.engine.cache.enable.user_value"), "false");
    EXPECT_EQ(stored("default.interception.network.http.port.list.user_value"), R"("[80,8080]")");
    EXPECT_EQ(stored("default.engine.fs.path.exclusion.list.user_value"), R"("a\n\nb")");
    EXPECT_EQ(stored("on_demand.engine.fs.path.exclusion.list.user_value"), R"("a\nb")");
    EXPECT_EQ(manager->getStringList(P0, engine_fs_path_exclusion_list, false), (std::vector<std::string>{"a", "b"}));
    // Stored text comes back verbatim, never with another key's value put in.
    EXPECT_EQ(manager->getString(P0, proxy_host, false), "${default.proxy.password.user_value}");

    struct stat st {};
    ASSERT_EQ(::stat(confPath().c_str(), &st), 0);
    // Owner may read and write, group and others may do nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The property name cannot be found in the raw bytes because the file is encrypted; stored()
    // sees it because it decrypts first.
    EXPECT_EQ(readFile(confPath()).find("user_value"), std::string::npos);
}

// Reading is more lenient than writing. A list with a bad item is refused by the setters, but when
// it is found in a file the bad item is skipped: "[1, x, 3]" gives 1 and 3. Brackets or braces,
// commas or semicolons, and spaces are accepted, and so are a bare JSON number and the word yes.
TEST_F(ConfigurationTest, ListsReadFromHandEditedFilesSkipWhatIsNoNumber)
{
    writeConf(R"({"default":{"interception":{"network":{"http":{"port":{"list":{"user_value":"[1, x, 3]"}}},
                                                        "https":{"port":{"list":{"user_value":"{ 7 ; 8 }"}}}}},
                             "engine":{"cache":{"maxsize":{"user_value":123},"enable":{"user_value":"yes"}}}}})");
    ASSERT_EQ(manager->load(), Tivor::ERR_SUCCESS);
    EXPECT_EQ(manager->getUInt64List(P0, interception_network_http_port_list, false), (std::vector<Poco::UInt64>{1, 3}));
    EXPECT_EQ(manager->getUInt64List(P0, interception_network_https_port_list, false), (std::vector<Poco::UInt64>{7, 8}));
    EXPECT_EQ(manager->getUInt64(P0, engine_cache_maxsize, false), 123u);
    EXPECT_TRUE(manager->getBool(P0, engine_cache_enable, false));
}

// A hand-edited file puts values where the manager's own writes would not: in several profiles
// at once, under lock flags without a locked value, as JSON numbers, in forms that do not parse.
TEST_F(ConfigurationTest, EveryReadFormAnswersFromTheStoredTreeAsBefore)
{
    const std::string depth = "engine.fs.analyze.archive.max.depth.level";
    // Each profile gets a different obstacle for the same key: profile 3 has text that is no
    // number, profile 2 a lock with a value, profile 1 a lock without one, profile 4 a JSON
    // number, and profile 5 nothing at all.
    const std::pair<std::string, Poco::Dynamic::Var> stored[] = {
        {"default." + depth + ".user_value", "5"},
        {"on_demand." + depth + ".user_value", "x7"},
        {"on_access." + depth + ".locked", true},
        {"on_access." + depth + ".locked_value", "9"},
        {"on_exec." + depth + ".locked", "yes"},
        {"on_exec." + depth + ".user_value", "6"},
        {"permanent_protection." + depth + ".user_value", 11},
        {"default.engine.cache.enable.user_value", "off"},
        {"default.engine.fs.path.exclusion.list.user_value", "a\nb"},
        {"on_demand.engine.fs.path.exclusion.list.locked", "1"},
        {"on_demand.engine.fs.path.exclusion.list.locked_value", "c"},
        {"default.interception.network.http.port.list.user_value", "[80, x, 8080]"},
        {"default.proxy.host.user_value", "h"},
        {"default.proxy.host.attrs", "1"},
    };
    Poco::JSON::Object::Ptr root = new Poco::JSON::Object;
    // Turns the flat paths into nested objects. For default.proxy.host.attrs the loop steps
    // through default, proxy and host, and what is left over, attrs, becomes the name of the
    // value.
    for (const auto& [path, value] : stored) {
        Poco::JSON::Object::Ptr object = root;
        std::string rest = path;
        for (auto dot = rest.find('.'); dot != std::string::npos; dot = rest.find('.')) {
            const std::string head = rest.substr(0, dot);
            // Objects are created only when absent. Creating one each time would replace what
            // earlier paths put there; default.proxy.host.attrs, for example, would wipe out the
            // user_value beside it.
            if (!object->has(head))
                object->set(head, Poco::JSON::Object::Ptr(new Poco::JSON::Object));
            // Returns a shared pointer to the object inside the tree, not a copy, so the value set
            // after the loop ends up under root.
            object = object->getObject(head);
            rest = rest.substr(dot + 1);
        }
        object->set(rest, value);
    }
    std::ostringstream json;
    root->stringify(json);
    writeConf(json.str());
    ASSERT_EQ(manager->load(), Tivor::ERR_SUCCESS);

    // Ends each item with a semicolon, so an empty list becomes empty text and the number and
    // position of the items remain visible.
    const auto joined = [](const auto& list) {
        std::ostringstream text;
        for (const auto& item : list)
            text << item << ";";
        return text.str();
    };
    const auto yes = [](bool value) { return std::string(value ? "yes" : "no"); };
    struct Case {
        const char* name;
        std::function<std::string(ConfigurationManager&)> read;
        std::string expected;
    };
    // Results are turned into text so that one table can hold numbers, booleans, strings and
    // lists. For the depth key, unparsable text counts as no value, so profile 3 goes on to
    // default's 5, and a lock flag without a locked value lets profile 1 go on to its own user
    // value 6.
    const Case cases[] = {
        {"user value of default", [](auto& m) { return std::to_string(m.getUInt64(P0, Depth, false)); }, "5"},
        {"unparsable in the profile", [](auto& m) { return std::to_string(m.getUInt64(P3, Depth, false)); }, "5"},
        {"locked value", [](auto& m) { return std::to_string(m.getUInt64(P2, Depth, false)); }, "9"},
        {"lock flag without a value", [](auto& m) { return std::to_string(m.getUInt64(P1, Depth, false)); }, "6"},
        {"a JSON number", [](auto& m) { return std::to_string(m.getUInt64(P4, Depth, false)); }, "11"},
        {"nothing in the profile", [](auto& m) { return std::to_string(m.getUInt64(P5, Depth, false)); }, "5"},
        {"bool as a word", [&](auto& m) { return yes(m.getBool(P0, engine_cache_enable, false)); }, "no"},
        {"bool of an unregistered profile", [&](auto& m) { return yes(m.getBool(P3, engine_cache_enable, false)); },
         "no"},
        {"factory string", [](auto& m) { return m.getString(P0, proxy_password, false); }, ""},
        {"string list", [&](auto& m) { return joined(m.getStringList(P0, engine_fs_path_exclusion_list, false)); },
         "a;b;"},
        {"locked string list",
         [&](auto& m) { return joined(m.getStringList(P3, engine_fs_path_exclusion_list, false)); }, "c;"},
        {"string list from default",
         [&](auto& m) { return joined(m.getStringList(P1, engine_fs_path_exclusion_list, false)); }, "a;b;"},
        {"string list of an unregistered profile",
         [&](auto& m) { return joined(m.getStringList(P4, engine_fs_path_exclusion_list, false)); }, ""},
        {"number list with junk",
         [&](auto& m) { return joined(m.getUInt64List(P0, interception_network_http_port_list, false)); }, "80;8080;"},
        {"factory number list",
         [&](auto& m) { return joined(m.getUInt64List(P0, interception_network_https_port_list, false)); }, "443;"},
        {"readable by its bits", [](auto& m) { return m.getString(P0, proxy_host, true); }, "h"},
        {"unreadable without bits", [](auto& m) { return std::to_string(m.getUInt64(P0, Depth, true)); }, "0"},
        {"key of default seen from a profile", [&](auto& m) { return yes(m.isKeyExists(P3, proxy_host)); }, "yes"},
        {"key stored in a profile only", [&](auto& m) { return yes(m.isKeyExists(P4, Depth)); }, "yes"},
        {"key stored nowhere", [&](auto& m) { return yes(m.isKeyExists(P3, proxy_password)); }, "no"},
        {"locked by true", [&](auto& m) { return yes(m.isLocked(P2, Depth)); }, "yes"},
        {"locked by a word", [&](auto& m) { return yes(m.isLocked(P1, Depth)); }, "yes"},
        {"not locked", [&](auto& m) { return yes(m.isLocked(P0, Depth)); }, "no"},
        {"permission bits", [](auto& m) { return std::to_string(m.getRWAttrs(P0, proxy_host)); }, "1"},
        {"no permission bits", [](auto& m) { return std::to_string(m.getRWAttrs(P0, Depth)); }, "0"},
        {"checks on by factory value", [&](auto& m) { return yes(m.isConfigAttrEnabled()); }, "yes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.read(*manager), c.expected) << c.name;
    // Left behind by the profile 1 read: the flag "yes" sends it to the locked value first, and
    // that miss is logged before the user value answers.
    EXPECT_TRUE(logged("Failed to get configuration value on_exec." + depth + ".locked_value: on_exec." + depth +
                       ".locked_value"));
    // The file does not mention the switch for the permission checks, so its factory value
    // applies, which is on. That is also why the checked read of the depth key above answers 0.
    EXPECT_TRUE(logged("Failed to get configuration value default.debug.configuration.attrs.enabled.user_value: "
                       "default.debug.configuration.attrs.enabled.user_value, returning factory value."));
}

// A first start with no main, backup or installation file: load reports an error and writes
// nothing, reads answer the factory value, and such a value does not make the key exist.
TEST_F(ConfigurationTest, WithoutAnyFileLoadFailsAndFactoryValuesApply)
{
    EXPECT_EQ(manager->load(), Tivor::ERR_NOTHING_LOADED);
    EXPECT_FALSE(fileExists(confPath()));
    EXPECT_EQ(manager->getUInt64(P0, Depth, false), 30u);
    EXPECT_FALSE(manager->isKeyExists(P0, Depth));
    // The installation copy is the last candidate, so its message shows that the search went
    // through to the end.
    EXPECT_TRUE(logged("Unable to load configuration from : " + confPath() + ".install. Encryption: 1. What:("));

    ASSERT_TRUE(manager->setUInt64(P0, Depth, 5, false, false));
    // Compares the whole decrypted text, which shows that a save writes only what was set, with no
    // factory values or lock flags, indented by two spaces.
    EXPECT_EQ(readConfiguration(dir.path(), confPath()),
              "{\n  \"default\": {\n    \"engine\": {\n      \"fs\": {\n        \"analyze\": {\n"
              "          \"archive\": {\n            \"max\": {\n              \"depth\": {\n"
              "                \"level\": {\n                  \"user_value\": \"5\"\n                }\n"
              "              }\n            }\n          }\n        }\n      }\n    }\n  }\n}\n");
    EXPECT_FALSE(fileExists(confPath(".backup")));
}

// Load tries the main file, then the backup, then the installation copy, and takes the first that
// decrypts and parses to a JSON object. An empty file, garbage, unencrypted JSON and an encrypted
// array are each passed over.
TEST_F(ConfigurationTest, LoadFallsBackToTheBackupAndThenTheInstallationCopy)
{
    const std::string backup = R"({"default":{"proxy":{"host":{"user_value":"from-backup"}}}})";
    const std::string install = R"({"default":{"proxy":{"host":{"user_value":"from-install"}}}})";
    const std::string main = R"({"default":{"proxy":{"host":{"user_value":"from-main"}}}})";
    struct Case {
        const char* name;
        std::function<void()> mainFile;  // lays down etc/hx_service.conf, or not
        bool withBackup;
        bool withInstall;
        const char* expected;
    };
    const std::string mainPath = confPath();
    const Case cases[] = {
        {"main", [&] { writeConf(main); }, true, true, "from-main"},
        {"empty main", [&] { writeFile(mainPath, ""); }, true, true, "from-backup"},
        {"garbage main", [&] { writeFile(mainPath, "\x13\x37garbage"); }, true, false, "from-backup"},
        {"plain JSON main", [&] { writeFile(mainPath, main); }, true, false, "from-backup"},
        {"main not an object",
         [&] {
             // Encrypts with the serializer's own cipher and without text encoding, so decryption
             // succeeds and the array at the top level is the one reason for refusing the file.
             auto cipher = Tivor::Configuration::EncryptingConfigurationSerializer(*secrets).cipher();
             writeFile(mainPath, cipher->encryptString("[1, 2]", Poco::Crypto::Cipher::ENC_NONE));
         },
         true, false, "from-backup"},
        {"only install", [] {}, false, true, "from-install"},
        {"garbage main, no backup", [&] { writeFile(mainPath, "garbage"); }, false, true, "from-install"},
    };
    for (const auto& c : cases) {
        // The load in the previous case rewrote the main file and the backup, so they have to go,
        // or the next case would find them.
        for (const char* suffix : {"", ".backup", ".install"})
            ::unlink(confPath(suffix).c_str());
        c.mainFile();
        if (c.withBackup)
            writeConf(backup, ".backup");
        if (c.withInstall)
            writeConf(install, ".install");
        auto m = makeManager();
        ASSERT_EQ(m->load(), Tivor::ERR_SUCCESS) << c.name;
        EXPECT_EQ(m->getString(P0, proxy_host, false), c.expected) << c.name;
        // The forced save after a load rewrites both files from what was loaded.
        EXPECT_EQ(stored("default.proxy.host.user_value"), std::string("\"") + c.expected + "\"") << c.name;
        EXPECT_EQ(stored("default.proxy.host.user_value", ".backup"), std::string("\"") + c.expected + "\"") << c.name;
        if (c.withInstall) {
            // The installation copy is read but not rewritten, so it remains the last resort
            // whatever the user's files came to hold.
            EXPECT_EQ(stored("default.proxy.host.user_value", ".install"), "\"from-install\"") << c.name;
        }
    }
}

// Ordinary saves refresh the backup only when more than thirty minutes have passed. Measured from
// the start: at 0 and 30 minutes there is none, at 31 it is written with "c", and 29 minutes after
// that it still holds "c" while the main file has "d".
TEST_F(ConfigurationTest, BackupIsWrittenAtMostEveryThirtyMinutes)
{
    Poco::Timestamp now;
    // The clock captures now by reference, so advance() moves the manager's time without any
    // waiting.
    manager->setClock([&now] { return now; });
    const auto advance = [&now](int minutes) { now += Poco::Timespan(0, 0, minutes, 0, 0); };
    const auto backup = [this] { return stored("default.proxy.host.user_value", ".backup"); };

    ASSERT_TRUE(manager->setString(P0, proxy_host, "a", false, false));
    EXPECT_FALSE(fileExists(confPath(".backup")));
    advance(30);
    ASSERT_TRUE(manager->setString(P0, proxy_host, "b", false, false));
    EXPECT_FALSE(fileExists(confPath(".backup")));
    advance(1);
    ASSERT_TRUE(manager->setString(P0, proxy_host, "c", false, false));
    EXPECT_EQ(backup(), "\"c\"");
    EXPECT_TRUE(logged("Creating new config.backup. Date:"));
    advance(29);
    ASSERT_TRUE(manager->setString(P0, proxy_host, "d", false, false));
    EXPECT_EQ(backup(), "\"c\"");
    EXPECT_EQ(stored("default.proxy.host.user_value"), "\"d\"");
    // The true argument forces the backup, regardless of the interval.
    EXPECT_EQ(manager->save(true), Tivor::ERR_SUCCESS);
    EXPECT_EQ(backup(), "\"d\"");
}

// The loaded configuration decides what an import may replace: a user value is taken over only if
// the key has migrate set to true here. The flags and attrs in the imported file play no part.
TEST_F(ConfigurationTest, ImportCarriesOnlyUserValuesMarkedForMigration)
{
    // Host is marked and gets replaced; user is marked false and stays; port is marked but absent
    // from the import, so it keeps 1. The exclusion list has a mark but no user value, which is
    // enough for the imported one to be added.
    writeConf(R"({"default":{"proxy":{
        "host":{"user_value":"old-host","migrate":true},
        "user":{"user_value":"old-user","migrate":false},
        "port":{"user_value":"1","migrate":true,"attrs":3}},
        "engine":{"fs":{"path":{"exclusion":{"list":{"migrate":true}}}}}}})");
    ASSERT_EQ(manager->load(), Tivor::ERR_SUCCESS);
    const std::string imported = dir / "etc/imported.conf";
    writeConfiguration(dir.path(), R"({"default":{"proxy":{
        "host":{"user_value":"new-host","attrs":0},
        "user":{"user_value":"new-user"},
        "password":{"user_value":"new-password"}},
        "engine":{"fs":{"path":{"exclusion":{"list":{"user_value":"/a\n/b"}}}}}}})",
                       imported);
    EventCounter events(*manager);
    ASSERT_TRUE(manager->importConfig(imported));
    EXPECT_EQ(manager->getString(P0, proxy_host, false), "new-host");
    EXPECT_EQ(manager->getString(P0, proxy_user, false), "old-user");
    EXPECT_EQ(manager->getUInt64(P0, proxy_port, false), 1u);
    // The import holds a password, but the loaded tree has no mark for that key, so it is left out
    // and the factory value, empty text, still applies.
    EXPECT_EQ(manager->getString(P0, proxy_password, false), "");
    EXPECT_EQ(manager->getStringList(P0, engine_fs_path_exclusion_list, false),
              (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(manager->getRWAttrs(P0, proxy_host), 0u);
    EXPECT_EQ(manager->getRWAttrs(P0, proxy_port), 3u);
    EXPECT_TRUE(logged("Config option not found: default.proxy.port.user_value"));
    EXPECT_TRUE(logged("Importing done: default.proxy.host.user_value"));
    // An import changes values without raising changed events, unlike the setters, so subscribers
    // do not learn of it this way.
    EXPECT_TRUE(events.changed.empty());

    EXPECT_FALSE(manager->importConfig(dir / "etc/missing.conf"));
    EXPECT_TRUE(logged("Import error, failed to open " + (dir / "etc/missing.conf")));
}

// A write changes the memory first and then saves. When the save fails the setter answers false,
// yet the new value stays in force for reads.
TEST_F(ConfigurationTest, AFailedSaveKeepsTheValueInMemory)
{
    // A plain file stands where the path needs a folder, so nothing can be created beneath it,
    // whatever rights the process has.
    writeFile(dir / "etc/not-a-folder", "");
    manager->setConfigPath(dir / "etc/not-a-folder/hx_service.conf");
    EXPECT_FALSE(manager->setString(P0, proxy_host, "kept", false, false));
    EXPECT_EQ(manager->getString(P0, proxy_host, false), "kept");
    EXPECT_EQ(manager->save(false), Tivor::ERR_SAVE_FAILED);
    EXPECT_TRUE(logged("Error saving configuration to " + (dir / "etc/not-a-folder/hx_service.conf") +
                       ": I/O error: Unable to write config to the file, check paths and permissions"));
}

// The answer of a setter speaks for the file, not just for the memory. A failed save is
// remembered, so repeating the same value tries to save again until one succeeds.
TEST_F(ConfigurationTest, OnlyAWriteThatReachedTheFileIsReportedAsStored)
{
    ASSERT_TRUE(manager->setString(P0, proxy_host, "before", false, false));
    // A folder in the file's place: the save's rename fails, for root too.
    ASSERT_EQ(::unlink(confPath().c_str()), 0);
    makeFolders(confPath());

    EXPECT_FALSE(manager->setString(P0, proxy_host, "kept", false, false));
    EXPECT_EQ(manager->getString(P0, proxy_host, false), "kept");
    // The same value again is no change in memory, but it is still not on the disk.
    EXPECT_FALSE(manager->setString(P0, proxy_host, "kept", false, false));

    // With the folder gone the path is free again, and this retry saves although the value in
    // memory has not changed since the first attempt.
    ASSERT_EQ(::rmdir(confPath().c_str()), 0);
    EXPECT_TRUE(manager->setString(P0, proxy_host, "kept", false, false));
    EXPECT_EQ(stored("default.proxy.host.user_value"), "\"kept\"");
    // Once saved, the same value again is stored without another save.
    const ino_t saved = inodeOf(confPath());
    EXPECT_TRUE(manager->setString(P0, proxy_host, "kept", false, false));
    EXPECT_EQ(inodeOf(confPath()), saved);

    // A manager without a file keeps its values in memory, where they are all it has.
    ConfigurationManager memoryOnly(*secrets);
    EXPECT_TRUE(memoryOnly.setString(P0, proxy_host, "in memory", false, false));
    EXPECT_EQ(memoryOnly.getString(P0, proxy_host, false), "in memory");
}

// Locks, unlocks and imports have to save by themselves, as setters do. A second manager that
// loads the same file shows what a restart would find.
TEST_F(ConfigurationTest, LocksUnlocksAndImportsOutliveARestartAndAFailedSaveIsAnswered)
{
    const std::string imported = dir / "etc/imported.conf";
    writeConfiguration(dir.path(), R"({"default":{"proxy":{"host":{"user_value":"imported-host"}}}})", imported);
    writeConf(R"({"default":{"proxy":{"host":{"user_value":"old-host","migrate":true}}}})");
    ASSERT_EQ(manager->load(), Tivor::ERR_SUCCESS);
    // A user value and a locked one, written (and saved) while the key is locked.
    ASSERT_TRUE(manager->setUInt64(P0, Depth, 5, false, false));
    manager->lockKey(P0, Depth);
    ASSERT_TRUE(manager->setUInt64(P0, Depth, 9, true, false));

    // Reads the state back from the disk through a new manager, independent of what the first one
    // holds in memory. It has to be called again after each change, because a manager already
    // loaded would not show it.
    const auto restarted = [&] {
        auto again = makeManager();
        EXPECT_EQ(again->load(), Tivor::ERR_SUCCESS);
        return again;
    };
    // The locked write above saved the tree with the lock set, so the file says locked until this
    // call saves. Were the flag changed in memory alone, the restarted manager would still see the
    // lock.
    ASSERT_TRUE(manager->unlockKey(P0, Depth));
    EXPECT_FALSE(restarted()->isLocked(P0, Depth));
    ASSERT_TRUE(manager->lockKey(P0, Depth));
    EXPECT_TRUE(restarted()->isLocked(P0, Depth));
    // The locked value outlives the unlock and the new lock, so the restarted manager answers 9
    // and not the user value 5.
    EXPECT_EQ(restarted()->getUInt64(P0, Depth, false), 9u);
    ASSERT_TRUE(manager->importConfig(imported));
    EXPECT_EQ(restarted()->getString(P0, proxy_host, false), "imported-host");

    // A folder in the file's place: the save's rename fails, for root too.
    ASSERT_EQ(::unlink(confPath().c_str()), 0);
    makeFolders(confPath());
    // As with setters, a failed save is answered with false while the change holds in memory: the
    // flag is off after this call and on again after the next, though both report failure.
    EXPECT_FALSE(manager->unlockKey(P0, Depth));
    EXPECT_FALSE(manager->isLocked(P0, Depth));
    EXPECT_FALSE(manager->lockKey(P0, Depth));
    EXPECT_TRUE(manager->isLocked(P0, Depth));
    EXPECT_FALSE(manager->importConfig(imported));
}

TEST_F(ConfigurationTest, AWriteThatFindsItsValueStoredByAnotherStillDependsOnTheFile)
{
    // Between the two checks of a write, a subscriber stores the same value: the write then
    // finds it in place, but the subscriber's save failed, so it must save again itself (with
    // the tree's lock let go, or it would wait for itself).
    struct SameValueWriter {
        ConfigurationManager* m;
        int calls = 0;
        bool inner = false;
        void onChanging(const void*, ConfigurationManager::ChangingArgs& args)
        {
            // The validation's call names the value path; the one right before the store, the key.
            if (args.first == proxy_host && ++calls == 1)
                inner = m->setString(P0, proxy_host, "same", false, false);
        }
    } writer{manager.get()};
    // Puts a folder where the file should go, so that the save of the inner write and that of the
    // outer one both fail.
    makeFolders(confPath());
    manager->configChanging += Poco::delegate(&writer, &SameValueWriter::onChanging);
    EXPECT_FALSE(manager->setString(P0, proxy_host, "same", false, false));
    // The writer is a local while the manager belongs to the fixture, so the delegate has to be
    // removed before its target goes away.
    manager->configChanging -= Poco::delegate(&writer, &SameValueWriter::onChanging);
    EXPECT_EQ(writer.calls, 2);
    EXPECT_FALSE(writer.inner);
    EXPECT_EQ(manager->getString(P0, proxy_host, false), "same");
}

// Load clears the folder of half-written files left by interrupted saves. Their names are the
// target's name plus a dot and six characters, and "backup" also has six letters, so the backup
// must be told apart from them or the only good copy would be deleted.
TEST_F(ConfigurationTest, LoadRemovesTheTemporaryFilesOfSavesThatDiedHalfWay)
{
    // The main file is gone; the backup, whose name has the shape of a temporary file, stays.
    writeConf(R"({"default":{"proxy":{"host":{"user_value":"from-backup"}}}})", ".backup");
    const std::vector<std::string> leftovers = {"hx_service.conf.q1W2e3", "hx_service.conf.backup.ZZ9yy8"};
    for (const std::string& name : leftovers)
        writeFile(dir / ("etc/" + name), "half a save");

    ASSERT_EQ(manager->load(), Tivor::ERR_SUCCESS);
    for (const std::string& name : leftovers) {
        EXPECT_FALSE(fileExists(dir / ("etc/" + name))) << name;
        EXPECT_TRUE(logged("Removed leftover temporary file " + name)) << name;
    }
    EXPECT_EQ(manager->getString(P0, proxy_host, false), "from-backup");
    // The main file exists again, written by the save that follows a successful load from the
    // backup.
    EXPECT_EQ(stored("default.proxy.host.user_value"), "\"from-backup\"");
}

// A client chooses the key text and the log repeats it when it refuses the key. The line break and
// the escape character must appear as the visible texts \n and \x1b, otherwise a key could pose as
// a log entry of its own or control a terminal.
TEST_F(ConfigurationTest, KeysFromClientsAreLoggedWithTheirControlCharactersEscaped)
{
    const std::string forged = "no.such\nERROR [    config] forged\x1b[2J";
    EXPECT_FALSE(manager->setString(P0, forged, "v", false, true));
    EXPECT_EQ(manager->getString(P0, forged, false), "");
    EXPECT_TRUE(logged("Error: Unregistered option for key: default.no.such\\nERROR [    config] forged\\x1b[2J"));
    EXPECT_TRUE(logged("Property does not exist: key no.such\\nERROR [    config] forged\\x1b[2J"));
    // Looks for the raw characters, complementing the two checks above that look for the escaped
    // forms.
    for (const char* raw : {"\nERROR", "\x1b"})
        EXPECT_FALSE(logged(raw)) << raw;
}

// A subscriber may call the setters and getters from within configChanged. If the manager held a
// lock that cannot be taken twice while raising the event, the inner calls would hang here.
TEST_F(ConfigurationTest, SubscribersMayWriteSettingsFromInsideTheEvents)
{
    struct Follower {
        ConfigurationManager* m;
        void onChanged(const void*, const std::string& key)
        {
            // The inner write raises configChanged too, for proxy_enabled. This condition lets
            // that one pass by, which ends the recursion after one level.
            if (key == proxy_host)
                m->setBool(P0, proxy_enabled, !m->getString(P0, proxy_host, false).empty(), false, false);
        }
    } follower{manager.get()};
    manager->configChanged += Poco::delegate(&follower, &Follower::onChanged);
    EXPECT_TRUE(manager->setString(P0, proxy_host, "proxy.example", false, false));
    EXPECT_TRUE(manager->getBool(P0, proxy_enabled, false));
    manager->configChanged -= Poco::delegate(&follower, &Follower::onChanged);
    // The inner write is saved like any other, not just kept in memory.
    EXPECT_EQ(stored("default.proxy.enabled.user_value"), "true");
}

// When one key is the beginning of another, the shorter key's object holds its own user_value next
// to the object of the longer key. The longer one is written first, so the second write meets an
// existing object and must add to it, not replace it. Reading through a reloaded manager shows
// that the file keeps both.
TEST_F(ConfigurationTest, KeysThatArePrefixesOfOtherKeysKeepBothValues)
{
    const std::string& operation = interception_file_open_default_timeout_operation;
    const std::string& ttl = interception_file_open_default_timeout_operation_ttl;
    ASSERT_TRUE(manager->setUInt64(P0, ttl, 700, false, false));
    ASSERT_TRUE(manager->setUInt64(P0, operation, 2, false, false));
    auto reloaded = makeManager();
    ASSERT_EQ(reloaded->load(), Tivor::ERR_SUCCESS);
    EXPECT_EQ(reloaded->getUInt64(P0, operation, false), 2u);
    EXPECT_EQ(reloaded->getUInt64(P0, ttl, false), 700u);
}

// Valid profiles are 0 to 5, so 6 is the first value outside. Calls with it answer 0 or false, not
// the factory value 30, and do not touch the tree.
TEST_F(ConfigurationTest, ProfilesOutsideTheSixAreRefused)
{
    const auto bad = static_cast<IConfigurationManager::CONFIG_PROFILE>(6);
    EXPECT_EQ(manager->getUInt64(bad, Depth, false), 0u);
    EXPECT_FALSE(manager->lockKey(bad, Depth));
    EXPECT_FALSE(manager->isKeyExists(bad, Depth));
    CONFIG_VALUE_TYPE type{};
    EXPECT_FALSE(manager->getKeyType(bad, Depth, type));
    EXPECT_TRUE(logged("Invalid configuration profile 6"));
}

// A path is the profile's name, a dot and the key, followed by a dot and the property for a value.
// Splitting takes a known profile name off the front and leaves the rest as the key; a first part
// that is no profile name gives profile 0.
TEST_F(ConfigurationTest, PathHelpersBuildAndSplitPaths)
{
    EXPECT_EQ(manager->getKeyObjectXPath(P3, engine_fs_detect_virus_enable), "on_demand.engine.fs.detect.virus.enable");
    EXPECT_EQ(manager->getKeyValueXPath(P2, engine_max_queue_size, PROP_USER_VALUE),
              "on_access.engine.max.queue.size.user_value");
    const auto pk = manager->getProfileKey("permanent_protection.engine.sample.send.enable");
    EXPECT_EQ(pk.profile, P4);
    EXPECT_EQ(pk.key, engine_sample_send_enable);
    EXPECT_EQ(manager->getProfileKey("unknown.x").profile, P0);
    // Three profile names begin with on_ followed by different words, so the split has to compare
    // the whole name up to the dot.
    EXPECT_EQ(manager->getProfileKey("on_prefetch.x").profile, P5);
    EXPECT_EQ(manager->getProfileKey("on_exec.x").profile, P1);
}

} // namespace
