// What a fresh installation does with its shipped configuration copy and behaviour rules, run
// for real: a provisioned data folder, hx_service on it, the clients' routes through
// hx_api_probe and hx_kctl_peer as the kernel side.
#include "hx/test/Installation.h"
#include "hx/test/KctlPeer.h"
#include "hx/test/TestSupport.h"

#include <service_api/service_api.pb.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <optional>
#include <type_traits>
#include <sstream>
#include <unistd.h>

namespace {

using namespace hx::test;
using namespace std::chrono_literals;
using Tivor::ServiceAPI::ConfigurationProfile;

struct KeyRow {
    std::string key;
    std::string profile;
    std::string type;
    bool readable = false;
    bool writable = false;
    // Its writes are checked by another row.
    bool writesElsewhere = false;
};

std::vector<KeyRow> clientKeys()
{
    std::vector<KeyRow> rows;
    std::istringstream in(readFile(sourceDir() + "/install/testing/client_keys.txt"));
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        KeyRow row;
        std::string marks;
        fields >> row.key >> row.profile >> row.type >> marks;
        row.readable = marks.find('r') != std::string::npos;
        row.writable = marks.find('w') != std::string::npos;
        row.writesElsewhere = marks.find('*') != std::string::npos;
        rows.push_back(row);
    }
    return rows;
}

ConfigurationProfile profileNamed(const std::string& name)
{
    static const std::map<std::string, ConfigurationProfile> profiles = {
        {"default", Tivor::ServiceAPI::DEFAULT},
        {"on_demand", Tivor::ServiceAPI::ON_DEMAND},
        {"permanent_protection", Tivor::ServiceAPI::PERMANENT_PROTECTION},
    };
    return profiles.at(name);
}

// The route suffix of a row's type.
std::string routeType(const std::string& type)
{
    static const std::map<std::string, std::string> names = {
        {"bool", "Bool"}, {"int", "Int"}, {"string", "String"}, {"strings", "ListString"}};
    return names.at(type);
}

// A write of the given answer's value back, in the row's profile; the zero value when there is
// no answer to take it from (a key that is never read).
template <typename Msg>
std::string writeBack(const KeyRow& row, const std::string& answer)
{
    Msg message;
    if (!answer.empty()) {
        EXPECT_TRUE(message.ParseFromString(answer)) << row.key;
    }
    message.set_profile(profileNamed(row.profile));
    message.set_key(row.key);
    if (answer.empty()) {
        if constexpr (std::is_same_v<Msg, Tivor::ServiceAPI::MsgArgsOptionBool>) {
            message.set_value(false);
        } else if constexpr (std::is_same_v<Msg, Tivor::ServiceAPI::MsgArgsOptionInt>) {
            message.set_value(0);
        } else if constexpr (std::is_same_v<Msg, Tivor::ServiceAPI::MsgArgsOptionString>) {
            message.set_value(std::string());
        }
    }
    return message.SerializePartialAsString();
}

std::string writeBackFor(const KeyRow& row, const std::string& answer)
{
    using namespace Tivor::ServiceAPI;
    if (row.type == "bool")
        return writeBack<MsgArgsOptionBool>(row, answer);
    if (row.type == "int")
        return writeBack<MsgArgsOptionInt>(row, answer);
    if (row.type == "string")
        return writeBack<MsgArgsOptionString>(row, answer);
    return writeBack<MsgArgsOptionListString>(row, answer);
}

// The bytes after "result=", or nullopt when the service answered with an error.
std::optional<std::string> resultOf(const ChildResult& answer)
{
    const std::size_t at = answer.out.find("result=");
    if (answer.exitCode != 0 || at == std::string::npos)
        return std::nullopt;
    return fromHex(answer.out.substr(at + 7, answer.out.find('\n', at) - at - 7));
}

TEST(ShippedInstallation, EveryKeyTheClientsUseCanBeReadAndWrittenAsTheyNeed)
{
    Installation installation;
    auto service = installation.startWithApi();
    ASSERT_NE(service, nullptr);
    const std::vector<KeyRow> rows = clientKeys();
    ASSERT_GT(rows.size(), 30u);
    for (const KeyRow& row : rows) {
        const std::string name = row.key + " (" + row.profile + ", " + row.type + ")";
        Tivor::ServiceAPI::MsgArgsOptionKey key;
        key.set_profile(profileNamed(row.profile));
        key.set_key(row.key);
        const ChildResult got = installation.probe(
            {"call", "Configuration", "get" + routeType(row.type), "--data", toHex(key.SerializeAsString())});
        const std::optional<std::string> value = resultOf(got);
        if (row.readable) {
            EXPECT_TRUE(value.has_value()) << name << ": " << got.out << got.err;
        } else if (value.has_value()) {
            // A key that is never read back answers with no value at all.
            Tivor::ServiceAPI::MsgArgsOptionString text;
            EXPECT_TRUE(text.ParseFromString(*value) && text.value().empty()) << name << ": " << got.out;
        }
        if (row.writesElsewhere)
            continue;
        const ChildResult set = installation.probe({"call", "Configuration", "set" + routeType(row.type), "--data",
                                                    toHex(writeBackFor(row, value.value_or("")))});
        EXPECT_EQ(resultOf(set).has_value(), row.writable) << name << ": " << set.out << set.err;
    }
    stopService(service);
}

