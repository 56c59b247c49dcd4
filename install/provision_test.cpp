#include "hx/test/Installation.h"
#include "hx/test/TestSupport.h"
#include "Tivor/Base/AppDataPath.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <map>
#include <memory>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

gid_t groupOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_gid : static_cast<gid_t>(-1);
}

// The group of the clients' keys: halvex, which root's provisioning creates; an unprivileged
// run on a machine without it falls back to the caller's.
gid_t clientsGroup()
{
    const struct group* entry = ::getgrnam("halvex");
    return entry != nullptr ? entry->gr_gid : ::getegid();
}

std::vector<std::string> provisionCommand(const std::string& data, const std::string& app = HX_BINARY_DIR)
{
    return {"/bin/bash", sourceDir() + "/install/provision.sh", data, app};
}

// The build tree stands in for the installation folder: its programs are in bin/.
ChildResult provision(const std::string& data, const std::string& app = HX_BINARY_DIR)
{
    // Provisioning runs several tools, each opening an encrypted database; under a loaded
    // parallel test run that takes longer than one tool's usual bound.
    return runChild(provisionCommand(data, app), {}, 60s);
}

std::map<std::string, std::string> entriesOf(const std::string& path)
{
    const auto object = Poco::JSON::Parser().parse(readFile(path)).extract<Poco::JSON::Object::Ptr>();
    std::map<std::string, std::string> entries;
    for (const auto& [name, value] : *object)
        entries.emplace(name, value.toString());
    return entries;
}

std::string secretsPath(const std::string& data)
{
    return data + "/etc/hx_secrets.json";
}

const std::map<std::string, std::string>& packaged()
{
    static const auto entries = entriesOf(sourceDir() + "/install/hx_secrets.defaults.json");
    return entries;
}

// The secrets that protect only this machine's files, with the length of their values.
const std::map<std::string, size_t> Generated = {
    {"config.cipher.passphrase", 32}, {"config.cipher.salt", 32}, {"reports.db_key", 10}, {"storage.db_key", 10},
    {"scheduler.db_key", 10}, {"update.db_key", 10}, {"vddb.cipher.passphrase", 32}, {"vddb.cipher.salt", 32},
    {"quarantine.archive.passphrase", 48}, {"quarantine.archive.salt", 16}};

bool lettersAndDigits(const std::string& text)
{
    for (const char c : text)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Every entry of `kept` unchanged; every other packaged entry present, the generated ones
// drawn afresh and the others with their packaged value; nothing else.
void expectProvisionedSecrets(const std::map<std::string, std::string>& got,
                              const std::map<std::string, std::string>& kept, const std::string& label)
{
    std::map<std::string, std::string> expected = kept;
    for (const auto& [name, value] : packaged()) {
        if (kept.count(name) != 0)
            continue;
        const auto generated = Generated.find(name);
        if (generated == Generated.end()) {
            expected.emplace(name, value);
            continue;
        }
        const auto it = got.find(name);
        ASSERT_NE(it, got.end()) << label << ": " << name;
        EXPECT_EQ(it->second.size(), generated->second) << label << ": " << name;
        EXPECT_TRUE(lettersAndDigits(it->second)) << label << ": " << name;
        EXPECT_NE(it->second, value) << label << ": " << name << " kept its packaged value";
        expected.emplace(name, it->second);
    }
    EXPECT_EQ(got, expected) << label;
}

// The entries as a JSON object, one a line, without the named one.
std::string withoutEntry(const std::map<std::string, std::string>& entries, const std::string& left)
{
    std::string text = "{";
    for (const auto& [name, value] : entries)
        if (name != left)
            text += std::string(text.size() == 1 ? "\n" : ",\n") + "  \"" + name + "\": \"" + value + "\"";
    return text + "\n}\n";
}

ChildResult decrypt(const std::string& data, const std::string& file)
{
    return runChild({programPath("hx_conftool"), "--secrets", secretsPath(data), "decrypt", file});
}

// The languages of the console's translations: "i18n_pt_br.ts" is "pt_br".
std::vector<std::string> guiLanguages()
{
    std::vector<std::string> languages;
    for (const auto& entry : fs::directory_iterator(sourceDir() + "/gui/i18n")) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("i18n_") && name.ends_with(".ts"))
            languages.push_back(name.substr(5, name.size() - 8));
    }
    std::sort(languages.begin(), languages.end());
    return languages;
}

