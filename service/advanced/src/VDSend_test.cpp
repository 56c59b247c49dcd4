// Files sent to the engine by a reporting pass: real files, the stand-in daemon reading what
// it is handed, and the sent-file list.

#include "VdFixture.h"

#include "Tivor/Configuration/ConfigurationKeys.h"
#include "Tivor/Util/HashLib.h"
#include "Tivor/Util/Platform.h"

#include "hx/test/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace hx::test::advanced;
using Tivor::Sample;
namespace Keys = Tivor::Configuration;

namespace {

// Fixture for passes that may hand a file over. A test makes a real file, caches its digest,
// optionally disturbs one of the two, and reads from the journal what reached the engine.
class VDSend : public VdEngineTest {
protected:
    void SetUp() override
    {
        VdEngineTest::SetUp();
        // Tests that need sending off, such as SwitchedOff, reset this flag themselves.
        setFlag(Keys::module_vd_sendfile_enable, true);
    }

    // A file of that size, cached with its digest as it stands now.
    std::string makeFile(const std::string& name, off_t size, char fill = 'x')
    {
        const std::string path = dir / name;
        {
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            EXPECT_GE(fd, 0);
            const std::string block(4096, fill);
            off_t written = 0;
            while (written < size) {
                // The last block may be short: 10240 bytes go out as 4096, 4096 and 2048. Equal
                // size and fill mean equal digests, so two such files count as the same content
                // for the sent-file list.
                const size_t part = static_cast<size_t>(std::min<off_t>(size - written, 4096));
                EXPECT_EQ(::write(fd, block.data(), part), static_cast<ssize_t>(part));
                written += static_cast<off_t>(part);
            }
            ::close(fd);
        }
        int64_t modified = 0;
        const std::string md5 = Tivor::Util::calculateFileHash_MD5(path, modified);
        EXPECT_FALSE(md5.empty());
        // The modification time comes from the same call as the digest. A pass refuses a file
        // whose time is later than the cached one, so the file passes that check until a test
        // touches it.
        cacheFile(path, md5, static_cast<uint64_t>(modified));
        return path;
    }

    // A sample that meets the conditions for sending: the file id 3 lies within 2 to 4 and no
    // malware type is set. It carries no digest either, so the pass has to take that from the
    // cache.
    static Sample clean(const std::string& path)
    {
        Sample sample;
        sample.profile = 2;
        sample.pid = 4321;
        sample.set(Sample::TYPE, "file");
        sample.set(Sample::FILENAME, path);
        sample.set(Sample::KEY_PROCESS_NAME, ProcessPath);
        sample.set(Sample::FILE_ID, 3);
        return sample;
    }

    static std::string md5Of(const std::string& path)
    {
        int64_t modified = 0;
        return Tivor::Util::calculateFileHash_MD5(path, modified);
    }

    // std::filesystem::is_empty throws for a missing folder, so the spool folder has to exist by
    // the time this is asked.
    bool spoolEmpty() const { return std::filesystem::is_empty(spoolFolder()); }

    // Record 1's send status (its field 4) and whether a file or record 4 reached the engine.
    struct Outcome {
        // A pass reports 0 when it has nothing to say about sending, so -1 stays recognisable as a
        // status that was never filled in.
        int sendStatus = -1;
        std::string field4;
        bool fileSent = false;
        bool record4 = false;
    };
    // Runs one pass with FlagSampleToLog alone, so that the journal holds the file and record 4,
    // if there are any, besides record 1.
    Outcome send(const Sample& sample)
    {
        Outcome outcome;
        for (const auto& line : run(sample, VdTaskProcessor::FlagSampleToLog, nullptr, &outcome.sendStatus)) {
            if (line.rfind("FILE\t", 0) == 0)
                outcome.fileSent = true;
            const std::string record = recordOf(line);
            // The semicolon belongs to the prefix: without it a record 40 would pass for a record
            // 4.
            if (record.rfind("4;", 0) == 0)
                outcome.record4 = true;
            if (record.rfind("1;", 0) == 0)
                outcome.field4 = fieldsOf(record)[3];
        }
        return outcome;
    }

