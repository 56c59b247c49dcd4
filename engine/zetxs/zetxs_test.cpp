/*
 * Exercises the zetxs layer through its public calls against real files in temporary folders.
 * Tests that need files create a TempDir first and a Layer after it, so the layer is finalized
 * before the folder is removed. Handles come from Layer::open, which also checks the expected
 * result, and are closed by the test while the layer still lives. Checks that need another user or
 * might block run in a forked child, and only its exit status comes back to the parent.
 */
#include "zetxs.h"

#include "ResultCodes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Owns a fresh folder for the length of a test. Removal goes through an error_code so that the
// destructor does not throw.
struct TempDir {
    std::string path = make();
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    static std::string make()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zetxs.XXXXXX").string();
        // mkdtemp replaces the six X characters in place, which is why the pattern is a writable
        // string that is then returned.
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp");
        // mkdtemp creates the folder with mode 0700. Opening it to 0755 lets the uid 65534 child
        // of asNobody reach the files inside.
        chmod(pattern.c_str(), 0755);
        return pattern;
    }
};

void writeText(const std::string& path, const std::string& text)
{
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and the layer sees the full text.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Layer {
    void* layer = nullptr;
    Layer() { EXPECT_EQ(XSInitialize(&layer, 0), ZET_OK); }
    ~Layer() { XSFinalize(layer); }

    // The path is taken by value because XSOpenFile wants a writable char pointer. Tests of
    // refused opens pass the expected error and check that the returned handle is null.
    XS_OPEN_HANDLE* open(std::string path, uint32_t access, uint32_t disposition, ZETRESULT expected = ZET_OK)
    {
        XS_OPEN_HANDLE* handle = nullptr;
        EXPECT_EQ(XSOpenFile(layer, path.data(), access, 0, disposition, 0, 0, &handle), expected) << path;
        return handle;
    }
};

struct ReadCase {
    uint64_t position;
    uint32_t count;
    ZETRESULT expected;
    std::string data;
};

// Each read into a buffer of filler bytes: its result, and exactly the bytes it gave.
void expectReads(void* layer, XS_OPEN_HANDLE* handle, const std::vector<ReadCase>& cases)
{
    for (const ReadCase& c : cases) {
        // A case may ask for at most 16 bytes. The 'x' filler makes a byte that was counted but
        // not written show up in the comparison.
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        uint32_t done = 99;
        EXPECT_EQ(XSRead(layer, handle, buffer, c.count, &c.position, &done), c.expected) << c.position;
        EXPECT_EQ(std::string(buffer, done), c.data) << c.position;
    }
}

// Runs a check as uid and gid 65534, where permission checks apply; the check's exit
// status is the number of failed expectations.
int asNobody(const std::function<int()>& check)
{
    // The child leaves through _exit, so it never returns into the test and never runs the
    // destructors of its copies, such as the TempDir that the parent still uses.
    const pid_t child = fork();
    if (child == 0) {
        // The group must change first, because after setuid gives up root the process may no
        // longer change its gid. Without the right to switch ids the result is 100.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(100);
        _exit(check());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // 200 stands for a child ended by a signal, kept apart from the small counts a check returns.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

TEST(Xs, Version)
{
    // The caller states the structure's size in the structure itself, and the call is refused
    // until that size is 8.
    XS_VERSION version {12, 0};
    EXPECT_EQ(XSGetVersion(&version), ZET_E_INVALID_PARAMETER);
    version.size = 8;
    EXPECT_EQ(XSGetVersion(&version), ZET_OK);
    EXPECT_EQ(version.version, 1u);
}

TEST(Xs, PositionedReads)
{
    TempDir dir;
    writeText(dir.path + "/f", "0123456789AB");
    Layer xs;
    XS_OPEN_HANDLE* handle = xs.open(dir.path + "/f", XS_ACCESS_READ, XS_OPEN_EXISTING);
    ASSERT_NE(handle, nullptr);
    // The file has 12 bytes. Ten from position 5 leave only seven, "56789AB", hence a short read;
    // position 12 is exactly the end, so nothing is left, the same as at 100. The read at 0 in
    // between shows that each call goes by its own position and not by where the last one stopped.
    expectReads(xs.layer, handle,
        {{5, 10, ZET_W_SHORT_READ, "56789AB"}, {12, 10, ZET_W_NO_MORE_ITEMS, ""}, {0, 4, ZET_OK, "0123"},
            {100, 1, ZET_W_NO_MORE_ITEMS, ""}});
    EXPECT_EQ(XSClose(xs.layer, handle), ZET_OK);
}

TEST(Xs, TrailingSlashAndNameInformation)
{
    TempDir dir;
    writeText(dir.path + "/x", "x");
    writeText(dir.path + "/ab", "ab");
    Layer xs;
    // The path names a regular file with a slash after it. The open must succeed, and the name
    // reported below must lack the slash.
    XS_OPEN_HANDLE* handle = xs.open(dir.path + "/x/", XS_ACCESS_READ, XS_OPEN_EXISTING);
    ASSERT_NE(handle, nullptr);
    char name[256];
    uint32_t size = sizeof name;
    EXPECT_EQ(XSGetInfo(xs.layer, handle, XS_INFO_NAME, name, &size), ZET_OK);
    EXPECT_STREQ(name, (dir.path + "/x").c_str());
    XSClose(xs.layer, handle);

    handle = xs.open(dir.path + "/ab", XS_ACCESS_READ, XS_OPEN_EXISTING);
    ASSERT_NE(handle, nullptr);
    // Three bytes cannot hold the path, so the call reports the needed size instead, counting the
    // terminating zero.
    size = 3;
    EXPECT_EQ(XSGetInfo(xs.layer, handle, XS_INFO_NAME, name, &size), ZET_W_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, (dir.path + "/ab").size() + 1);
    uint32_t kind = 0;
    size = sizeof kind;
    EXPECT_EQ(XSGetInfo(xs.layer, handle, XS_INFO_KIND, &kind, &size), ZET_OK);
    EXPECT_EQ(kind, 8u);
    uint8_t block[40];
    // The size goes in as the buffer's capacity and comes back as the bytes used, here 36 of 40,
    // so it has to be set again before each query.
    size = sizeof block;
    EXPECT_EQ(XSGetInfo(xs.layer, handle, XS_INFO_TIMES, block, &size), ZET_OK);
    EXPECT_EQ(size, 36u);
    size = sizeof block;
    EXPECT_EQ(XSGetInfo(xs.layer, handle, 1234, block, &size), ZET_W_NOT_SUPPORTED);
    XSClose(xs.layer, handle);
}

// Walks a whole scan and returns name and attributes of each entry in scan order. It also checks
// the end state: the last FindNext says there are no more items, and a query after that is
// refused.
std::vector<std::pair<std::string, uint32_t>> enumerate(Layer& xs, std::string path)
{
    std::vector<std::pair<std::string, uint32_t>> entries;
    XS_SCAN_HANDLE* scan = nullptr;
    EXPECT_EQ(XSFindFirstFile(xs.layer, path.data(), 0, &scan), ZET_OK);
    if (scan == nullptr)
        return entries;
    // XSFindFirstFile returns ZET_OK for an empty list too, so the first entry is looked for in
    // the handle itself.
    ZETRESULT r = scan->current != nullptr ? ZET_OK : ZET_W_NO_MORE_ITEMS;
    while (r == ZET_OK) {
        char name[256];
        // Both sizes are in-out values and are therefore declared afresh in each round.
        uint32_t size = sizeof name;
        uint32_t attributes = 0;
        uint32_t attributeSize = sizeof attributes;
        EXPECT_EQ(XSGetScanInfo(xs.layer, scan, XS_INFO_NAME, name, &size), ZET_OK);
        EXPECT_EQ(XSGetScanInfo(xs.layer, scan, XS_INFO_ATTRIBUTES, &attributes, &attributeSize), ZET_OK);
        entries.emplace_back(name, attributes);
        r = XSFindNext(xs.layer, scan);
    }
    EXPECT_EQ(r, ZET_W_NO_MORE_ITEMS);
    EXPECT_EQ(XSGetScanInfo(xs.layer, scan, XS_INFO_NAME, nullptr, nullptr), ZET_E_INVALID_PARAMETER);
    EXPECT_EQ(XSFindClose(xs.layer, scan), ZET_OK);
    return entries;
}

TEST(Xs, Enumeration)
{
    TempDir dir;
    writeText(dir.path + "/b", "b");
    writeText(dir.path + "/a", "a");
    ASSERT_EQ(symlink("a", (dir.path + "/link").c_str()), 0);
    // directory_iterator leaves out "." and ".." and gives the rest in directory order, so it
    // serves as the reference for the entries from index 2 on.
    std::vector<std::string> order;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path))
        order.push_back(entry.path().filename().string());
    Layer xs;
    const auto entries = enumerate(xs, dir.path);
    // Five entries: ".", "..", "a", "b" and "link".
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].first, ".");
    EXPECT_EQ(entries[1].first, "..");
    EXPECT_EQ(entries[0].second & XS_ATTRIBUTE_DIRECTORY, XS_ATTRIBUTE_DIRECTORY);
    std::vector<std::string> rest;
    for (size_t i = 2; i < entries.size(); ++i) {
        rest.push_back(entries[i].first);
        // The link must be described as a link, not as the file it leads to. The read-only bit is
        // masked out so that only the kind of entry is compared.
        const uint32_t expected = entries[i].first == "link" ? XS_ATTRIBUTE_LINK : XS_ATTRIBUTE_FILE;
        EXPECT_EQ(entries[i].second & ~XS_ATTRIBUTE_READONLY, expected) << entries[i].first;
    }
    EXPECT_EQ(rest, order);

    // Naming a file instead of a folder gives just that file, under its bare name and without "."
    // or "..".
    const auto single = enumerate(xs, dir.path + "/b");
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].first, "b");
}