TEST(Provision, LaysDownTheDataFolderAndKeepsItOnTheNextRun)
{
    TempDir dir;
    const std::string data = dir / "data";
    const ChildResult first = provision(data);
    ASSERT_TRUE(first.exited && first.exitCode == 0) << first.err;

    const std::string secrets = secretsPath(data);
    expectProvisionedSecrets(entriesOf(secrets), {}, "first run");

    const std::string install = data + "/etc/hx_service.conf.install";
    EXPECT_EQ(readFile(install).find("all:2"), std::string::npos) << "stored in the clear";
    const ChildResult plain = decrypt(data, install);
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_NE(plain.out.find("\"user_value\": \"all:2\""), std::string::npos) << plain.out;

    // A secrets file that an administrator changed is never replaced, only closed again.
    std::string changed = readFile(secrets);
    changed.insert(changed.find('{') + 1, "\n  \"site.extra\": \"kept\",");
    writeFile(secrets, changed, 0640);
    const ChildResult second = provision(data);
    ASSERT_TRUE(second.exited && second.exitCode == 0) << second.err;
    EXPECT_EQ(readFile(secrets), changed);
    EXPECT_EQ(modeOf(secrets), 0600u);
}

// The installation time (100-ns ticks since 1582-10-15 UTC) of a provisioned installation copy.
int64_t installTimeOf(const std::string& data)
{
    const ChildResult plain = decrypt(data, data + "/etc/hx_service.conf.install");
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    Poco::JSON::Parser parser;
    const auto root = parser.parse(plain.out).extract<Poco::JSON::Object::Ptr>();
    return root->getObject("default")
        ->getObject("product")
        ->getObject("install")
        ->getObject("datetime")
        ->getValue<int64_t>("user_value");
}

TEST(Provision, TheInstallationTimeIsSetOnceAndKept)
{
    TempDir dir;
    const std::string data = dir / "data";
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    ASSERT_EQ(provision(data).exitCode, 0);
    const int64_t first = installTimeOf(data);
    const int64_t seconds = (first - 122192928000000000LL) / 10000000LL;
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, static_cast<int64_t>(std::time(nullptr)));
    EXPECT_EQ((first - 122192928000000000LL) % 10000000LL, 0);
    ASSERT_EQ(provision(data).exitCode, 0);
    EXPECT_EQ(installTimeOf(data), first);
    EXPECT_TRUE(std::filesystem::is_empty(data + "/tmp"));
}

// The product's version and build version as a configuration file of the data folder holds
// them ("" when it has none).
std::pair<std::string, std::string> versionsOf(const std::string& data, const std::string& file)
{
    const ChildResult plain = decrypt(data, file);
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    const auto product = Poco::JSON::Parser()
                             .parse(plain.out)
                             .extract<Poco::JSON::Object::Ptr>()
                             ->getObject("default")
                             ->getObject("product");
    const auto value = [](const Poco::JSON::Object::Ptr& key) {
        return key && key->has("user_value") ? key->getValue<std::string>("user_value") : std::string();
    };
    return {value(product->getObject("version")), value(product->getObject("build")->getObject("version"))};
}

void writeConfigurationOf(const std::string& data, const std::string& json, const std::string& file)
{
    TempDir scratch;
    writeFile(scratch / "plain.json", json);
    const ChildResult encrypted =
        runChild({programPath("hx_conftool"), "--secrets", secretsPath(data), "encrypt", scratch / "plain.json", file});
    ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
}