// The installed build's version is what the service answers its clients (About, hx_cmd
// --info) and writes to its information file.
TEST(ShippedInstallation, TheServiceReportsTheInstalledBuildsVersion)
{
    const std::string built = readFile(std::string(HX_BINARY_DIR) + "/share/hx_version.info");
    ASSERT_NE(built.find("product.version=0"), std::string::npos) << built;
    Installation installation;
    auto service = installation.startWithApi();
    ASSERT_NE(service, nullptr);
    std::string answered;
    for (const char* key : {"product.version", "product.build.version"}) {
        Tivor::ServiceAPI::MsgArgsOptionKey asked;
        asked.set_profile(Tivor::ServiceAPI::DEFAULT);
        asked.set_key(key);
        const ChildResult got =
            installation.probe({"call", "Configuration", "getString", "--data", toHex(asked.SerializeAsString())});
        const std::optional<std::string> value = resultOf(got);
        Tivor::ServiceAPI::MsgArgsOptionString text;
        ASSERT_TRUE(value.has_value() && text.ParseFromString(*value)) << key << ": " << got.out << got.err;
        answered += std::string(key) + "=" + text.value() + "\n";
    }
    EXPECT_EQ(answered, built);
    EXPECT_EQ(readFile(installation.path("etc/hx_service.info")), built);
    stopService(service);
}

// The permanent-protection switch, turned over the API, reaches the kernel side as file
// (profile 1) and process (profile 2) interception, option 1 of each.
TEST(ShippedInstallation, ThePermanentProtectionSwitchTurnsFileAndProcessInterceptionOffAndOn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the kernel side is root's";
    Installation installation;
    KctlPeer peer(installation.path("run"));
    ASSERT_EQ(peer.next(), "listening " + installation.path("run") + "/halvex.kctl");
    auto service = installation.startWithApi();
    ASSERT_NE(service, nullptr);
    std::string line;
    ASSERT_TRUE(peer.skipTo("config 0x00010001 ", &line));
    EXPECT_EQ(line, "config 0x00010001 len=4 01000000") << "file interception is on as installed";
    ASSERT_TRUE(peer.skipTo("config 0x00020001 ", &line));
    EXPECT_EQ(line, "config 0x00020001 len=4 01000000") << "process interception is on as installed";
    // The table's last option, the longest analyses and the order to forget what an earlier
    // service decided; then nothing more comes unasked.
    ASSERT_TRUE(peer.skipTo("config 0x00000200 "));
    // The longest an open or execution is held while its file is in the engine: the shipped
    // size limit read at 32 MiB a second, after each time-out.
    ASSERT_EQ(peer.next(), "config 0x00018000 len=4 e8f70100");
    ASSERT_EQ(peer.next(), "config 0x00028000 len=4 30690200");
    ASSERT_EQ(peer.next(), "config 0x00004000 len=4 01000000");
    ASSERT_TRUE(peer.quiet(1s));

    for (const bool on : {false, true, false, true}) {
        Tivor::ServiceAPI::MsgArgsOptionBool av;
        av.set_profile(Tivor::ServiceAPI::DEFAULT);
        av.set_key("protection.av.enable");
        av.set_value(on);
        const ChildResult set =
            installation.probe({"call", "Configuration", "setBool", "--data", toHex(av.SerializeAsString())});
        ASSERT_TRUE(resultOf(set).has_value()) << set.out << set.err;
        const std::string value = on ? "01000000" : "00000000";
        // The switch also makes the kernel side forget the verdicts it holds, in no set order.
        std::map<std::string, std::string> seen;
        const char* const prefixes[] = {"config 0x00010001 ", "config 0x00020001 ", "config 0x00004000 "};
        for (int lines = 0; lines < 32 && seen.size() < std::size(prefixes); ++lines) {
            const std::string next = peer.next();
            if (next.empty())
                break;
            for (const char* prefix : prefixes)
                if (next.rfind(prefix, 0) == 0)
                    seen[prefix] = next;
        }
        EXPECT_EQ(seen["config 0x00010001 "], "config 0x00010001 len=4 " + value) << on;
        EXPECT_EQ(seen["config 0x00020001 "], "config 0x00020001 len=4 " + value) << on;
        EXPECT_EQ(seen["config 0x00004000 "], "config 0x00004000 len=4 01000000") << on;

        // A client cannot turn interception on or off behind the switch's back.
        Tivor::ServiceAPI::MsgArgsOptionBool file;
        file.set_profile(Tivor::ServiceAPI::DEFAULT);
        file.set_key("interception.file.enable");
        file.set_value(!on);
        installation.probe({"call", "Configuration", "setBool", "--data", toHex(file.SerializeAsString())});
        EXPECT_TRUE(peer.quiet(1s)) << "a client's write reached the kernel side";
    }
    stopService(service);
}

} // namespace