TEST(Xs, LengthChangeBeyondTwoGigabytes)
{
    TempDir dir;
    writeText(dir.path + "/sparse", "");
    Layer xs;
    XS_OPEN_HANDLE* handle = xs.open(dir.path + "/sparse", XS_ACCESS_READ | XS_ACCESS_WRITE, XS_OPEN_EXISTING);
    ASSERT_NE(handle, nullptr);
    // 3 * 2^30 is 3221225472, above the signed 32-bit maximum of 2147483647, so a length squeezed
    // through a 32-bit int anywhere on the way would come back wrong.
    const uint64_t length = 3ull << 30;
    EXPECT_EQ(XSSetInfo(xs.layer, handle, XS_INFO_SIZE, &length, sizeof length), ZET_OK);
    uint64_t reported = 0;
    uint32_t size = sizeof reported;
    EXPECT_EQ(XSGetInfo(xs.layer, handle, XS_INFO_SIZE, &reported, &size), ZET_OK);
    EXPECT_EQ(reported, 3221225472ull);
    uint64_t block[4] = {};
    // Only 28 of the array's 32 bytes are offered. The length is expected in bytes 8 to 15, which
    // is block[1].
    size = 28;
    EXPECT_EQ(XSGetInfo(xs.layer, handle, XS_INFO_BLOCK, block, &size), ZET_OK);
    EXPECT_EQ(block[1], 3221225472ull);
    struct stat st;
    ASSERT_EQ(stat((dir.path + "/sparse").c_str(), &st), 0);
    EXPECT_EQ(static_cast<uint64_t>(st.st_size), 3221225472ull);
    // A read past 2 GiB reaches the sparse end.
    const uint64_t position = length - 4;
    // The position lies four bytes before the end, so of the eight bytes asked for only four
    // exist.
    char buffer[8];
    uint32_t done = 0;
    EXPECT_EQ(XSRead(xs.layer, handle, buffer, 8, &position, &done), ZET_W_SHORT_READ);
    EXPECT_EQ(done, 4u);
    // The new length is a 64-bit value, so four bytes of input are too few.
    EXPECT_EQ(XSSetInfo(xs.layer, handle, XS_INFO_SIZE, &length, 4), ZET_W_BUFFER_TOO_SMALL);
    XSClose(xs.layer, handle);
}