TEST(Provision, TheInstalledBuildsVersionReachesTheConfiguration)
{
    std::map<std::string, std::string> built;
    std::istringstream in(readFile(std::string(HX_BINARY_DIR) + "/share/hx_version.info"));
    for (std::string line; std::getline(in, line);)
        built[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    const std::pair<std::string, std::string> expected{built["product.version"], built["product.build.version"]};
    ASSERT_FALSE(expected.first.empty());

    TempDir dir;
    const std::string data = dir / "data";
    ASSERT_EQ(provision(data).exitCode, 0);
    EXPECT_EQ(versionsOf(data, data + "/etc/hx_service.conf.install"), expected);

    // A service file of an older installation takes the version now installed and keeps the
    // rest of what it holds.
    writeConfigurationOf(data,
                         R"({"default":{"product":{"version":{"user_value":"00.09.00.0001"},)"
                         R"("build":{"version":{"user_value":"0.9.0-1-gabcdef0"}}},)"
                         R"("logger":{"level":{"user_value":"all:3"}}}})",
                         data + "/etc/hx_service.conf");
    ASSERT_EQ(provision(data).exitCode, 0);
    EXPECT_EQ(versionsOf(data, data + "/etc/hx_service.conf"), expected);
    EXPECT_NE(decrypt(data, data + "/etc/hx_service.conf").out.find("all:3"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(data + "/tmp"));
}

// An installation whose version file is damaged is refused before the data folder is made.
TEST(Provision, RefusesAVersionFileOutOfItsForm)
{
    for (const char* text : {"product.version=1.0.0\nproduct.build.version=1.0.0-3-gabc\n",
                             "product.version=01.00.00.0003\nproduct.build.version=a b\n",
                             "product.version=01.00.00.0003\n"}) {
        TempDir dir;
        const fs::path app = dir / "app";
        fs::create_directories(app / "share");
        fs::create_symlink(fs::path(HX_BINARY_DIR) / "bin", app / "bin");
        writeFile(app / "share/hx_version.info", text);
        const ChildResult result = provision(dir / "data", app);
        EXPECT_EQ(result.exitCode, 1) << text;
        EXPECT_NE(result.err.find("does not hold a product.version"), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(dir / "data")) << text;
    }
}

TEST(Provision, EachDataFolderGetsSecretsOfItsOwn)
{
    TempDir dir;
    const std::string one = dir / "one";
    const std::string two = dir / "two";
    ASSERT_EQ(provision(one).exitCode, 0);
    ASSERT_EQ(provision(two).exitCode, 0);

    const auto first = entriesOf(secretsPath(one));
    const auto second = entriesOf(secretsPath(two));
    for (const auto& [name, value] : packaged()) {
        if (Generated.count(name) != 0) {
            EXPECT_NE(first.at(name), second.at(name)) << name;
        } else {
            EXPECT_EQ(first.at(name), second.at(name)) << name;
        }
    }
    // Each installation copy is enciphered with its own folder's secrets.
    EXPECT_EQ(decrypt(one, one + "/etc/hx_service.conf.install").exitCode, 0);
    const ChildResult foreign = decrypt(one, two + "/etc/hx_service.conf.install");
    EXPECT_EQ(foreign.exitCode, 1);
    EXPECT_NE(foreign.err.find("cannot decipher"), std::string::npos) << foreign.err;
}

TEST(Provision, AReprovisionedServiceStillReadsItsConfiguration)
{
    Installation installation;
    installation.configure("all:1");
    const std::string secrets = readFile(secretsPath(installation.data()));

    const ChildResult again = provision(installation.data());
    ASSERT_TRUE(again.exited && again.exitCode == 0) << again.err;
    EXPECT_EQ(readFile(secretsPath(installation.data())), secrets);

    // The level DEBUG comes from the configuration written before the second provisioning.
    const ChildResult result = installation.run(Installation::quietSwitches());
    EXPECT_TRUE(result.exited && result.exitCode == 0) << result.err;
    EXPECT_NE(installation.log().find("DEBUG "), std::string::npos) << installation.log();
}

TEST(Provision, AddsOnlyTheSecretsTheFileLacks)
{
    const auto& shipped = packaged();
    std::map<std::string, std::string> withoutReportKey = shipped;
    withoutReportKey.erase("reports.db_key");
    struct Case {
        const char* label;
        std::string text;
        std::map<std::string, std::string> kept;
    };
    const Case cases[] = {
        // An installation from before the local secrets were drawn keeps the packaged cipher
        // its configuration is enciphered with.
        {"older file",
         "{\n  \"config.cipher.name\": \"aes-256-cbc\",\n  \"config.cipher.passphrase\": \"" +
             shipped.at("config.cipher.passphrase") + "\",\n  \"config.cipher.salt\": \"" +
             shipped.at("config.cipher.salt") + "\"\n}\n",
         {{"config.cipher.name", "aes-256-cbc"},
          {"config.cipher.passphrase", shipped.at("config.cipher.passphrase")},
          {"config.cipher.salt", shipped.at("config.cipher.salt")}}},
        {"one line of an administrator's",
         R"({"site.extra": "kept", "storage.db_key": "Kept0Kept1", "sts.client_secret": "site"})",
         {{"site.extra", "kept"}, {"storage.db_key", "Kept0Kept1"}, {"sts.client_secret", "site"}}},
        {"empty object", "{ }", {}},
        // A data folder provisioned before the report database had a key of its own.
        {"file without the report key", withoutEntry(shipped, "reports.db_key"), withoutReportKey},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string data = dir / "data";
        makeFolders(data + "/etc");
        writeFile(secretsPath(data), c.text, 0644);
        const ChildResult result = provision(data);
        ASSERT_TRUE(result.exited && result.exitCode == 0) << c.label << ": " << result.err;
        expectProvisionedSecrets(entriesOf(secretsPath(data)), c.kept, c.label);
        EXPECT_EQ(modeOf(secretsPath(data)), 0600u) << c.label;
        EXPECT_EQ(decrypt(data, data + "/etc/hx_service.conf.install").exitCode, 0) << c.label;
    }

    TempDir dir;
    const std::string data = dir / "data";
    makeFolders(data + "/etc");
    writeFile(secretsPath(data), "not json\n", 0600);
    const ChildResult refused = provision(data);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("is not a JSON object"), std::string::npos) << refused.err;
    EXPECT_EQ(readFile(secretsPath(data)), "not json\n");
}

// Others may reach a file or socket whose own mode lets them in but list no folder; the
// clients' secret keys are for the group; everything else a client must not read is 0600.
TEST(Provision, ClientsReadOnlyWhatIsMeantForThem)
{
    TempDir dir;
    const std::string data = dir / "data";
    ASSERT_EQ(provision(data).exitCode, 0);
    ASSERT_EQ(provision(data).exitCode, 0);
    if (::geteuid() == 0) {
        ASSERT_NE(::getgrnam("halvex"), nullptr) << "provisioning as root creates the group";
    }
    const gid_t clients = clientsGroup();

    struct Expected {
        mode_t mode;
        bool clientsGroup;
    };
    const std::map<std::string, Expected> special = {
        {"", {0711, false}},
        {"etc", {0711, false}},
        {"log", {0711, false}},
        {"run", {0711, false}},
        {"share", {0755, false}},
        {"tmp", {0700, false}},
        {"downloads", {0700, false}},
        {"etc/keys", {0750, true}},
        {"etc/keys/clients", {0755, false}},
        {"etc/keys/server.key", {0644, false}},
        {"etc/keys/clients/hx_gui.key", {0644, false}},
        {"etc/keys/clients/hx_cmd.key", {0644, false}},
        {"etc/keys/hx_gui.key_secret", {0640, true}},
        {"etc/keys/hx_cmd.key_secret", {0640, true}},
        {"etc/firewall.pf.conf", {0644, false}},
        {"etc/firewall_vpn.pf.conf", {0644, false}},
        {"etc/squid.conf", {0644, false}},
        {"etc/squid", {0711, false}},
        {"etc/squid/hx_proxy.pem", {0644, false}},
        {"etc/squid/ssl_db", {0700, false}},
        {"etc/squid/ssl_db/certs", {0700, false}},
        {"log/squid", {0750, false}},
        {"qivapi", {0700, false}},
        {"qivapi/update", {0700, false}},
        {"qivapi/opts", {0700, false}},
        {"qivapi/sigs", {0700, false}},
        {"xev", {0700, false}},
        {"xev/spool", {0700, false}},
        {"vpn", {0700, false}},
        {"vpn/profiles", {0700, false}},
    };
    std::map<std::string, mode_t> seen = {{"", modeOf(data)}};
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        // The link to the GUI's images is checked below; its target belongs to the installation.
        if (!entry.is_symlink())
            seen.emplace(fs::relative(entry.path(), data).string(), modeOf(entry.path()));
    }
    const fs::path images = fs::read_symlink(data + "/share/resources.dat");
    EXPECT_TRUE(images.is_absolute()) << images;
    EXPECT_EQ(images.filename(), "resources.0.dat");
    for (const auto& [name, expected] : special) {
        ASSERT_EQ(seen.count(name), 1u) << name;
        EXPECT_EQ(seen.at(name), expected.mode) << name;
        if (expected.clientsGroup) {
            EXPECT_EQ(groupOf(data + "/" + name), clients) << name;
        }
    }
    for (const auto& [name, mode] : seen) {
        if (special.count(name) != 0)
            continue;
        EXPECT_FALSE(fs::is_directory(data + "/" + name)) << "unexpected folder " << name;
        EXPECT_EQ(mode, 0600u) << name;
    }
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The proxy's configuration names this data folder and installation and the ports asked for,
// parses with the system's Squid, and is the administrator's once it exists.
TEST(Provision, TheProxyConfigurationIsRenderedOnceWithItsPortsAndParses)
{
    TempDir dir;
    const std::string data = dir / "data";
    ASSERT_EQ(provision(data).exitCode, 0);
    const std::string conf = data + "/etc/squid.conf";
    const auto lines = linesOf(readFile(conf));
    const std::string app = fs::canonical(HX_BINARY_DIR).string() + "/";
    for (const std::string& expected :
         {std::string("http_port 127.0.0.1:3128 transparent"),
          "https_port 127.0.0.1:3129 transparent ssl-bump tls-cert=" + data + "/etc/squid/hx_proxy.pem tls-key=" +
              data + "/etc/squid/hx_proxy.key generate-host-certificates=on dynamic_cert_mem_cache_size=4MB",
          "http_port 127.0.0.1:3130 ssl-bump tls-cert=" + data + "/etc/squid/hx_proxy.pem tls-key=" + data +
              "/etc/squid/hx_proxy.key generate-host-certificates=on dynamic_cert_mem_cache_size=4MB",
          std::string("acl whitelist dstdomain .tivor.example"), std::string("http_access deny manager"),
          std::string("http_access deny all"),
          "external_acl_type hx_acl ttl=0 negative_ttl=0 concurrency=50 children-max=5 children-startup=1 %>a %>p "
          "%>rP %ssl::>sni %ssl::<cert_subject %rm %>ru %DATA %>la %>lp " +
              app + "bin/hx_acl_helper",
          "pid_filename " + data + "/run/squid.pid", "access_log stdio:" + data + "/log/squid/access.log"}) {
        EXPECT_TRUE(hasLine(lines, expected)) << expected;
    }
    EXPECT_EQ(readFile(conf).find('@'), std::string::npos) << "a placeholder left";
    // Every language the console speaks has its block page, where the proxy looks for it, with
    // no code the proxy would fill but the host and the category, and nothing from elsewhere.
    EXPECT_TRUE(hasLine(lines, "error_directory " + app + "squid/errors"));
    for (const std::string& language : guiLanguages()) {
        const std::string page = app + "squid/errors/" + language + "/ERR_HX_BLOCKED";
        const std::string acl = language == "en" ? "hx_page" : "hx_lang_" + language;
        EXPECT_TRUE(hasLine(lines, "deny_info " + language + "/ERR_HX_BLOCKED " + acl)) << language;
        ASSERT_TRUE(fs::exists(page)) << page;
        const std::string text = readFile(page);
        std::string codes;
        for (size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2))
            codes += text.substr(at, 2);
        EXPECT_EQ(codes, "%H%o") << page;
        for (const char* outside : {"src=", "href=", "url(", "@import"})
            EXPECT_EQ(text.find(outside), std::string::npos) << page << ": " << outside;
        EXPECT_NE(text.find("Halvex"), std::string::npos) << page;
    }
    // Where the service and its launcher look for the proxy's files is where Squid has them.
    ::setenv("APP_DATAPATH", data.c_str(), 1);
    EXPECT_EQ(Tivor::squidConfigPath(), conf);
    EXPECT_TRUE(hasLine(lines, "pid_filename " + Tivor::squidPidPath()));
    EXPECT_EQ(modeOf(data + "/etc/squid/hx_proxy.key"), 0600u);
    if (const passwd* proxy = ::getpwnam("SquidProxy"); proxy != nullptr && ::geteuid() == 0) {
        struct stat status {};
        ASSERT_EQ(::stat((data + "/log/squid").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, proxy->pw_uid);
    }
    if (fileExists("/usr/sbin/squid")) {
        const ChildResult parsed = runChild({"/usr/sbin/squid", "-k", "parse", "-f", conf}, {}, 30s);
        EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
        EXPECT_EQ(parsed.err.find("WARNING"), std::string::npos) << parsed.err;
    }

    const std::string key = readFile(data + "/etc/squid/hx_proxy.key");
    writeFile(conf, "# edited\n", 0644);
    ASSERT_EQ(provision(data).exitCode, 0);
    EXPECT_EQ(readFile(conf), "# edited\n");
    EXPECT_EQ(readFile(data + "/etc/squid/hx_proxy.key"), key);
}

TEST(Provision, SquidPortsAreTakenAsThreeOrRefusedBeforeAnythingIsWritten)
{
    TempDir dir;
    const std::string data = dir / "data";
    std::vector<std::string> command = provisionCommand(data);
    command.insert(command.end(), {"--squid-ports", "41001,41002,41003"});
    ASSERT_EQ(runChild(command, {}, 60s).exitCode, 0);
    const auto lines = linesOf(readFile(data + "/etc/squid.conf"));
    EXPECT_TRUE(hasLine(lines, "http_port 127.0.0.1:41001 transparent"));
    EXPECT_TRUE(hasLine(lines, "http_port 127.0.0.1:41003 ssl-bump tls-cert=" + data + "/etc/squid/hx_proxy.pem tls-key=" +
                                   data + "/etc/squid/hx_proxy.key generate-host-certificates=on "
                                   "dynamic_cert_mem_cache_size=4MB"));

    for (const char* refused : {"41001,41002", "1,2,3,4", "0,2,3", "70000,2,3", "a,b,c", ""}) {
        SCOPED_TRACE(refused);
        const std::string other = dir / "refused";
        std::vector<std::string> bad = provisionCommand(other);
        bad.insert(bad.end(), {"--squid-ports", refused});
        const ChildResult result = runChild(bad, {}, 60s);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find("usage: "), std::string::npos) << result.err;
        EXPECT_FALSE(fs::exists(other));
    }
}

