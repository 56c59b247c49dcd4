// Provisioning of the engine folder: the packaged files reach <data>/qivapi/opts only through a
// safe folder, are put back when missing, damaged or older, replaced by a newer kit, and left
// alone (times included) when nothing changed or an update put newer signatures in force.
#include "KitInstallation.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit_test {
namespace {

namespace fs = std::filesystem;

class Provisioning : public ::testing::Test {
protected:
    std::string data() const { return dir / "data"; }
    std::string opts() const { return data() + "/qivapi/opts"; }
    std::string packaged(const std::string& name, const std::string& app = outputRoot()) const
    {
        return app + "/qivapi/opts/" + name;
    }

    void provisioned(const std::string& app = outputRoot())
    {
        const engine_test::ChildResult run = provision(data(), app);
        ASSERT_EQ(run.status, 0) << run.err;
    }

    // Every packaged file of the data folder with a modification time long past, so that a
    // copy made later shows at once.
    void agePackagedFiles()
    {
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        for (const char* name : kPackaged)
            ASSERT_EQ(::utimensat(AT_FDCWD, (opts() + "/" + name).c_str(), old, 0), 0) << name;
    }

    // The data folder's packaged files equal the installation's, byte for byte, and nothing
    // else (no temporary file) lies beside them.
    void expectCopiesOf(const std::string& app)
    {
        EXPECT_EQ(namesIn(opts()), packagedNames());
        for (const char* name : kPackaged) {
            EXPECT_EQ(readText(opts() + "/" + name), readText(packaged(name, app))) << name;
            EXPECT_EQ(statOf(opts() + "/" + name).st_mode & 07777, 0600u) << name;
        }
    }

    TempDir dir;
};

TEST_F(Provisioning, LaysDownThePackagedFilesAndAnEmptySignatureFolder)
{
    provisioned();
    const struct stat folder = statOf(opts());
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.st_uid, 0u);
    expectCopiesOf(outputRoot());
    for (const char* name : kPackaged) {
        EXPECT_EQ(statOf(opts() + "/" + name).st_uid, 0u) << name;
        const engine_test::ChildResult checked = engine_test::runChild({packager(), "check", opts() + "/" + name});
        EXPECT_EQ(checked.out, "ok\n") << name << checked.err;
    }
    const struct stat sigs = statOf(data() + "/qivapi/sigs");
    EXPECT_TRUE(S_ISDIR(sigs.st_mode));
    EXPECT_EQ(sigs.st_mode & 07777, 0700u);
    EXPECT_TRUE(namesIn(data() + "/qivapi/sigs").empty());
}

TEST_F(Provisioning, AnUnchangedKitLeavesThePackagedFilesAlone)
{
    provisioned();
    agePackagedFiles();
    provisioned();
    for (const char* name : kPackaged)
        EXPECT_EQ(statOf(opts() + "/" + name).st_mtim.tv_sec, 1000000000) << name;
    expectCopiesOf(outputRoot());
}

// Another kit date makes every packaged file differ: each one is replaced.
TEST_F(Provisioning, AKitOfAnotherDateReplacesThePackagedFiles)
{
    provisioned();
    agePackagedFiles();
    // An installation whose kit was packaged on another date; its programs are the build's.
    const std::string app = dir / "app";
    fs::create_directories(app + "/qivapi");
    fs::create_directory_symlink(outputRoot() + "/bin", app + "/bin");
    fs::create_directory_symlink(outputRoot() + "/share", app + "/share");
    fs::create_directory_symlink(outputRoot() + "/qivapi/daemon", app + "/qivapi/daemon");
    fs::create_directory_symlink(outputRoot() + "/qivapi/qivapi", app + "/qivapi/qivapi");
    const engine_test::ChildResult laid = engine_test::runChild(
        {packager(), "layout", "--plugins", HX_BINARY_DIR "/kit", "--sigs",
         HX_SOURCE_DIR "/engine/plugins/signatures/default.sigs", "--date", "20300101", app + "/qivapi/opts"});
    ASSERT_EQ(laid.status, 0) << laid.err;
    for (const char* name : kPackaged)
        ASSERT_NE(readText(packaged(name, app)), readText(packaged(name))) << name;

    provisioned(app);
    expectCopiesOf(app);
    for (const char* name : kPackaged)
        EXPECT_NE(statOf(opts() + "/" + name).st_mtim.tv_sec, 1000000000) << name;
}