// Bytes this process took in through read calls so far, as the kernel counts them.
uint64_t bytesRead()
{
    // The kernel lists one "name: value" pair per line, which the loop reads in turn. rchar counts
    // bytes returned by read calls even when they come from the page cache, so caching cannot hide
    // a read. The result is 0 if the entry is not found.
    std::ifstream io("/proc/self/io");
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value)
        if (name == "rchar:")
            return value;
    return 0;
}

// A sparse file is read as its bytes and zeros between them, and the zeros come from no read:
// a file of many GiB that holds a few bytes must not cost its length in reads.
TEST(Xs, HolesOfASparseFileAreZerosNeverRead)
{
    TempDir dir;
    const std::string path = dir.path + "/sparse";
    const uint64_t length = 256ull << 20;
    // 100 bytes past the 128 MiB mark, so "tail" does not start on a block boundary and has zeros
    // before it within its own block.
    const uint64_t far = (128ull << 20) + 100;
    {
        // Only eight bytes are ever written. The gap before "tail" and the extension by ftruncate
        // are left as holes where the file system supports them.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(pwrite(fd, "head", 4, 0), 4);
        EXPECT_EQ(pwrite(fd, "tail", 4, static_cast<off_t>(far)), 4);
        EXPECT_EQ(ftruncate(fd, static_cast<off_t>(length)), 0);
        ::close(fd);
    }
    Layer xs;
    XS_OPEN_HANDLE* handle = xs.open(path, XS_ACCESS_READ, XS_OPEN_EXISTING);
    ASSERT_NE(handle, nullptr);

    // The cases cross each border between data and hole: out of "head", into and out of "tail",
    // and from the middle of "tail", where "il" is followed by two zeros. The last one starts
    // three bytes before the end and asks for eight, so it is short.
    expectReads(xs.layer, handle,
        {{0, 8, ZET_OK, std::string("head") + std::string(4, '\0')},
            {far - 4, 12, ZET_OK, std::string(4, '\0') + "tail" + std::string(4, '\0')},
            {far + 2, 4, ZET_OK, std::string("il") + std::string(2, '\0')},
            {length - 3, 8, ZET_W_SHORT_READ, std::string(3, '\0')}});

    // Taken after the small reads above, so the difference covers the full pass below.
    const uint64_t before = bytesRead();
    // 256 MiB divided by 8 MiB is exactly 32 reads. That is why every read must be full and return
    // ZET_OK.
    constexpr uint32_t chunk = 8u << 20;
    std::vector<char> buffer(chunk);
    const std::vector<char> zeros(chunk, 0);
    std::string stored;
    uint64_t total = 0;
    for (uint64_t position = 0; position < length; position += chunk) {
        uint32_t done = 0;
        ASSERT_EQ(XSRead(xs.layer, handle, buffer.data(), chunk, &position, &done), ZET_OK) << position;
        ASSERT_EQ(done, chunk) << position;
        total += done;
        // The comparison with zeros skips empty chunks quickly. Only chunk 0 with "head" and chunk
        // 16 with "tail" (128 / 8) need the byte loop.
        if (std::memcmp(buffer.data(), zeros.data(), done) != 0)
            for (uint32_t i = 0; i < done; ++i)
                if (buffer[i] != 0)
                    stored += buffer[i];
    }
    EXPECT_EQ(total, length);
    EXPECT_EQ(stored, "headtail");
    // The pass delivered 256 MiB, yet the process may have read less than 1 MiB from the system.
    EXPECT_LT(bytesRead() - before, 1u << 20);
    XSClose(xs.layer, handle);
}

