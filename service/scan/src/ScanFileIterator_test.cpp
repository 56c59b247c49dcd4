#include "Tivor/Scan/ScanFileIterator.h"

#include "hx/test/LogCapture.h"
#include "hx/test/TestSupport.h"

#include <Poco/Delegate.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace Tivor {
namespace {

using hx::test::TempDir;

void touch(const std::string& path)
{
    hx::test::writeFile(path, "x");
}

struct Collector {
    std::vector<std::string> files;
    void onFile(const void*, const std::string& path) { files.push_back(path); }
};

ScanConfig configFor(ScanConfig::StringList paths, ScanConfig::StringList excludedPaths = {},
                     ScanConfig::StringList internal = {}, ScanConfig::StringList extensions = {},
                     ScanConfig::Options options = {{"scan_network_drives", true}, {"scan_symlinks", true}})
{
    return ScanConfig(std::move(paths), std::move(excludedPaths), std::move(internal), std::move(extensions), 2, 2,
                      "", std::move(options));
}

std::vector<std::string> walk(const ScanConfig& config, uint32_t maxDepth = ScanFileIterator::NoDepthLimit)
{
    ScanFileAccessIgnore strategy;
    ScanFileIterator iterator(1, config, &strategy, maxDepth);
    Collector collector;
    iterator += Poco::delegate(&collector, &Collector::onFile);
    iterator.iterate();
    std::sort(collector.files.begin(), collector.files.end());
    return collector.files;
}

TEST(ScanFileIterator, ExclusionRules)
{
    struct Case {
        ScanConfig config;
        std::string path;
        bool excluded;
        bool internal;
    };
    const Case cases[] = {
        {configFor({}, {}, {}, {".log"}), "a/b.log", true, false},
        {configFor({}, {}, {}, {".log"}), "a/b.LOG", false, false},
        {configFor({}, {}, {}, {"..x"}), "a/b..x", false, false},
        {configFor({}, {}, {}, {"..x"}), "a/b..x.", false, false},
        {configFor({}, {}, {}, {".x"}), "a/b..x", true, false},
        {configFor({}, {}, {}, {"b/c"}), "a.b/c", true, false},
        {configFor({}, {"/data"}), "/data", true, false},
        {configFor({}, {"/data"}), "/data/x", true, false},
        {configFor({}, {"/data"}), "/database", false, false},
        {configFor({}, {"/data/"}), "/data/x", false, false},
        {configFor({}, {"/data/"}), "/data/", true, false},
        {configFor({}, {""}), "/x", false, false},
        {configFor({}, {}, {"/tmp/*.o"}), "/tmp/a/b.o", false, true},
        {configFor({}, {}, {"/tmp/?.o"}), "/tmp/ab.o", false, false},
        {configFor({}, {}, {"/tmp/[ab"}), "/tmp/[ab", false, false},
    };
    for (const auto& c : cases) {
        ScanFileAccessIgnore strategy;
        const ScanFileIterator iterator(1, c.config, &strategy);
        EXPECT_EQ(iterator.isExcluded(c.path), c.excluded) << c.path;
        EXPECT_EQ(iterator.isInternalExcluded(c.path), c.internal) << c.path;
    }
}

TEST(ScanFileIterator, ExtensionNormalisationAndNetworkMounts)
{
    const TempDir dir;
    // Two network mounts (one with a trailing slash in the table) and a local one.
    hx::test::writeFile(dir / "mountinfo",
                        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                        "23 22 0:50 / /mnt/share rw - nfs4 srv:/x rw\n"
                        "24 22 0:51 / /mnt/cifs rw - cifs //srv/y rw\n");
    const ScanConfig withMounts({}, {}, {}, {".tmp", "..x", "log"}, 2, 2, "", {}, dir / "mountinfo");
    EXPECT_EQ(withMounts.getExcludedExtensions(), (ScanConfig::StringList{"tmp", ".x", "log"}));
    EXPECT_EQ(withMounts.getExcludedNetworkMounts(), (ScanConfig::StringList{"/mnt/share", "/mnt/cifs"}));

    const ScanConfig scanningThem({}, {}, {}, {}, 2, 2, "", {{"scan_network_drives", true}}, dir / "mountinfo");
    EXPECT_TRUE(scanningThem.getExcludedNetworkMounts().empty());
}

TEST(ScanFileIterator, WalksFilesAndSkipsWhatIsExcluded)
{
    const TempDir dir;
    hx::test::makeFolders(dir / "a/cache.tmp");
    touch(dir / "a/b.log");
    touch(dir / "a/b.LOG");
    touch(dir / "a/cache.tmp/inside");
    touch(dir / "a/plain");
    ASSERT_EQ(::mkfifo((dir / "a/fifo").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string sockPath = dir / "a/sock";
    ASSERT_LT(sockPath.size(), sizeof(address.sun_path));
    std::copy(sockPath.begin(), sockPath.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);

    EXPECT_EQ(walk(configFor({dir / "a"}, {}, {}, {".log", "tmp"})),
              (std::vector<std::string>{dir / "a/b.LOG", dir / "a/plain"}));
    // An excluded root is skipped, the next one is still walked.
    EXPECT_EQ(walk(configFor({dir / "a/b.log", dir / "a/plain"}, {dir / "a/b.log"})), (std::vector<std::string>{dir / "a/plain"}));
    ::close(sock);
}

// Each file is renamed as it is announced; a listing then returns some of them again under
// their new names (a folder large enough to be hashed puts many of them after the cursor).
// Each file is walked once, while two hard links of one file are both walked.
TEST(ScanFileIterator, AFileRenamedDuringTheWalkIsWalkedOnce)
{
    const TempDir dir;
    hx::test::makeFolders(dir / "a");
    constexpr int Files = 2000;
    for (int i = 0; i < Files; ++i)
        touch(dir / ("a/f" + std::to_string(i)));
    touch(dir / "b");
    ASSERT_EQ(::link((dir / "b").c_str(), (dir / "a/hard").c_str()), 0);
    ASSERT_EQ(::link((dir / "b").c_str(), (dir / "a/hard2").c_str()), 0);

    struct Renamer {
        std::vector<std::string> files;
        void onFile(const void*, const std::string& path)
        {
            files.push_back(path);
            if (path.find("/hard") == std::string::npos)
                ::rename(path.c_str(), (path + "r").c_str());
        }
    } renamer;
    ScanFileAccessIgnore strategy;
    ScanFileIterator iterator(1, configFor({dir / "a"}), &strategy, ScanFileIterator::NoDepthLimit);
    iterator += Poco::delegate(&renamer, &Renamer::onFile);
    iterator.iterate();
    EXPECT_EQ(renamer.files.size(), static_cast<size_t>(Files + 2));
    EXPECT_EQ(std::count(renamer.files.begin(), renamer.files.end(), dir / "a/hard"), 1);
    EXPECT_EQ(std::count(renamer.files.begin(), renamer.files.end(), dir / "a/hard2"), 1);
}

TEST(ScanFileIterator, LinksAndLoops)
{
    const TempDir dir;
    hx::test::makeFolders(dir / "root/sub");
    touch(dir / "root/sub/f");
    ASSERT_EQ(::symlink((dir / "root").c_str(), (dir / "root/sub/up").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "missing").c_str(), (dir / "root/dangling").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "root/sub/f").c_str(), (dir / "root/flink").c_str()), 0);

    // The ancestor is walked once more under the link's path; its folder sub, open on the
    // descent already, is where the loop is cut.
    EXPECT_EQ(walk(configFor({dir / "root"})),
              (std::vector<std::string>{dir / "root/flink", dir / "root/sub/f", dir / "root/sub/up/flink"}));
    // Without links only the real file.
    EXPECT_EQ(walk(configFor({dir / "root"}, {}, {}, {}, {{"scan_network_drives", true}})),
              (std::vector<std::string>{dir / "root/sub/f"}));
}

TEST(ScanFileIterator, TwoSiblingLinksToOneFolderWalkItTwice)
{
    const TempDir dir;
    hx::test::makeFolders(dir / "target");
    hx::test::makeFolders(dir / "root");
    touch(dir / "target/f");
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "root/l1").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "root/l2").c_str()), 0);
    EXPECT_EQ(walk(configFor({dir / "root"})), (std::vector<std::string>{dir / "root/l1/f", dir / "root/l2/f"}));
}