// The advanced-security engine's daemon ini is laid down empty once and then left alone.
TEST(Provision, AdvancedEngineFolder)
{
    TempDir dir;
    const std::string data = dir / "data";
    ASSERT_EQ(provision(data).exitCode, 0);
    const std::string ini = data + "/xev/xevengine-daemon.ini";
    ASSERT_TRUE(fileExists(ini));
    EXPECT_EQ(readFile(ini), "");
    EXPECT_EQ(modeOf(ini), 0600u);
    writeFile(ini, "[sim]\njournal=1\n");
    ASSERT_EQ(provision(data).exitCode, 0);
    EXPECT_EQ(readFile(ini), "[sim]\njournal=1\n");
}

TEST(Provision, ProgramsComeFromTheSystemWhateverTheCallersPath)
{
    TempDir dir;
    const std::string decoys = dir / "decoys";
    const std::string called = dir / "called";
    makeFolders(decoys);
    for (const char* name : {"bash", "env", "install", "id", "getent", "groupadd", "flock", "dirname", "mktemp", "mv",
                             "chmod", "sed", "sync", "grep", "head", "tr"})
        writeFile(decoys + "/" + name, "#!/bin/sh\necho \"$0\" >>" + called + "\nexit 1\n", 0755);

    // Started through its own first line, which must not search PATH either.
    const ChildResult result =
        runChild({sourceDir() + "/install/provision.sh", dir / "data", HX_BINARY_DIR}, {{{"PATH", decoys}}, {}}, 60s);
    EXPECT_TRUE(result.exited && result.exitCode == 0) << result.err;
    EXPECT_FALSE(fileExists(called)) << readFile(called);
}