TEST(Xs, WritesNeverGoThroughALink)
{
    TempDir dir;
    writeText(dir.path + "/target", "original");
    ASSERT_EQ(symlink((dir.path + "/target").c_str(), (dir.path + "/link").c_str()), 0);
    Layer xs;
    // Without read access there is nothing to fall back on, so the open itself must fail for each
    // of these combinations.
    for (uint32_t access : {XS_ACCESS_WRITE, XS_ACCESS_APPEND, XS_ACCESS_WRITE | XS_ACCESS_APPEND})
        EXPECT_EQ(xs.open(dir.path + "/link", access, XS_OPEN_EXISTING, ZET_E_INVALID_PARAMETER), nullptr) << access;
    // With read access included the open succeeds, but the handle can only read: the write fails,
    // the writable flag is 0, and the content behind the link stays readable and unchanged.
    XS_OPEN_HANDLE* handle = xs.open(dir.path + "/link", XS_ACCESS_READ | XS_ACCESS_WRITE, XS_OPEN_EXISTING);
    ASSERT_NE(handle, nullptr);
    const uint64_t position = 0;
    uint32_t done = 0;
    EXPECT_EQ(XSWrite(xs.layer, handle, "changed", 7, &position, &done), ZET_E_FAIL);
    // Starts at 9 so that the 0 expected below can only come from the call.
    uint32_t writable = 9;
    uint32_t size = sizeof writable;
    EXPECT_EQ(XSGetInfo(xs.layer, handle, XS_INFO_WRITABLE, &writable, &size), ZET_OK);
    EXPECT_EQ(writable, 0u);
    char buffer[16] = {};
    EXPECT_EQ(XSRead(xs.layer, handle, buffer, sizeof buffer, &position, &done), ZET_W_SHORT_READ);
    EXPECT_EQ(std::string(buffer, done), "original");
    XSClose(xs.layer, handle);
    EXPECT_EQ(readText(dir.path + "/target"), "original");
}

