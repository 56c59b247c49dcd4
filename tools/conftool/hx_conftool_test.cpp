// hx_conftool as a real child process.

#include "Tivor/Configuration/ConfigurationManager.h"
#include "Tivor/Base/Logger.h"
#include "Tivor/Base/SecretStore.h"
#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using namespace hx::test;
using namespace Tivor::Configuration;

// Runs the tool against a data folder of its own. GoogleTest builds a new fixture for each test,
// so files written to dir by one test are not seen by another.
class ConfToolTest : public ::testing::Test {
protected:
    void SetUp() override { makeDataFolder(dir.path()); }

    // Takes the arguments without the program name, which is put in front here. options can set
    // the child's environment, as the test of the default secrets path does.
    ChildResult tool(const std::vector<std::string>& arguments, const ChildOptions& options = {})
    {
        std::vector<std::string> argv = {programPath("hx_conftool")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return runChild(argv, options);
    }

    std::string secretsPath() const { return dir / "etc/hx_secrets.json"; }

    TempDir dir;
};

TEST_F(ConfToolTest, EncryptThenDecryptGivesTheSameJson)
{
    // Typed in the layout that decrypt prints, with two spaces per level and no newline at the
    // end. The text can therefore be compared as a whole below, with only the final newline added.
    const std::string json = "{\n  \"default\": {\n    \"logger\": {\n      \"level\": {\n"
                             "        \"user_value\": \"all:2\"\n      }\n    }\n  }\n}";
    writeFile(dir / "in.json", json);
    const auto encrypted = tool({"--secrets", secretsPath(), "encrypt", dir / "in.json", dir / "out.conf"});
    ASSERT_TRUE(encrypted.exited);
    ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
    // A key name that can be read in the output would mean that the file was not enciphered.
    EXPECT_EQ(readFile(dir / "out.conf").find("logger"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out.conf").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: 0600 lets the owner read and
    // write and gives group and others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Here the option follows the words and uses the "=" form, while the first call has it in
    // front with a separate path; both spellings and positions are covered.
    const auto decrypted = tool({"decrypt", dir / "out.conf", "--secrets=" + secretsPath()});
    ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
    EXPECT_EQ(decrypted.out, json + "\n");
    EXPECT_EQ(decrypted.err, "");
}

TEST_F(ConfToolTest, DefaultSecretsComeFromTheDataFolderOfAppDataPath)
{
    writeFile(dir / "in.json", R"({"default":{}})");
    ChildOptions options;
    // With no --secrets given, the tool falls back to its default path, and this variable leads
    // that to the test's folder. Both runs need it, since they must find the same secrets.
    options.env = {{"APP_DATAPATH", dir.path()}};
    const auto encrypted = tool({"encrypt", dir / "in.json", dir / "out.conf"}, options);
    ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
    const auto decrypted = tool({"decrypt", dir / "out.conf"}, options);
    ASSERT_EQ(decrypted.exitCode, 0) << decrypted.err;
    // An empty object is printed with its closing brace on a line of its own, not as "{}".
    EXPECT_EQ(decrypted.out, "{\n  \"default\": {\n  }\n}\n");
}

// A value already in the file is read through the manager, a second one is set, and the file must
// then hold both.
TEST_F(ConfToolTest, FilesOfTheToolAndOfTheManagerAreInterchangeable)
{
    Tivor::Logger::instance().initWithLogFile(dir / "log/hx_service.log");
    Tivor::SecretStore secrets(secretsPath());
    writeConfiguration(dir.path(), R"({"default":{"proxy":{"host":{"user_value":"from-tool"}}}})",
                       dir / "etc/hx_service.conf");
    {
        // The inner block destroys the manager before the file is read back, so the checks below
        // see what remains on disk without it.
        ConfigurationManager manager(secrets);
        manager.setConfigPath(dir / "etc/hx_service.conf");
        ASSERT_EQ(manager.load(), Tivor::ERR_SUCCESS);
        EXPECT_EQ(manager.getString(IConfigurationManager::PROFILE_DEFAULT, proxy_host, false), "from-tool");
        ASSERT_TRUE(manager.setUInt64(IConfigurationManager::PROFILE_DEFAULT, proxy_port, 5, false, false));
    }
    const std::string shown = readConfiguration(dir.path(), dir / "etc/hx_service.conf");
    // The pattern runs from the key across the line break to its value, so "from-tool" under some
    // other key would not match.
    EXPECT_NE(shown.find("\"host\": {\n        \"user_value\": \"from-tool\""), std::string::npos) << shown;
    // The number 5 set above is stored as the string "5".
    EXPECT_NE(shown.find("\"port\": {\n        \"user_value\": \"5\""), std::string::npos) << shown;
}

TEST_F(ConfToolTest, ShippedInstallationCopyLoadsWhenItIsTheOnlyFile)
{
    Tivor::Logger::instance().initWithLogFile(dir / "log/hx_service.log");
    const std::string conf = dir / "etc/hx_service.conf";
    // Only the name ending in ".install" is written here, while the manager is given the name
    // without it. load() has to find the installed copy by itself.
    const auto encrypted = tool({"--secrets", secretsPath(), "encrypt",
                                 sourceDir() + "/install/hx_service.conf.install.json", conf + ".install"});
    ASSERT_EQ(encrypted.exitCode, 0) << encrypted.err;
    Tivor::SecretStore secrets(secretsPath());
    ConfigurationManager manager(secrets);
    manager.setConfigPath(conf);
    ASSERT_EQ(manager.load(), Tivor::ERR_SUCCESS);
    EXPECT_EQ(manager.getString(IConfigurationManager::PROFILE_DEFAULT, logger_level, false), "all:2");
    // Loading must also leave the settings under the main name and in the ".backup" file, not just
    // in memory.
    EXPECT_NE(readConfiguration(dir.path(), conf).find("all:2"), std::string::npos);
    EXPECT_NE(readConfiguration(dir.path(), conf + ".backup").find("all:2"), std::string::npos);
}

TEST_F(ConfToolTest, RawDecryptWritesTheBytesUnchanged)
{
    Tivor::SecretStore secrets(secretsPath());
    EncryptingConfigurationSerializer serializer(secrets);
    // The length is passed because the third byte is zero: built from the bare literal, the string
    // would end after two bytes. The 0xff and the line feed would show up any text conversion on
    // the way out.
    const std::string bytes("\x18\x01\x00\xff\n binary", 11);
    // The file is made with the cipher directly, since these bytes are not a configuration that
    // save() could write. ENC_NONE matches what the tool uses to read it.
    writeFile(dir / "cache.bin", serializer.cipher()->encryptString(bytes, Poco::Crypto::Cipher::ENC_NONE));
    const auto result = tool({"--secrets", secretsPath(), "decrypt", "--raw", dir / "cache.bin"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Equality of the whole output also shows that no newline was added.
    EXPECT_EQ(result.out, bytes);
    EXPECT_EQ(result.err, "");
}

TEST_F(ConfToolTest, ErrorsAndUsage)
{
    writeFile(dir / "plain.json", R"({"a":1})");
    writeFile(dir / "array.json", "[1,2]");
    // The content equals that of the good secrets file and only the mode differs, so the refusal
    // in its row must come from the permissions.
    writeFile(dir / "open-secrets.json", readFile(secretsPath()), 0644);
    const std::string secrets = "--secrets=" + secretsPath();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string err;  // expected start of stderr
    };
    // The failing files are chosen to get past earlier checks. plain.json is valid JSON but not
    // enciphered, so decrypt must refuse it and not pass it through. array.json parses, but its
    // top level is not an object. "plain.json/x" lies below a regular file, so it cannot be
    // created whatever rights the test runs with.
    const Case cases[] = {
        {"no arguments", {}, 2, "usage: hx_conftool"},
        {"unknown command", {secrets, "show", dir / "plain.json"}, 2, "usage: hx_conftool"},
        {"decrypt without file", {secrets, "decrypt"}, 2, "usage: hx_conftool"},
        {"encrypt without output", {secrets, "encrypt", dir / "plain.json"}, 2, "usage: hx_conftool"},
        {"unknown option", {"--verbose", "decrypt", dir / "plain.json"}, 2, "usage: hx_conftool"},
        {"secrets without path", {"decrypt", dir / "plain.json", "--secrets"}, 2, "usage: hx_conftool"},
        {"plain file", {secrets, "decrypt", dir / "plain.json"}, 1, "cannot decipher " + (dir / "plain.json") + "\n"},
        {"missing file", {secrets, "decrypt", dir / "none.conf"}, 1, "cannot decipher " + (dir / "none.conf") + "\n"},
        {"not an object", {secrets, "encrypt", dir / "array.json", dir / "o.conf"}, 1,
         dir / "array.json" + " is not a JSON object\n"},
        {"missing secrets", {"--secrets", dir / "none.json", "decrypt", dir / "plain.json"}, 1,
         "cannot read secrets file " + (dir / "none.json") + ": No such file or directory\n"},
        {"secrets open to others", {"--secrets", dir / "open-secrets.json", "decrypt", dir / "plain.json"}, 1,
         "cannot read secrets file " + (dir / "open-secrets.json") + ": readable or writable by group or others\n"},
        {"raw with encrypt", {secrets, "encrypt", "--raw", dir / "plain.json", dir / "o.conf"}, 2, "usage: hx_conftool"},
        {"raw plain file", {secrets, "decrypt", "--raw", dir / "plain.json"}, 1,
         "cannot decipher " + (dir / "plain.json") + "\n"},
        {"raw missing file", {secrets, "decrypt", "--raw", dir / "none.bin"}, 1,
         "cannot decipher " + (dir / "none.bin") + "\n"},
        {"unwritable output", {secrets, "encrypt", dir / "plain.json", dir / "plain.json/x"}, 1,
         "cannot write " + (dir / "plain.json/x") + "\n"},
    };
    for (const auto& c : cases) {
        const auto result = tool(c.arguments);
        // A child ended by a signal has no exit status to compare, so the test stops here; the
        // checks after it let the remaining rows run.
        ASSERT_TRUE(result.exited) << c.name;
        EXPECT_EQ(result.exitCode, c.status) << c.name;
        // Only the start is compared: usage rows need just the first words, while rows ending in a
        // newline fix the whole first line.
        EXPECT_EQ(result.err.substr(0, c.err.size()), c.err) << c.name << ": " << result.err;
        // Failures must leave stdout empty, so a caller that redirects it never takes an error
        // text for a configuration.
        EXPECT_EQ(result.out, "") << c.name;
    }
    // Two rows name o.conf as their output, the array input and --raw with encrypt; neither may
    // create it.
    EXPECT_FALSE(fileExists(dir / "o.conf"));
    // Kept out of the table because help is a success: status 0, with the text on stdout.
    const auto help = tool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: hx_conftool"), std::string::npos);
}

} // namespace