TEST(Provision, RefusesWithoutTheConfigurationTool)
{
    TempDir dir;
    const ChildResult result = provision(dir / "data", dir / "no-installation");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("hx_conftool is missing"), std::string::npos) << result.err;
}

TEST(Provision, BuildsTheCatalogDatabaseAfreshOnEveryRun)
{
    TempDir dir;
    const std::string data = dir / "data";
    ASSERT_EQ(provision(data).exitCode, 0);
    ASSERT_EQ(provision(data).exitCode, 0);

    const std::string db = data + "/etc/xml_catalog.db";
    const std::string key = entriesOf(secretsPath(data)).at("storage.db_key");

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
    EXPECT_EQ(listing.out.find(".hx_secrets.json."), std::string::npos) << listing.out;
}

TEST(Provision, TheVpnProviderIsWrittenOnce)
{
    TempDir dir;
    const std::string data = dir / "data";
    ASSERT_EQ(provision(data).exitCode, 0);
    const std::string conf = data + "/etc/tunneld.conf";
    EXPECT_EQ(readFile(conf), "provider_url=https://vpn.tivor.example/api/\n");
    // An administrator's provider stays through a rerun.
    writeFile(conf, "provider_url=https://vpn.example.net/\n");
    ASSERT_EQ(provision(data).exitCode, 0);
    EXPECT_EQ(readFile(conf), "provider_url=https://vpn.example.net/\n");
}