// What the identity of an open file says, or nothing while the layer does not answer.
std::optional<XS_FILE_IDENTITY> identityOf(Layer& xs, XS_OPEN_HANDLE* handle)
{
    XS_FILE_IDENTITY identity {};
    uint32_t size = sizeof identity;
    // Any answer but ZET_OK counts as no identity, so callers can compare with nullopt or poll
    // until a value appears.
    if (XSGetInfo(xs.layer, handle, XS_INFO_IDENTITY, &identity, &size) != ZET_OK)
        return std::nullopt;
    EXPECT_EQ(size, sizeof identity);
    return identity;
}

uint64_t nanosecondsOf(const timespec& t)
{
    // The seconds are widened to 64 bits before the multiplication; the product would not fit in
    // 32 bits.
    return static_cast<uint64_t>(t.tv_sec) * 1000000000ull + static_cast<uint64_t>(t.tv_nsec);
}

// A file changed a moment ago has no identity yet: a second change within the clock's step
// could leave every field as it was. Once settled, the identity is the descriptor's.
TEST(Xs, IdentityOnlyOfAFileThatHasSettled)
{
    TempDir dir;
    const std::string path = dir.path + "/file";
    writeText(path, "content");
    Layer xs;
    XS_OPEN_HANDLE* handle = xs.open(path, XS_ACCESS_READ, XS_OPEN_EXISTING);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(identityOf(xs, handle), std::nullopt);
    XS_FILE_IDENTITY small {};
    // A buffer that is too small is answered with the needed size, even right after the file was
    // reported as having no identity.
    uint32_t size = 4;
    EXPECT_EQ(XSGetInfo(xs.layer, handle, XS_INFO_IDENTITY, &small, &size), ZET_W_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, sizeof(XS_FILE_IDENTITY));

    std::optional<XS_FILE_IDENTITY> identity;
    // Polls every 50 ms for up to five seconds, because the time a file needs to settle is not
    // fixed here. The steady clock keeps the limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(identity = identityOf(xs, handle)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(identity.has_value());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(identity->device, static_cast<uint64_t>(st.st_dev));
    EXPECT_EQ(identity->inode, static_cast<uint64_t>(st.st_ino));
    // "content" has seven bytes.
    EXPECT_EQ(identity->size, 7u);
    EXPECT_EQ(identity->modified, nanosecondsOf(st.st_mtim));
    EXPECT_EQ(identity->changed, nanosecondsOf(st.st_ctim));

    // A change of mode alone moves the status change: unsettled again.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(identityOf(xs, handle), std::nullopt);
    XSClose(xs.layer, handle);
}

