/*
 * Checks the mountinfo code from raw text to volume differences. Most cases feed fixed text or
 * hand-made maps, so the expected device numbers can be worked out by hand; the last one also
 * reads files, including the live list of the running process. One shared fixture serves both the
 * parsing test and the volume test, so a line added to it changes the expected count and indexes.
 */
#include "Tivor/Platform/MountInfo.h"

#include "hx/test/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Tivor::Platform;

// Ten of the twelve lines parse: "broken line" has too few fields, and the /data line never
// reaches a lone "-". The doubled backslashes put a literal \040, \011 and \134 in the text.
const char* const Fixture =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
    "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
    "24 22 0:22 / /sys rw,nosuid shared:2 - sysfs sysfs rw\n"
    "25 24 0:23 / /sys/fs/cgroup rw shared:4 - cgroup2 cgroup2 rw\n"
    "26 22 0:5 / /dev rw shared:3 - devtmpfs udev rw\n"
    "27 26 0:24 / /dev/pts rw shared:5 - devpts devpts rw\n"
    "28 22 0:25 / /run rw,nosuid shared:6 - tmpfs tmpfs rw\n"
    "40 22 8:17 / /media/My\\040Disk\\011x\\134y rw shared:20 - vfat /dev/sdb1 rw\n"
    "41 22 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
    "42 22 0:51 / /mnt/win rw shared:21 master:3 - cifs //host/c rw\n"
    "broken line\n"
    "43 22 8:33 / /data rw no-separator\n";

TEST(MountInfo, ParsesFieldsAndEscapes)
{
    const auto entries = parseMountInfo(Fixture);
    ASSERT_EQ(entries.size(), 10u);
    EXPECT_EQ(entries[0].mountPoint, "/");
    EXPECT_EQ(entries[0].fsType, "ext4");
    EXPECT_EQ(entries[0].major, 8u);
    EXPECT_EQ(entries[0].minor, 1u);
    EXPECT_EQ(entries[7].mountPoint, "/media/My Disk\tx\\y");
    EXPECT_EQ(entries[9].fsType, "cifs"); // two optional fields before the separator
    EXPECT_EQ(entries[0].source, "/dev/sda1");
    EXPECT_EQ(entries[8].source, "server:/export");
    EXPECT_EQ(entries[9].source, "//host/c");
}

TEST(MountInfo, DecodesOnlyValidOctalEscapes)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // \12 has only two digits and \9xy starts with a digit above 3, so both stay as written, as
    // does a backslash at the end.
    for (const Case& c : {Case{"/a\\040b", "/a b"}, Case{"/a\\12", "/a\\12"}, Case{"/a\\9xy", "/a\\9xy"},
                          Case{"\\134\\134", "\\\\"}, Case{"/plain", "/plain"}, Case{"/end\\", "/end\\"}}) {
        EXPECT_EQ(decodeMountPath(c.in), c.out) << c.in;
    }
}

TEST(MountInfo, DeviceNumberPacksMajorAndMinor)
{
    EXPECT_EQ(makeDeviceId(8, 17), (8u << 24) | 17u);
    // The minor keeps its low 24 bits: 0x1234567 & 0xFFFFFF is 0x234567.
    EXPECT_EQ(makeDeviceId(259, 0x1234567), (259u << 24) | 0x234567u);
}

TEST(MountInfo, VolumesLeaveOutPseudoFileSystemsButKeepTmpfs)
{
    const auto volumes = volumesOf(parseMountInfo(Fixture));
    EXPECT_EQ(volumes.count("/proc"), 0u);
    EXPECT_EQ(volumes.count("/sys"), 0u);
    EXPECT_EQ(volumes.count("/sys/fs/cgroup"), 0u);
    EXPECT_EQ(volumes.count("/dev/pts"), 0u);
    // tmpfs and devtmpfs are not in the pseudo list, so /run and /dev remain. With major 0 the
    // identifier is just the minor, 25 and 5.
    EXPECT_EQ(volumes.at("/run"), makeDeviceId(0, 25));
    EXPECT_EQ(volumes.at("/dev"), makeDeviceId(0, 5));
    EXPECT_EQ(volumes.at("/media/My Disk\tx\\y"), makeDeviceId(8, 17));
}

TEST(MountInfo, StackedMountPointTakesTheVisibleMount)
{
    // Both lines name /mnt, so the second overwrites 8:1 and leaves 60.
    const auto volumes = volumesOf(parseMountInfo("1 0 8:1 / /mnt rw - ext4 a rw\n"
                                                  "2 1 0:60 / /mnt rw - tmpfs b rw\n"));
    EXPECT_EQ(volumes.at("/mnt"), makeDeviceId(0, 60));
}

TEST(MountInfo, DiffReportsRemovalsThenAdditions)
{
    // Volumes are matched by path, so device 3 moving to /mnt/new-place counts as a removal and an
    // addition, and so does /mnt/stacked going from 4 to 6. The unchanged root gives nothing,
    // which leaves three of each.
    const VolumeMap before = {{"/", 1}, {"/mnt/a", 2}, {"/mnt/moved", 3}, {"/mnt/stacked", 4}};
    const VolumeMap after = {{"/", 1}, {"/mnt/b", 5}, {"/mnt/new-place", 3}, {"/mnt/stacked", 6}};
    const auto changes = diffVolumes(before, after);
    ASSERT_EQ(changes.size(), 6u);
    const std::vector<std::tuple<bool, std::string, uint32_t>> expected = {
        {false, "/mnt/a", 2}, {false, "/mnt/moved", 3}, {false, "/mnt/stacked", 4},
        {true, "/mnt/b", 5},  {true, "/mnt/new-place", 3}, {true, "/mnt/stacked", 6},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(changes[i].added, std::get<0>(expected[i])) << i;
        EXPECT_EQ(changes[i].mountPoint, std::get<1>(expected[i])) << i;
        EXPECT_EQ(changes[i].device, std::get<2>(expected[i])) << i;
    }
    EXPECT_TRUE(diffVolumes(before, before).empty());
}

TEST(MountInfo, NetworkFileSystems)
{
    for (const char* type : {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs", "lustre", "9p", "fuse.sshfs"})
        EXPECT_TRUE(isNetworkFileSystem(type)) << type;
    // "nfsd" and "fuse" resemble listed names but must not match, since the lookup compares whole
    // names.
    for (const char* type : {"ext4", "tmpfs", "fuse", "nfsd", "overlay"})
        EXPECT_FALSE(isNetworkFileSystem(type)) << type;
}

TEST(MountInfo, ReadsFilesAndReportsMissingOnes)
{
    hx::test::TempDir dir;
    hx::test::writeFile(dir / "mountinfo", Fixture);
    std::string text;
    ASSERT_TRUE(readMountInfoFile(dir / "mountinfo", text));
    EXPECT_EQ(text, Fixture);
    EXPECT_FALSE(readMountInfoFile(dir / "missing", text));
    // The live list differs between machines, so only a non-empty parse is expected.
    ASSERT_TRUE(readMountInfoFile("/proc/self/mountinfo", text));
    EXPECT_FALSE(parseMountInfo(text).empty());
}

} // namespace