TEST(ScanFileIterator, DepthLimitStopsFoldersButNotFiles)
{
    const TempDir dir;
    std::string path = dir / "root";
    for (int level = 1; level <= 22; ++level) {
        path += "/d" + std::to_string(level);
    }
    hx::test::makeFolders(path);
    // Files at depths 20 and 21 below the root, with folders d20 (depth 20) beside the first.
    std::string depth19 = dir / "root";
    for (int level = 1; level <= 19; ++level) {
        depth19 += "/d" + std::to_string(level);
    }
    touch(depth19 + "/f20");
    touch(depth19 + "/d20/f21");
    EXPECT_EQ(walk(configFor({dir / "root"}), 20), (std::vector<std::string>{depth19 + "/f20"}));
    EXPECT_EQ(walk(configFor({dir / "root"})).size(), 2u);
}

// A local user names the files a scan walks: a name must not start a log line of its own, spell
// an escape or carry a terminal control.
TEST(ScanFileIterator, NamesAreLoggedEscaped)
{
    const TempDir dir;
    const std::string forged = "x\nERROR [scan] forged \\n \x1b[2J \xc2\x9b" "2J";
    const std::string escaped = "x\\nERROR [scan] forged \\\\n \\x1b[2J \\u009b2J";
    hx::test::makeFolders(dir / (forged + "/below"));
    touch(dir / (forged + "/below/f"));
    hx::test::LogCapture log("scan");
    ScanFileAccessIgnore strategy;
    ScanFileIterator iterator(1, configFor({dir / forged, dir / ("missing " + forged)}), &strategy, 1);
    Collector collector;
    iterator += Poco::delegate(&collector, &Collector::onFile);
    iterator.iterate();
    EXPECT_TRUE(log.contains("Scanning path " + dir / escaped));
    EXPECT_TRUE(log.contains("not descending into " + dir / (escaped + "/below")));
    EXPECT_TRUE(log.contains("ERROR Path not found: " + dir / ("missing " + escaped)));
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find_first_of("\n\x1b"), std::string::npos) << line;
        EXPECT_EQ(line.find("\xc2\x9b"), std::string::npos) << line;
    }
}