// Runs a check in a child that must end within the limit; its exit status as asNobody's, 300
// when it had to be killed (an open that waited).
int withinSeconds(int limit, const std::function<int()>& check)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(check());
    int status = 0;
    // Each tick sleeps 10 ms, so a limit of 5 means 500 ticks. WNOHANG makes waitpid return 0
    // while the child is still running.
    for (int tick = 0; tick < limit * 100; ++tick) {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
        usleep(10000);
    }
    // After the kill a blocking wait collects the child, so no zombie remains. 300 lies outside
    // the exit status range of 0 to 255 and cannot be mistaken for a check's result.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return 300;
}

// Only regular files are opened: a FIFO nobody writes to (or reads from) would hold the
// caller forever, and a device has no content to analyse.
TEST(Xs, OnlyRegularFilesOpenAndNothingWaits)
{
    TempDir dir;
    const std::string fifo = dir.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(symlink(fifo.c_str(), (dir.path + "/to-fifo").c_str()), 0);
    ASSERT_EQ(mkdir((dir.path + "/folder").c_str(), 0755), 0);
    struct Row {
        std::string path;
        uint32_t access;
        uint32_t disposition;
    };
    // The rows combine the FIFO with several access and disposition values, then add a link to it,
    // two devices and a folder. The dispositions that may create or truncate must not replace the
    // FIFO either, which the stat after the loop confirms.
    const Row rows[] = {
        {fifo, XS_ACCESS_READ, XS_OPEN_EXISTING},
        {fifo, XS_ACCESS_READ | XS_ACCESS_WRITE, XS_OPEN_EXISTING},
        {fifo, XS_ACCESS_WRITE, XS_OPEN_EXISTING},
        {fifo, XS_ACCESS_WRITE, XS_CREATE_ALWAYS},
        {fifo, XS_ACCESS_READ | XS_ACCESS_WRITE, XS_OPEN_ALWAYS},
        {dir.path + "/to-fifo", XS_ACCESS_READ, XS_OPEN_EXISTING},
        {"/dev/null", XS_ACCESS_READ, XS_OPEN_EXISTING},
        {"/dev/zero", XS_ACCESS_READ | XS_ACCESS_WRITE, XS_OPEN_EXISTING},
        {dir.path + "/folder", XS_ACCESS_READ, XS_OPEN_EXISTING},
    };
    for (const Row& row : rows) {
        // A failed expectation in the child is recorded only in the child's memory, so the lambda
        // turns it into exit status 1 through HasFailure. The layer is created inside the child as
        // well.
        const int failed = withinSeconds(5, [&] {
            Layer xs;
            XS_OPEN_HANDLE* handle = xs.open(row.path, row.access, row.disposition, ZET_E_INVALID_PARAMETER);
            return handle == nullptr && !::testing::Test::HasFailure() ? 0 : 1;
        });
        EXPECT_EQ(failed, 0) << row.path << " access " << row.access << " disposition " << row.disposition;
    }
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";
    // A regular file still opens for reading, through a link too.
    writeText(dir.path + "/plain", "plain");
    ASSERT_EQ(symlink((dir.path + "/plain").c_str(), (dir.path + "/to-plain").c_str()), 0);
    Layer xs;
    for (const char* name : {"/plain", "/to-plain"}) {
        XS_OPEN_HANDLE* handle = xs.open(dir.path + name, XS_ACCESS_READ, XS_OPEN_EXISTING);
        ASSERT_NE(handle, nullptr) << name;
        char buffer[8] = {};
        const uint64_t position = 0;
        uint32_t done = 0;
        // Eight bytes are asked for and "plain" has five, so the right answer is a short read with
        // the full content.
        EXPECT_EQ(XSRead(xs.layer, handle, buffer, sizeof buffer, &position, &done), ZET_W_SHORT_READ);
        EXPECT_EQ(std::string(buffer, done), "plain");
        XSClose(xs.layer, handle);
    }
}