    hx::test::TempDir dir;
};

// Follows a file through the whole path: copy in the spool folder, hand-over, record 4, record 1,
// entry in the sent-file list and removal of the copy. The second pass finds the digest in that
// list and sends neither the file nor record 4.
TEST_F(VDSend, CleanFileIsSentOnce)
{
    const std::string path = makeFile("clean.bin", 10240);
    const std::string md5 = md5Of(path);
    // The journal may already hold lines, so the ones of this pass are addressed from here.
    const size_t before = daemon->journal().size();
    const Outcome first = send(clean(path));
    EXPECT_EQ(first.sendStatus, 11);
    EXPECT_EQ(first.field4, "11");
    const auto lines = daemon->journal();
    // At least three new lines: the file, record 4 and record 1, in that order.
    ASSERT_GE(lines.size(), before + 3);
    const std::string file = lines[before];
    ASSERT_EQ(file.rfind("FILE\t" + spoolFolder() + "sample-", 0), 0u) << file;
    // The search starts behind "FILE" and its tab, so it finds the tab after the path, whose
    // random part cannot be compared.
    EXPECT_EQ(file.substr(file.find('\t', 5)), "\t10240\t" + md5);
    EXPECT_EQ(withoutDate(recordOf(lines[before + 1]), 1), "4;<date>;30;" + md5 + ";;0");
    // Record 4 is logged at level 1, hence code 1639 where the other records have 1638.
    EXPECT_EQ(lines[before + 1].rfind("LOG\t1639\t3\t", 0), 0u);
    EXPECT_TRUE(storage.containsHash(md5));
    EXPECT_TRUE(spoolEmpty());

    hx::test::LogCapture log("vd_tech");
    const Outcome again = send(clean(path));
    EXPECT_TRUE(log.contains("INFO File " + md5 + " was sent to XEV already. Skip sending again."));
    EXPECT_FALSE(again.fileSent);
    EXPECT_FALSE(again.record4);
    // Skipping a file that was sent before leaves the status at 0 and does not repeat the 11.
    EXPECT_EQ(again.sendStatus, 0);
}

// The size is divided by 1024 without remainder before it is compared. 52429823 gives 51200, which
// is still allowed, and one byte more gives 51201, which is refused with status 5.
TEST_F(VDSend, SizeLimit)
{
    struct Row {
        off_t size;
        int status;
    };
    for (const Row& row : std::vector<Row>{{52429823, 11}, {52429824, 5}}) {
        // The two sizes also give two digests, so the second file cannot be skipped as already
        // sent.
        const std::string path = makeFile("big" + std::to_string(row.size), row.size);
        const Outcome outcome = send(clean(path));
        EXPECT_EQ(outcome.sendStatus, row.status) << row.size;
        EXPECT_EQ(outcome.field4, std::to_string(row.status)) << row.size;
        EXPECT_EQ(outcome.fileSent, row.status == 11) << row.size;
        ::unlink(path.c_str());
    }
    EXPECT_TRUE(spoolEmpty());
}

// Each row fails one check made before the copy, so there is no attempt and hence no record 4.
// File id 1 differs from the others in that it ends without a status of its own.
TEST_F(VDSend, NotSent)
{
    struct Row {
        const char* name;
        // Called after makeFile has cached the file, so that a change to the file comes later than
        // its digest.
        std::function<void(Sample&, const std::string& path)> change;
        int status;
    };
    const std::vector<Row> rows = {
        {"touched after caching",
         [](Sample&, const std::string& path) {
             // Leaves the access time alone and moves the modification time 100 seconds ahead,
             // past the cached one.
             struct timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 100, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
         },
         2},
        {"local detection excluded",
         [](Sample& sample, const std::string&) {
             sample.set(Sample::MALWARE_TYPE, 30);
             sample.set(Sample::MALWARE_SUBTYPE, 31);
             sample.set(Sample::MALWARE_TECHNOLOGY_ID, 9);
         },
         13},
        {"gone", [](Sample&, const std::string& path) { ::unlink(path.c_str()); }, 2},
        {"file id 1", [](Sample& sample, const std::string&) { sample.set(Sample::FILE_ID, 1); }, 0},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string path = makeFile("unsent" + std::to_string(n++), 10240);
        Sample sample = clean(path);
        row.change(sample, path);
        const Outcome outcome = send(sample);
        EXPECT_EQ(outcome.sendStatus, row.status) << row.name;
        EXPECT_FALSE(outcome.fileSent) << row.name;
        EXPECT_FALSE(outcome.record4) << row.name;
    }
}

// A local user names the files this module logs: a name must not start a log line of its own,
// spell an escape or carry a terminal control, whether the file goes out or is gone by then.
TEST_F(VDSend, FileNamesAreLoggedEscaped)
{
    // Holds a real line break, a backslash followed by n, an escape character and the control
    // U+009B in UTF-8. The literal is split after \x9b because the 2 behind it would otherwise be
    // read as part of the hexadecimal escape.
    const std::string forged = "x\nERROR [vd_tech] forged \\n \x1b[2J \xc2\x9b" "2J";
    // The backslash itself is doubled, which keeps a name that spells "\n" apart from one that
    // contains a line break.
    const std::string escaped = "x\\nERROR [vd_tech] forged \\\\n \\x1b[2J \\u009b2J";
    struct Row {
        const char* name;
        bool removed;
        std::string expected;
    };
    // The second file has the same content as the first, already sent, but the missing file is
    // noticed before the sent-file list is asked.
    const std::vector<Row> rows = {
        {"sent", false, "INFO Sending file to verdane: " + dir / ("sent " + escaped)},
        {"gone", true, "WARN Skip sendFile, stat failed for file(" + dir / ("gone " + escaped) + "), errno(2)"},
    };
    for (const Row& row : rows) {
        const std::string path = makeFile(std::string(row.name) + " " + forged, 10240);
        if (row.removed)
            ::unlink(path.c_str());
        hx::test::LogCapture log("vd_tech");
        send(clean(path));
        EXPECT_TRUE(log.contains(row.expected)) << row.name;
        // Looks at each captured line, not just the expected one, since the name appears in
        // several messages of a pass.
        for (const std::string& line : log.lines()) {
            EXPECT_EQ(line.find_first_of("\n\x1b"), std::string::npos) << row.name << ": " << line;
            EXPECT_EQ(line.find("\xc2\x9b"), std::string::npos) << row.name << ": " << line;
        }
    }
}

// With the switch off the pass returns before any other check, so the status remains 0.
TEST_F(VDSend, SwitchedOff)
{
    setFlag(Keys::module_vd_sendfile_enable, false);
    const Outcome outcome = send(clean(makeFile("off.bin", 10240)));
    EXPECT_EQ(outcome.sendStatus, 0);
    EXPECT_FALSE(outcome.fileSent);
    EXPECT_FALSE(outcome.record4);
}

// The file's owner puts a link to another file in its place once the checks have passed: the
// engine gets nothing, and the link's target is never opened for reading.
TEST_F(VDSend, LinkSwappedIn)
{
    const std::string path = makeFile("swapped.bin", 10240);
    const std::string secret = dir / "secret";
    // Matches what makeFile writes for this size, so the digests agree as well.
    hx::test::writeFile(secret, std::string(10240, 'x'));
    // Same size and age, so every check before the copy passes for the link's target.
    struct stat original {};
    ASSERT_EQ(::stat(path.c_str(), &original), 0);
    const struct timespec times[2] = {original.st_atim, original.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, secret.c_str(), times, 0), 0);
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::symlink(secret.c_str(), path.c_str()), 0);
    // The secret's content equals the checked file's, so only the refusal to follow the link
    // keeps it from the engine.
    const Outcome outcome = send(clean(path));
    EXPECT_EQ(outcome.sendStatus, 2);
    EXPECT_FALSE(outcome.fileSent);
    // Record 4 follows every attempt, successful or not; here the attempt fails when the copy is
    // opened.
    EXPECT_TRUE(outcome.record4) << "the failed attempt is reported";
    EXPECT_TRUE(spoolEmpty());
}