TEST(ScanFileIterator, QuarantineItemsAndMissingPathsAndUnreadableFolders)
{
    const TempDir dir;
    hx::test::makeFolders(dir / "locked");
    touch(dir / "locked/f");
    ASSERT_EQ(::chmod((dir / "locked").c_str(), 0), 0);
    const auto found = walk(configFor({"quarantine://7", dir / "missing", dir / "locked"}));
    ::chmod((dir / "locked").c_str(), 0700);
    if (::geteuid() == 0) {
        // root reads every folder.
        EXPECT_EQ(found, (std::vector<std::string>{dir / "locked/f", "quarantine://7"}));
    } else {
        EXPECT_EQ(found, (std::vector<std::string>{"quarantine://7"}));
    }
}

TEST(ScanFileIterator, InterruptEndsTheWholeWalk)
{
    const TempDir dir;
    hx::test::makeFolders(dir / "a");
    hx::test::makeFolders(dir / "b");
    touch(dir / "a/1");
    touch(dir / "a/2");
    touch(dir / "b/3");
    ScanFileAccessIgnore strategy;
    ScanFileIterator iterator(1, configFor({dir / "a", dir / "b"}), &strategy);
    int calls = 0;
    struct Stopper {
        int* calls;
        void onFile(const void*, const std::string&)
        {
            ++*calls;
            throw ScanInterruptException();
        }
    } stopper{&calls};
    iterator += Poco::delegate(&stopper, &Stopper::onFile);
    iterator.iterate();
    EXPECT_EQ(calls, 1);
}

