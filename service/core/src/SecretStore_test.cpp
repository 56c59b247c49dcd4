#include "Tivor/Base/SecretStore.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using hx::test::TempDir;
using hx::test::writeFile;

struct RefusedCase {
    const char* name;
    const char* content;  // nullptr: no file
    mode_t mode;
    const char* reason;
};

TEST(SecretStore, RefusesUnusableFiles)
{
    const RefusedCase cases[] = {
        {"missing", nullptr, 0600, "No such file or directory"},
        {"open to others", R"({"a":"topsecret"})", 0644, "readable or writable by group or others"},
        {"open to group", R"({"a":"topsecret"})", 0640, "readable or writable by group or others"},
        {"array", R"(["topsecret"])", 0600, "not a JSON object"},
        {"garbage", "topsecret", 0600, "not a JSON object"},
        {"non-text entry", R"({"a":1})", 0600, "entry a is not a text"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / "hx_secrets.json";
        if (c.content != nullptr)
            writeFile(path, c.content, c.mode);
        Tivor::SecretStore store(path);
        try {
            store.get("a");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const Tivor::SecretError& e) {
            const std::string message = e.message();
            EXPECT_EQ(message, "Cannot read secrets file " + path + ": " + c.reason) << c.name;
            EXPECT_EQ(message.find("topsecret"), std::string::npos) << c.name;
        }
    }
}

TEST(SecretStore, ReadsEntriesAndNamesMissingOnes)
{
    TempDir dir;
    const std::string path = dir / "hx_secrets.json";
    writeFile(path, R"({"config.cipher.name":"aes-256-cbc","x":""})", 0600);
    Tivor::SecretStore store(path);
    EXPECT_EQ(store.get("config.cipher.name"), "aes-256-cbc");
    EXPECT_EQ(store.get("x"), "");
    EXPECT_FALSE(store.find("absent").has_value());
    try {
        store.get("absent");
        ADD_FAILURE() << "absent entry accepted";
    } catch (const Tivor::SecretError& e) {
        EXPECT_EQ(e.message(), "Secret absent missing from " + path);
    }
}

TEST(SecretStore, ReadsTheFileOnce)
{
    TempDir dir;
    const std::string path = dir / "hx_secrets.json";
    writeFile(path, R"({"k":"v1"})", 0600);
    Tivor::SecretStore store(path);
    EXPECT_EQ(store.get("k"), "v1");
    writeFile(path, R"({"k":"v2"})", 0600);
    EXPECT_EQ(store.get("k"), "v1");
}

TEST(SecretStore, ShippedDefaultsHoldTheCipherEntries)
{
    TempDir dir;
    hx::test::makeDataFolder(dir.path());
    Tivor::SecretStore store(dir / "etc/hx_secrets.json");
    EXPECT_EQ(store.get("config.cipher.name"), "aes-256-cbc");
    EXPECT_EQ(store.get("config.cipher.passphrase").size(), 32u);
    EXPECT_EQ(store.get("config.cipher.salt").size(), 32u);
}

} // namespace