// Size and modification time are put back after the rewrite, so the checks by stat pass. Only the
// digest taken while copying shows that "b" has replaced "a"; the copy is then deleted unsent.
TEST_F(VDSend, ContentChangedSinceDigest)
{
    const std::string path = makeFile("rewritten.bin", 10240, 'a');
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    hx::test::writeFile(path, std::string(10240, 'b'), 0644);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const Outcome outcome = send(clean(path));
    EXPECT_EQ(outcome.sendStatus, 2);
    EXPECT_FALSE(outcome.fileSent);
    EXPECT_TRUE(spoolEmpty());
}

// Opening a FIFO for reading waits for a writer, so this pass would hang if hashing got that far.
// Without a digest there is no record and the pass fails.
TEST_F(VDSend, FifoIsNotHashed)
{
    setFlag(Keys::engine_cache_compute_md5_enable, true);
    setNumber(Keys::engine_cache_compute_md5_maxsize, 1 << 20);
    const std::string fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    hx::test::LogCapture log("vd_tech");
    bool result = true;
    EXPECT_TRUE(run(clean(fifo), VdTaskProcessor::FlagSampleToLog, &result).empty());
    EXPECT_FALSE(result);
    EXPECT_TRUE(log.contains("TRACE Skip calculating MD5, not a regular file(" + fifo + ")"));
}

// A cache entry that is valid but has no digest gets one computed, which is used in record 1 and
// written back to the cache.
TEST_F(VDSend, DigestComputedAndCachedBack)
{
    setFlag(Keys::module_vd_sendfile_enable, false);
    setFlag(Keys::engine_cache_compute_md5_enable, true);
    setNumber(Keys::engine_cache_compute_md5_maxsize, 1 << 20);
    const std::string path = dir / "uncached.bin";
    hx::test::writeFile(path, "content", 0644);
    Tivor::Verdane::VerdictCacheEntry entry;
    entry.creationTime = CacheCreated;
    entry.updateTime = CacheUpdated;
    cache.put(path, entry);
    const auto lines = run(clean(path), VdTaskProcessor::FlagSampleToLog);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(fieldsOf(recordOf(lines[0]))[9], md5Of(path));
    // Exactly one insertion: the process's entry already has its digest and is not written again.
    EXPECT_EQ(cache.inserted, (std::vector<std::string>{path + " " + md5Of(path)}));
}

} // namespace