TEST(Xs, CreatedFilesAreOwnerOnly)
{
    TempDir dir;
    Layer xs;
    XS_OPEN_HANDLE* handle = xs.open(dir.path + "/new", XS_ACCESS_WRITE, XS_CREATE_NEW);
    ASSERT_NE(handle, nullptr);
    const uint64_t position = 0;
    uint32_t done = 0;
    EXPECT_EQ(XSWrite(xs.layer, handle, "abc", 3, &position, &done), ZET_OK);
    XSClose(xs.layer, handle);
    struct stat st;
    ASSERT_EQ(stat((dir.path + "/new").c_str(), &st), 0);
    // The mask keeps the set-id and sticky bits as well, so none of them may be set on a new file.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // XS_CREATE_NEW must refuse a path that already exists.
    EXPECT_EQ(xs.open(dir.path + "/new", XS_ACCESS_WRITE, XS_CREATE_NEW, ZET_E_INVALID_PARAMETER), nullptr);
    handle = xs.open(dir.path + "/new", XS_ACCESS_READ, XS_OPEN_EXISTING);
    // A handle opened for reading is enough to delete the file. The handle stays allocated after
    // that and still has to be closed.
    EXPECT_EQ(XSDelete(xs.layer, handle), ZET_OK);
    XSClose(xs.layer, handle);
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/new"));
}

TEST(Xs, ReadOnlyFilesForAnOrdinaryUser)
{
    TempDir dir;
    const std::string path = dir.path + "/ro";
    writeText(path, "data");
    chmod(path.c_str(), 0444);
    // Root bypasses permission bits, so mode 0444 would refuse nothing without the change of user.
    const int failures = asNobody([&path] {
        int failed = 0;
        Layer xs;
        XS_OPEN_HANDLE* handle = nullptr;
        std::string name = path;
        // Asking for write access to a read-only file still opens it. A failed open returns 50,
        // which the three checks below cannot add up to.
        if (XSOpenFile(xs.layer, name.data(), XS_ACCESS_READ | XS_ACCESS_WRITE, 0, XS_OPEN_EXISTING, 0, 0, &handle)
            != ZET_OK)
            return 50;
        const uint64_t position = 0;
        uint32_t done = 0;
        // Each comparison adds 1 when the result is not the expected one, so the sum is the number
        // of failed checks.
        failed += XSWrite(xs.layer, handle, "x", 1, &position, &done) != ZET_E_FAIL;
        uint32_t attributes = 0;
        uint32_t size = sizeof attributes;
        XSGetInfo(xs.layer, handle, XS_INFO_ATTRIBUTES, &attributes, &size);
        failed += attributes != (XS_ATTRIBUTE_FILE | XS_ATTRIBUTE_READONLY);
        // The child's user has write permission neither on the file nor on the 0755 folder around
        // it.
        failed += XSDelete(xs.layer, handle) != ZET_E_ACCESS_DENIED;
        XSClose(xs.layer, handle);
        return failed;
    });
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(readText(path), "data");
}

TEST(Xs, HelpersAndUnofferedCalls)
{
    // Of 0x8003 only the two low bits remain; bit 15 is dropped.
    EXPECT_EQ(MapDesiredAccess(0x8003), 0x3u);
    EXPECT_EQ(FileNameCmp(nullptr, "a"), -1);
    EXPECT_EQ(FileNameCmp("a", "a"), 0);
    // 2 is the Win32 code for a file that was not found.
    EXPECT_EQ(MapWin32Result(2), ZET_E_NOT_FOUND);
    EXPECT_EQ(XSDeleteFileOnReboot(nullptr), ZET_W_NOT_SUPPORTED);
    EXPECT_EQ(XSSetConfig(nullptr, 0, nullptr, 0), ZET_W_NOT_SUPPORTED);
    // With every argument null these calls still answer that they are not supported, while
    // XSFinalize treats a null layer as an invalid parameter.
    EXPECT_EQ(XSRead(nullptr, nullptr, nullptr, 0, nullptr, nullptr), ZET_W_NOT_SUPPORTED);
    EXPECT_EQ(XSFinalize(nullptr), ZET_E_INVALID_PARAMETER);
}

} // namespace
