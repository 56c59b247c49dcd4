/*
 * Pins down the registered options and their factory values, as seen through the manager that the
 * fixture supplies. census() regroups manager.options() by profile and by key, and two tests
 * compare the resulting totals and exceptional keys with fixed expectations. The other tests ask
 * the manager for single values or check the key constants themselves. The totals depend on each
 * other, so adding or dropping a table row usually means changing several expectations together.
 */
#include "ConfigurationTestFixture.h"

#include <map>
#include <set>

namespace {

using namespace hx::test;
using namespace Tivor::Configuration;

// Profile name → number of registrations, and key → set of profile names.
struct Census {
    std::map<std::string, int> perProfile;
    // Its size is the number of distinct keys, since a key registered for several profiles has one
    // entry here with several names in its set.
    std::map<std::string, std::set<std::string>> profilesOfKey;
    // Holds one type per key: the entry visited last wins, so this does not show whether the
    // profiles of a key agree.
    std::map<std::string, CONFIG_VALUE_TYPE> typeOfKey;
};

// Splits each registered path into profile and key. For
// "on_access.engine.max.queue.size.user_value" it counts one registration for "on_access" and
// files that profile under "engine.max.queue.size".
Census census(const ConfigurationManager& manager)
{
    Census result;
    for (const auto& [path, info] : manager.options()) {
        const auto pk = manager.getProfileKey(path);
        // Keys contain dots themselves, so only the first dot ends the profile name.
        const std::string profile = path.substr(0, path.find('.'));
        // The key comes back with its property still attached. Cutting the 11 characters of
        // ".user_value" makes it equal to the key constants that the tests compare with. The cut
        // is by length alone, so it holds only while options are registered under PROP_USER_VALUE.
        const std::string key = pk.key.substr(0, pk.key.size() - std::string(".user_value").size());
        ++result.perProfile[profile];
        result.profilesOfKey[key].insert(profile);
        result.typeOfKey[key] = info.type;
    }
    return result;
}

TEST_F(ConfigurationTest, RegistrationsPerProfileAndKeysPerType)
{
    const Census c = census(*manager);
    // Registrations, not keys: the six profile counts below add up to this number, 174 + 21 + 23 +
    // 20 + 6 + 26 = 270.
    EXPECT_EQ(manager->options().size(), 270u);
    EXPECT_EQ(c.profilesOfKey.size(), 182u);
    EXPECT_EQ(c.perProfile, (std::map<std::string, int>{{"default", 174},
                                                        {"on_exec", 21},
                                                        {"on_access", 23},
                                                        {"on_demand", 20},
                                                        {"permanent_protection", 6},
                                                        {"on_prefetch", 26}}));
    // Counts each key once, however many profiles it has, so the five type counts add up to the
    // 182 keys: 62 + 58 + 35 + 17 + 10.
    std::map<CONFIG_VALUE_TYPE, int> types;
    for (const auto& [key, type] : c.typeOfKey)
        ++types[type];
    EXPECT_EQ(types, (std::map<CONFIG_VALUE_TYPE, int>{
                         {TYPE_BOOL, 62}, {TYPE_UINT64, 58}, {TYPE_STRING, 35}, {TYPE_UINT64_LIST, 17}, {TYPE_STRING_LIST, 10}}));
    // Registration passes 0 as the last argument of every ConfigOptionInfo; the path is printed to
    // name the entry that differs.
    for (const auto& [path, info] : manager->options())
        EXPECT_EQ(info.attrs, 0u) << path;
}

TEST_F(ConfigurationTest, KeysWithoutDefaultRegistrationAndPermanentProtectionKeys)
{
    const Census c = census(*manager);
    std::set<std::string> withoutDefault;
    std::set<std::string> permanent;
    for (const auto& [key, profiles] : c.profilesOfKey) {
        if (profiles.count("default") == 0)
            withoutDefault.insert(key);
        if (profiles.count("permanent_protection") != 0)
            permanent.insert(key);
    }
    // These eight keys are the difference between the 182 distinct keys and the 174 registrations
    // of the default profile in the test above.
    EXPECT_EQ(withoutDefault, (std::set<std::string>{
                                  engine_fs_perform_async_onaccess_analysis_enable,
                                  engine_fs_perform_sync_onaccess_analysis_fileid,
                                  engine_tech_file_queue_processing_delay_fixed,
                                  interception_file_analyze_all_enable,
                                  interception_file_analyze_filter_execution_attr_enable,
                                  interception_file_analyze_filter_cacheable_extensions_enable,
                                  interception_file_analyze_filter_fileid,
                                  engine_pool_clids_size,
                              }));
    // The six keys match the count of 6 for "permanent_protection" in the test above.
    EXPECT_EQ(permanent, (std::set<std::string>{adm_file_asktouser_enable, engine_fs_analyze_archive_content_enable,
                                                engine_fs_analyze_archive_max_depth_level, engine_fs_detect_pup_enable,
                                                engine_sample_send_enable, engine_sample_send_maxsize_kb}));
    // Written out as literals, so that the path layout of profile, key and property is checked
    // independently of the code that builds it.
    EXPECT_EQ(manager->options().count("default.proxy.host.user_value"), 1u);
    EXPECT_EQ(manager->options().count("on_access.engine.max.queue.size.user_value"), 1u);
}

TEST_F(ConfigurationTest, FactoryValuesThatDifferBetweenProfiles)
{
    struct Case {
        IConfigurationManager::CONFIG_PROFILE profile;
        const std::string& key;
        // Tells a registered value of 0 from the 0 that getUInt64() is expected to give for a key
        // the profile lacks. Both occur in the table: engine_fs_analyze_network_drives_enable is
        // registered as 0 for P3, while engine_max_queue_size is not registered there at all.
        bool registered;
        Poco::UInt64 value;
    };
    const Case cases[] = {
        {P0, engine_max_queue_size, true, 30},
        {P1, engine_max_queue_size, true, 100},
        {P5, engine_max_queue_size, true, 100},
        {P2, engine_max_queue_size, true, 300},
        {P3, engine_max_queue_size, false, 0},
        {P4, engine_max_queue_size, false, 0},
        {P0, engine_pool_clids_size, false, 0},
        {P1, engine_pool_clids_size, true, 6},
        {P2, engine_pool_clids_size, true, 13},
        {P3, engine_pool_clids_size, true, 10},
        {P5, engine_pool_clids_size, true, 1},
        {P0, engine_fs_analyze_network_drives_enable, true, 1},
        {P3, engine_fs_analyze_network_drives_enable, true, 0},
        {P0, engine_fs_analyze_symlinks_enable, true, 1},
        {P3, engine_fs_analyze_symlinks_enable, true, 0},
    };
    for (const auto& c : cases) {
        CONFIG_VALUE_TYPE type{};
        // Only the returned flag is checked; the type written to the last argument is not
        // compared.
        EXPECT_EQ(manager->getKeyType(c.profile, c.key, type), c.registered) << c.profile << " " << c.key;
        EXPECT_EQ(manager->getUInt64(c.profile, c.key, false), c.value) << c.profile << " " << c.key;
    }
    // P3 and P4 are left out of these text comparisons.
    EXPECT_EQ(manager->getString(P0, engine_pool_configuration, false), "0:4");
    EXPECT_EQ(manager->getString(P1, engine_pool_configuration, false), "2:2, 1:2, 0:4");
    EXPECT_EQ(manager->getString(P2, engine_pool_configuration, false), "2:2, 1:3, 0:10");
    EXPECT_EQ(manager->getString(P5, engine_pool_configuration, false), "0:1");
}

TEST_F(ConfigurationTest, FactoryValuesOfListsAndSpecialForms)
{
    EXPECT_EQ(manager->getUInt64List(P0, interception_network_http_port_list, false), std::vector<Poco::UInt64>{80});
    EXPECT_EQ(manager->getUInt64List(P0, interception_network_https_port_list, false), std::vector<Poco::UInt64>{443});
    EXPECT_TRUE(manager->getUInt64List(P0, engine_cache_ttl_backoff_sequense_hours, false).empty());
    EXPECT_EQ(manager->getStringList(P0, engine_url_product_white_list, false).size(), 3u);
    EXPECT_FALSE(manager->getBool(P0, product_first_startup_initialization, false));
    EXPECT_FALSE(manager->getBool(P0, product_first_postinstall_startup, false));
    EXPECT_TRUE(manager->getBool(P0, debug_configuration_attrs_enabled, false));
    EXPECT_EQ(manager->getString(P0, product_language, false), "eng");
    EXPECT_EQ(manager->getString(P0, logger_level, false), "");
    EXPECT_EQ(manager->getString(P0, upgrade_engine_url, false),
              "https://upgrade.tivor.example/macOS/upgrades/upgrade-engine");
    EXPECT_EQ(manager->getString(P0, sts_client_id, false), "0c2a9d7e13f4b856a0d9e2c7b1f3a548");
    // Only the form is checked, so the value itself need not appear here: 32 characters, each a
    // digit or an upper-case letter from A to F. The length check is needed as well, because the
    // character search also succeeds on an empty text.
    const std::string secret = manager->getString(P0, product_license_zazodizoz_secret, false);
    EXPECT_EQ(secret.size(), 32u);
    EXPECT_EQ(secret.find_first_not_of("0123456789ABCDEF"), std::string::npos);
}

TEST_F(ConfigurationTest, KeyHeaderNamesAndSeparators)
{
    EXPECT_EQ(engine_cache_enable, "engine.cache.enable");
    // The underscore stays in this key, while those of engine_cache_enable stand for dots. The
    // text of a key therefore cannot be derived from the name of its constant.
    EXPECT_EQ(sts_client_id, "sts.client_id");
    EXPECT_EQ(module_vpn_backoff_sequense_seconds, "module.vpn.backoff.sequense.seconds");
    EXPECT_EQ(Tivor::StringListSeparator, "\n");
    // Brackets and braces are among the separators, which fits the type validator's test, where
    // "[1, 2,3]" and "{}" pass as number lists.
    EXPECT_EQ(Tivor::Uint64ListSeparator, ",;[]{}");
    // These names are parts of stored paths, such as "default.proxy.host.locked", so changing one
    // would leave values in existing documents under a name no longer looked up.
    EXPECT_EQ((std::vector<std::string>{PROP_LOCKED_VALUE, PROP_USER_VALUE, PROP_LOCKED, PROP_ATTRS, MIGRATE}),
              (std::vector<std::string>{"locked_value", "user_value", "locked", "attrs", "migrate"}));
    EXPECT_TRUE(isSecretKey(engine_url_tech_license_key));
    EXPECT_FALSE(isSecretKey(proxy_host));
}

} // namespace
