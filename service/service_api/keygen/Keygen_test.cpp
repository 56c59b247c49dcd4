/*
 * Runs the key generator as a child process on a folder inside a fresh temporary directory and
 * judges it by its exit code, its error text and the files it leaves. The first test covers a
 * complete first run: modes, owners, groups and how the key halves pair up. The second runs it
 * again over existing keys, once intact and once with a public file deleted. The last covers
 * command lines that must be refused.
 */
#include "ApiServerFixture.h"

#include <sys/stat.h>

#include <map>

namespace Tivor::ServiceAPI::Testing {
namespace {

// One entry the generator must leave behind. The path is relative to the key folder, and an empty
// path means the folder itself.
struct Expected {
    std::string path;
    mode_t mode;
    bool groupOfOption;  // group is the --group one, else the caller's own
};

hx::test::ChildResult keygen(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {hx::test::programPath("hx_api_keygen")};
    argv.insert(argv.end(), args.begin(), args.end());
    return hx::test::runChild(argv);
}

TEST(ApiKeygen, ProvisionsEveryFileWithItsMode)
{
    hx::test::TempDir dir;
    const std::string keys = dir / "keys";
    // The group of the option differs from the caller's own where the machine has one to spare.
    const std::string group = getgrnam("nogroup") != nullptr ? "nogroup" : ownGroupName();
    // Where the group falls back to the caller's own, both group expectations below normally name
    // the same id, so only a differing group shows which files follow the option.
    const gid_t groupId = getgrnam(group.c_str())->gr_gid;
    const hx::test::ChildResult run = keygen({keys, "--group", group});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::vector<Expected> expected = {
        {"", 0750, true},
        {"clients", 0755, false},
        {"server.key", 0644, false},
        {"server.key_secret", 0600, false},
        {"hx_gui.key_secret", 0640, true},
        {"hx_cmd.key_secret", 0640, true},
        {"clients/hx_gui.key", 0644, false},
        {"clients/hx_cmd.key", 0644, false},
    };
    for (const Expected& e : expected) {
        struct stat st {};
        // lstat does not follow links, so a symbolic link in place of a file is judged by its own
        // mode and owner.
        ASSERT_EQ(lstat((keys + "/" + e.path).c_str(), &st), 0) << e.path;
        // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a folder
        // with mode 02750 would fail against 0750.
        EXPECT_EQ(st.st_mode & 07777, e.mode) << e.path;
        EXPECT_EQ(st.st_uid, geteuid()) << e.path;
        EXPECT_EQ(st.st_gid, e.groupOfOption ? groupId : getegid()) << e.path;
    }
    // Public halves match their secret certificates; the three pairs differ.
    const auto server = hx::test::loadCertificateKeys(keys + "/server.key_secret").value();
    EXPECT_EQ(hx::test::loadCertificateKeys(keys + "/server.key").value().publicKey, server.publicKey);
    const auto gui = hx::test::loadCertificateKeys(keys + "/hx_gui.key_secret").value();
    const auto cmd = hx::test::loadCertificateKeys(keys + "/hx_cmd.key_secret").value();
    EXPECT_EQ(hx::test::loadCertificateKeys(keys + "/clients/hx_gui.key").value().publicKey, gui.publicKey);
    EXPECT_EQ(hx::test::loadCertificateKeys(keys + "/clients/hx_cmd.key").value().publicKey, cmd.publicKey);
    EXPECT_NE(server.publicKey, gui.publicKey);
    EXPECT_NE(gui.publicKey, cmd.publicKey);
    // The allow-list copy must hold the public half only.
    EXPECT_EQ(hx::test::readFile(keys + "/clients/hx_cmd.key").find("secret-key"), std::string::npos);
}

TEST(ApiKeygen, SecondRunChangesNothingAndMissingHalvesAreRebuilt)
{
    hx::test::TempDir dir;
    const std::string keys = dir / "keys";
    ASSERT_EQ(keygen({keys, "--group", ownGroupName()}).exitCode, 0);
    const std::vector<std::string> files = {"server.key", "server.key_secret", "hx_gui.key_secret",
                                            "hx_cmd.key_secret", "clients/hx_gui.key", "clients/hx_cmd.key"};
    std::map<std::string, std::string> first;
    for (const std::string& file : files) {
        first[file] = hx::test::readFile(keys + "/" + file);
    }
    ASSERT_EQ(keygen({keys, "--group", ownGroupName()}).exitCode, 0);
    for (const std::string& file : files) {
        // Comparing whole contents catches a rewritten file even if its keys stayed the same.
        EXPECT_EQ(hx::test::readFile(keys + "/" + file), first[file]) << file;
    }

    // A lost public half comes back from its secret certificate, nothing else moves.
    ASSERT_EQ(unlink((keys + "/clients/hx_cmd.key").c_str()), 0);
    ASSERT_EQ(keygen({keys, "--group", ownGroupName()}).exitCode, 0);
    // Only the keys are compared here, so other text in the rebuilt file may differ from the first
    // run.
    EXPECT_EQ(hx::test::loadCertificateKeys(keys + "/clients/hx_cmd.key").value().publicKey,
              hx::test::loadCertificateKeys(keys + "/hx_cmd.key_secret").value().publicKey);
    EXPECT_EQ(hx::test::readFile(keys + "/hx_cmd.key_secret"), first["hx_cmd.key_secret"]);
}

TEST(ApiKeygen, BadUsageAndUnknownGroupExitTwo)
{
    hx::test::TempDir dir;
    const hx::test::ChildResult unknown = keygen({dir / "keys", "--group", "nosuchgroup"});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_NE(unknown.err.find("nosuchgroup"), std::string::npos);
    // An unknown group must be refused before the key folder is created.
    EXPECT_FALSE(hx::test::fileExists(dir / "keys"));
    // The three refused forms are no folder, an option without its value, and two folders.
    EXPECT_EQ(keygen({}).exitCode, 2);
    EXPECT_EQ(keygen({dir / "keys", "--group"}).exitCode, 2);
    EXPECT_EQ(keygen({dir / "a", dir / "b"}).exitCode, 2);
}

} // namespace
} // namespace Tivor::ServiceAPI::Testing