TEST(Provision, AProvisionedServiceLogsAtInfo)
{
    TempDir dir;
    const std::string data = dir / "data";
    ASSERT_EQ(provision(data).exitCode, 0);

    // Neither the web proxy nor the firewall rules: they would bind the host's ports and change
    // its packet filter.
    ChildProcess service({programPath("hx_service"), "-pd", "-n", "-f"}, {{{"APP_DATAPATH", data}}, {"APP_PATH"}});
    ASSERT_TRUE(waitForTextInFile(data + "/log/hx_service.log", "starting up")) << service.err();
    service.sendSignal(SIGTERM);
    const ChildResult result = service.wait(10s);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exitCode, 0);
    const std::string log = readFile(data + "/log/hx_service.log");
    EXPECT_NE(log.find("INFO  [      main] shutting down"), std::string::npos) << log;
    EXPECT_EQ(log.find("DEBUG "), std::string::npos) << log;
}

// Set in the copy of this binary that runs in a private mount namespace.
constexpr const char* PrivateEtcVariable = "HX_PROVISION_PRIVATE_ETC";

// Unmounts the copy-on-write /etc before its layers go.
struct PrivateEtc {
    explicit PrivateEtc(const TempDir& layers)
    {
        makeFolders(layers / "upper");
        makeFolders(layers / "work");
        const std::string options = "lowerdir=/etc,upperdir=" + (layers / "upper") + ",workdir=" + (layers / "work");
        mounted = ::mount("overlay", "/etc", "overlay", 0, options.c_str()) == 0;
        error = mounted ? "" : std::strerror(errno);
    }
    ~PrivateEtc()
    {
        if (mounted)
            ::umount2("/etc", MNT_DETACH);
    }
    PrivateEtc(const PrivateEtc&) = delete;
    PrivateEtc& operator=(const PrivateEtc&) = delete;

    bool mounted = false;
    std::string error;
};