// The kernel's own file systems are not entered, however they are reached; a real folder
// beside them still is.
TEST(ScanFileIterator, PseudoFileSystemsAreNotEntered)
{
    const TempDir dir;
    hx::test::makeFolders(dir / "real");
    touch(dir / "real/f");
    ASSERT_EQ(::symlink("/proc", (dir / "real/proc").c_str()), 0);
    ASSERT_EQ(::symlink("/sys", (dir / "real/sys").c_str()), 0);
    struct Case {
        std::string path;
        std::vector<std::string> found;
        std::string logged;
    };
    const Case cases[] = {
        {"/proc/self", {}, "Not entering /proc/self: a proc file system holds no files to analyse"},
        {"/proc", {}, "Not entering /proc: a proc file system"},
        {"/sys/kernel", {}, "Not entering /sys/kernel: a sysfs file system"},
        {"/dev/pts", {}, "Not entering /dev/pts: a devpts file system"},
        {dir / "real", {dir / "real/f"}, "Not entering " + dir / "real/proc" + ": a proc file system"},
    };
    for (const Case& c : cases) {
        if (!hx::test::fileExists(c.path))
            continue;
        hx::test::LogCapture log("scan");
        ScanFileAccessIgnore strategy;
        ScanFileIterator iterator(1, configFor({c.path}), &strategy);
        Collector collector;
        iterator += Poco::delegate(&collector, &Collector::onFile);
        iterator.iterate();
        EXPECT_EQ(collector.files, c.found) << c.path;
        EXPECT_TRUE(log.contains(c.logged)) << c.path;
        EXPECT_TRUE(iterator.rootFailures().empty()) << c.path;
        EXPECT_EQ(log.count("ERROR"), 0u) << c.path;
    }
}

TEST(ScanFileIterator, PathsThatCannotBeWalkedAreNamed)
{
    const TempDir dir;
    touch(dir / "file");
    ScanFileAccessIgnore strategy;
    ScanFileIterator iterator(1, configFor({dir / "missing", dir / "file/below", dir / "file"}), &strategy);
    Collector collector;
    iterator += Poco::delegate(&collector, &Collector::onFile);
    iterator.iterate();
    EXPECT_EQ(collector.files, (std::vector<std::string>{dir / "file"}));
    EXPECT_EQ(iterator.rootFailures(),
              (std::vector<std::string>{"Path not found: " + dir / "missing", "Path not found: " + dir / "file/below"}));
}

// Folders are opened relative to their parent, so depth is bounded neither by the length of
// a path nor by the walk's own recursion in any test-sized tree.
TEST(ScanFileIterator, DeepTreesAreWalkedAndWhatNoPathReachesIsNamed)
{
    const TempDir dir;
    std::string path = dir / "root";
    for (int level = 0; level < 200; ++level)
        path += "/d";
    hx::test::makeFolders(path);
    touch(path + "/deep");
    EXPECT_EQ(walk(configFor({dir / "root"})), (std::vector<std::string>{path + "/deep"}));

    // Below PATH_MAX, a tree of long names: walked through descriptors; what lies beyond is
    // named as skipped, not handed on under a path no one can open.
    const std::string name(200, 'n');
    ASSERT_EQ(::mkdir((dir / "long").c_str(), 0700), 0);
    const int folder = ::open((dir / "long").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    std::string longPath = dir / "long";
    std::vector<int> folders{folder};
    while (longPath.size() < PATH_MAX + 300) {
        ASSERT_EQ(::mkdirat(folders.back(), name.c_str(), 0700), 0);
        folders.push_back(::openat(folders.back(), name.c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE(folders.back(), 0);
        longPath += "/" + name;
        if (folders.size() == 3) {
            const int file = ::openat(folders.back(), "near", O_WRONLY | O_CREAT, 0600);
            ASSERT_GE(file, 0);
            ::close(file);
        }
    }
    const int far = ::openat(folders.back(), "far", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(far, 0);
    ::close(far);

    hx::test::LogCapture log("scan");
    const auto found = walk(configFor({dir / "long"}));
    EXPECT_EQ(found, (std::vector<std::string>{dir / "long/" + name + "/" + name + "/near"}));
    EXPECT_TRUE(log.contains("ERROR Skipped, the path is longer than PATH_MAX: " + (dir / "long/" + name).substr(0, 200)));

    // Removed from the bottom up: no path reaches the deepest folders.
    ::unlinkat(folders.back(), "far", 0);
    ::unlinkat(folders[2], "near", 0);
    for (std::size_t i = folders.size() - 1; i > 0; --i) {
        ::close(folders[i]);
        ::unlinkat(folders[i - 1], name.c_str(), AT_REMOVEDIR);
    }
    ::close(folders[0]);
}

} // namespace
} // namespace Tivor