// A signature set of another date stored in the data folder's copy, as an update leaves it.
void storeSignatures(const std::string& opts, const std::string& work, std::uint32_t date)
{
    writeText(work + "/body", "a signature set of its own date");
    const engine_test::ChildResult stored = engine_test::runChild({packager(), "store", "--magic", "0x10000001",
        "--kinds", "1", "--type", "1", "--date", std::to_string(date), work + "/body", opts});
    ASSERT_EQ(stored.status, 0) << stored.err;
}

// Provisioning after a signature update: the newer signatures stay in force, an older copy goes.
TEST_F(Provisioning, ANewerSoundSignatureFileStaysAndAnOlderOneIsReplaced)
{
    provisioned();
    const std::string sig = opts() + "/0x10000001.SIG";
    storeSignatures(opts(), dir.path(), 20991231);
    const std::string updated = readText(sig);
    provisioned();
    EXPECT_EQ(readText(sig), updated);
    EXPECT_EQ(namesIn(opts()), packagedNames());

    storeSignatures(opts(), dir.path(), 20000101);
    ASSERT_NE(readText(sig), readText(packaged("0x10000001.SIG")));
    provisioned();
    expectCopiesOf(outputRoot());
}

struct DamageRow {
    const char* name;
    std::function<void(const std::string& file)> damage;
};

void PrintTo(const DamageRow& row, std::ostream* out)
{
    *out << row.name;
}

class DamagedSignatureFile : public Provisioning, public ::testing::WithParamInterface<DamageRow> {};

TEST_P(DamagedSignatureFile, IsPutBackWhole)
{
    provisioned();
    const std::string file = opts() + "/0x10000001.SIG";
    GetParam().damage(file);
    ASSERT_NE(readText(file), readText(packaged("0x10000001.SIG")));
    provisioned();
    expectCopiesOf(outputRoot());
}

INSTANTIATE_TEST_SUITE_P(Rows, DamagedSignatureFile,
    ::testing::Values(DamageRow{"Deleted", [](const std::string& file) { ::unlink(file.c_str()); }},
                      DamageRow{"OneBodyByteChanged",
                                [](const std::string& file) {
                                    // The middle of the body, before the 276-byte footer.
                                    std::string bytes = readText(file);
                                    const std::size_t at = (bytes.size() - 276) / 2;
                                    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
                                    writeText(file, bytes);
                                }},
                      DamageRow{"CutShort",
                                [](const std::string& file) { ASSERT_EQ(::truncate(file.c_str(), 12), 0); }}),
    [](const ::testing::TestParamInfo<DamageRow>& row) { return std::string(row.param.name); });

struct UnsafeRow {
    const char* name;
    // Makes <data>/qivapi/opts unsafe; `elsewhere` is an empty folder of the test.
    std::function<void(const std::string& opts, const std::string& elsewhere)> make;
    // True when opts is still exactly as made.
    std::function<bool(const std::string& opts, const std::string& elsewhere)> unchanged;
};

void PrintTo(const UnsafeRow& row, std::ostream* out)
{
    *out << row.name;
}

class UnsafeEngineFolder : public Provisioning, public ::testing::WithParamInterface<UnsafeRow> {};

TEST_P(UnsafeEngineFolder, IsRefusedAndLeftAsItWas)
{
    const std::string elsewhere = dir / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(data() + "/qivapi");
    ASSERT_EQ(::chmod(data().c_str(), 0711), 0);
    GetParam().make(opts(), elsewhere);

    const engine_test::ChildResult run = provision(data());
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("Engine folder is not safe: " + opts() + "\n"), std::string::npos) << run.err;
    EXPECT_TRUE(GetParam().unchanged(opts(), elsewhere));
    EXPECT_TRUE(namesIn(elsewhere).empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, UnsafeEngineFolder,
    ::testing::Values(
        UnsafeRow{"ASymlink",
                  [](const std::string& opts, const std::string& elsewhere) {
                      fs::create_directory_symlink(elsewhere, opts);
                  },
                  [](const std::string& opts, const std::string& elsewhere) {
                      return fs::is_symlink(opts) && fs::read_symlink(opts) == elsewhere;
                  }},
        UnsafeRow{"OwnedByNobody",
                  [](const std::string& opts, const std::string&) {
                      ASSERT_EQ(::mkdir(opts.c_str(), 0700), 0);
                      ASSERT_EQ(::chown(opts.c_str(), 65534, 65534), 0);
                  },
                  [](const std::string& opts, const std::string&) {
                      const struct stat st = statOf(opts);
                      return S_ISDIR(st.st_mode) && st.st_uid == 65534 && (st.st_mode & 07777) == 0700
                          && namesIn(opts).empty();
                  }}),
    [](const ::testing::TestParamInfo<UnsafeRow>& row) { return std::string(row.param.name); });

} // namespace
} // namespace kit_test