// The case runs again in a copy of this binary in a private mount namespace, where it finds
// PrivateEtcVariable set and changes accounts over a copy-on-write /etc only, so the
// machine's own account databases are left as they were.
void expectPassesInPrivateMountNamespace(const std::string& test)
{
    const ChildResult result = runChild(
        {"/usr/bin/unshare", "--mount", fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + test},
        {{{PrivateEtcVariable, "1"}}, {}}, 240s);
    EXPECT_TRUE(result.exited) << result.out << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

// Takes the web proxy's account (and its group) or the keys' group out of the private copy.
// Forced: tests running beside this one run Squid and its helpers as that account, and only
// this private copy of the account database loses it.
void removeProxyAccount()
{
    if (::getpwnam("SquidProxy") != nullptr) {
        const ChildResult removed = runChild({"/usr/sbin/userdel", "--force", "SquidProxy"});
        ASSERT_EQ(removed.exitCode, 0) << removed.err;
    }
    ASSERT_EQ(::getpwnam("SquidProxy"), nullptr);
}

void removeGroup(const std::string& name)
{
    if (::getgrnam(name.c_str()) != nullptr) {
        const ChildResult removed = runChild({"/usr/sbin/groupdel", name});
        ASSERT_EQ(removed.exitCode, 0) << removed.err;
    }
    ASSERT_EQ(::getgrnam(name.c_str()), nullptr);
}

// How many lines of an account database name this entry.
int entriesOf(const std::string& database, const std::string& name)
{
    std::istringstream lines(readFile(database));
    int found = 0;
    for (std::string line; std::getline(lines, line);)
        found += line.rfind(name + ":", 0) == 0 ? 1 : 0;
    return found;
}

TEST(ProvisionGroup, ProvisioningsThatFindTheGroupMissingCreateItOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "creating a group needs root";
    if (std::getenv(PrivateEtcVariable) == nullptr) {
        expectPassesInPrivateMountNamespace("ProvisionGroup.ProvisioningsThatFindTheGroupMissingCreateItOnce");
        return;
    }
    TempDir layers;
    PrivateEtc etc(layers);
    ASSERT_TRUE(etc.mounted) << etc.error;
    ASSERT_NO_FATAL_FAILURE(removeGroup("halvex"));
    ASSERT_NO_FATAL_FAILURE(removeProxyAccount());
    ASSERT_NO_FATAL_FAILURE(removeGroup("SquidProxy"));

    // Enough at once that, unserialised, two of them find the group missing together.
    constexpr int Provisionings = 8;
    TempDir dir;
    std::vector<std::unique_ptr<ChildProcess>> runs;
    for (int i = 0; i < Provisionings; ++i)
        runs.push_back(std::make_unique<ChildProcess>(provisionCommand(dir / ("data" + std::to_string(i)))));
    for (const auto& run : runs) {
        const ChildResult result = run->wait(180s);
        EXPECT_TRUE(result.exited && result.exitCode == 0) << result.err;
    }

    EXPECT_EQ(entriesOf("/etc/group", "halvex"), 1);
    const struct group* entry = ::getgrnam("halvex");
    ASSERT_NE(entry, nullptr);
    // The web proxy's account: made once, with a group of its own and no login, and a member
    // of no other group (the keys' group above all).
    EXPECT_EQ(entriesOf("/etc/passwd", "SquidProxy"), 1);
    const struct passwd* proxy = ::getpwnam("SquidProxy");
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(std::string(proxy->pw_shell), "/usr/sbin/nologin");
    EXPECT_LT(proxy->pw_uid, 1000u);
    const struct group* proxyGroup = ::getgrgid(proxy->pw_gid);
    ASSERT_NE(proxyGroup, nullptr);
    EXPECT_EQ(std::string(proxyGroup->gr_name), "SquidProxy");
    std::istringstream memberships(readFile("/etc/group"));
    for (std::string line; std::getline(memberships, line);)
        EXPECT_EQ(line.find("SquidProxy", line.rfind(':')), std::string::npos) << line;
    for (int i = 0; i < Provisionings; ++i) {
        const std::string keys = dir / ("data" + std::to_string(i) + "/etc/keys");
        EXPECT_EQ(groupOf(keys), entry->gr_gid) << keys;
        EXPECT_EQ(groupOf(keys + "/hx_gui.key_secret"), entry->gr_gid) << keys;
    }
}

// On a machine that lacks the product's accounts, a web-proxy test's set-up makes them
// (ensureProductAccounts, through provision-accounts.sh) whatever part is missing, and they are
// then as those tests use them: the proxy's helpers run as SquidProxy through setpriv with its
// own group and no other, and the keys' group halvex stands apart.
TEST(ProvisionAccounts, ATestsSetUpMakesWhatTheWebProxyTestsNeed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "creating accounts needs root";
    if (std::getenv(PrivateEtcVariable) == nullptr) {
        expectPassesInPrivateMountNamespace("ProvisionAccounts.ATestsSetUpMakesWhatTheWebProxyTestsNeed");
        return;
    }
    TempDir layers;
    PrivateEtc etc(layers);
    ASSERT_TRUE(etc.mounted) << etc.error;
    struct Row {
        const char* missing;
        std::function<void()> remove;
    };
    const Row rows[] = {
        {"every account and group", [] {
             removeProxyAccount();
             removeGroup("SquidProxy");
             removeGroup("halvex");
         }},
        // An account removed by hand may leave its group behind.
        {"the proxy's account, its group left", [] {
             removeProxyAccount();
             removeGroup("SquidProxy");
             ASSERT_EQ(runChild({"/usr/sbin/groupadd", "--system", "SquidProxy"}).exitCode, 0);
         }},
        {"the keys' group", [] { removeGroup("halvex"); }},
        {"nothing", [] {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.missing);
        ASSERT_NO_FATAL_FAILURE(row.remove());
        const gid_t leftGroup = ::getgrnam("SquidProxy") != nullptr ? ::getgrnam("SquidProxy")->gr_gid : 0;

        ASSERT_TRUE(ensureProductAccounts());
        for (const auto& [database, name] : {std::pair{"/etc/passwd", "SquidProxy"}, std::pair{"/etc/shadow", "SquidProxy"},
                                             std::pair{"/etc/group", "SquidProxy"}, std::pair{"/etc/gshadow", "SquidProxy"},
                                             std::pair{"/etc/group", "halvex"}, std::pair{"/etc/gshadow", "halvex"}})
            EXPECT_EQ(entriesOf(database, name), 1) << database << " " << name;
        const struct passwd* proxy = ::getpwnam("SquidProxy");
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(std::string(proxy->pw_shell), "/usr/sbin/nologin");
        EXPECT_LT(proxy->pw_uid, 1000u);
        if (leftGroup != 0) {
            EXPECT_EQ(proxy->pw_gid, leftGroup) << "the group left behind is the account's";
        }
        const struct group* keys = ::getgrnam("halvex");
        ASSERT_NE(keys, nullptr);
        EXPECT_LT(keys->gr_gid, 1000u);
        EXPECT_NE(keys->gr_gid, proxy->pw_gid);
        // As the helpers' tests start them.
        const auto asProxy = [](const std::string& option) {
            return runChild({"/usr/bin/setpriv", "--reuid", "SquidProxy", "--regid", "SquidProxy", "--init-groups",
                             "/usr/bin/id", option});
        };
        const ChildResult user = asProxy("-un");
        EXPECT_EQ(user.out, "SquidProxy\n") << user.err;
        const ChildResult groups = asProxy("-Gn");
        EXPECT_EQ(groups.out, "SquidProxy\n") << groups.err;
    }
}

// What an installation lays down holds the product only: no library made for the tests.
TEST(InstalledTree, HoldsNoTestLibrary)
{
    TempDir dir;
    const std::string app = dir / "app";
    const ChildResult installed = runChild({HX_CMAKE_COMMAND, "--install", HX_BINARY_DIR, "--prefix", app}, {}, 120s);
    ASSERT_TRUE(installed.exited && installed.exitCode == 0) << installed.err;

    ASSERT_TRUE(fs::exists(app + "/qivapi/qivapi/libZetutil.so"));
    for (const auto& entry : fs::recursive_directory_iterator(app))
        EXPECT_NE(entry.path().filename(), "libHxpetest.so") << entry.path();
}

// The launcher, the scan action and the desktop files, rendered with the prefix the tree went to.
TEST(InstalledTree, HoldsTheLauncherAndDesktopFilesNamingItsPrefix)
{
    TempDir dir;
    const std::string app = dir / "app";
    const ChildResult installed = runChild({HX_CMAKE_COMMAND, "--install", HX_BINARY_DIR, "--prefix", app}, {}, 120s);
    ASSERT_TRUE(installed.exited && installed.exitCode == 0) << installed.err;

    for (const char* program : {"bin/hx_boot", "bin/FinderScan", "bin/hx_gui"})
        EXPECT_EQ(::access((app + "/" + program).c_str(), X_OK), 0) << program;
    for (const char* icon : {"icons/hicolor/256x256/apps/halvex.png", "icons/hicolor/scalable/apps/halvex.svg"})
        EXPECT_TRUE(fs::exists(app + "/share/" + icon)) << icon;
    const std::pair<const char*, std::string> commands[] = {
        {"applications/hx_gui.desktop", "Exec=\"" + app + "/bin/hx_gui\"\n"},
        {"applications/hx_gui-autostart.desktop", "Exec=\"" + app + "/bin/hx_gui\" --minimize\n"},
        {"kio/servicemenus/halvex-scan.desktop", "Exec=\"" + app + "/bin/FinderScan\" %F\n"},
        {"nemo/actions/halvex-scan.nemo_action", "Exec=\"" + app + "/bin/FinderScan\" %F\n"},
        {"thunar/halvex-scan-uca.xml", "<command>'" + app + "/bin/FinderScan' %F</command>"},
    };
    for (const auto& [file, command] : commands)
        EXPECT_NE(readFile(app + "/share/" + file).find(command), std::string::npos) << file;
    // The proxy is the system's Squid; its helper, which parses every web request of the
    // machine, is installed without any file capability.
    EXPECT_EQ(fs::read_symlink(app + "/squid/sbin/squid"), "/usr/sbin/squid");
    for (const std::string& language : guiLanguages())
        EXPECT_TRUE(fs::exists(app + "/squid/errors/" + language + "/ERR_HX_BLOCKED")) << language;
    EXPECT_EQ(::access((app + "/bin/hx_acl_helper").c_str(), X_OK), 0);
    char capability[64];
    EXPECT_LT(::getxattr((app + "/bin/hx_acl_helper").c_str(), "security.capability", capability, sizeof(capability)),
              0);
    EXPECT_EQ(errno, ENODATA);
    if (::access("/usr/bin/desktop-file-validate", X_OK) == 0) {
        const ChildResult valid = runChild({"/usr/bin/desktop-file-validate", app + "/share/applications/hx_gui.desktop",
                                            app + "/share/applications/hx_gui-autostart.desktop"});
        EXPECT_EQ(valid.exitCode, 0) << valid.out << valid.err;
    }
}

} // namespace
