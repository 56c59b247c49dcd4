// Signature updates end to end: hx_qivscan asks a real daemon on a provisioned installation
// to take signature files a caller placed in a folder, or to fetch them from an update source
// (static_https.py). Only files signed with the key the installation trusts are taken; the
// files are made as a publisher makes them, with the packager's sigset, sigcontainer and sign.
#include "HexBytes.h"
#include "KitDaemon.h"
#include "PeerProcess.h"
#include "SignatureSwitch.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace Tivor::QivapiTest {
namespace {

namespace fs = std::filesystem;

// Reads the date from a container's footer, the file's last 276 bytes, so the length of what comes
// before it does not matter. A file shorter than a footer gives 0, which equals no date a test
// expects.
std::uint32_t footerDate(const std::string& path)
{
    const std::string bytes = readText(path);
    if (bytes.size() < 276)
        return 0;
    // The date is a little-endian number 12 bytes into the footer: 20250102 is 0x0134FDF6, stored
    // as F6 FD 34 01. The top byte is cast before its shift because a byte of 0x80 or more, moved
    // up by 24 as an int, would reach the sign bit.
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - 276 + 12);
    return at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

TEST_F(SignatureSwitch, AFreshInstallationHasNoSignatureDate)
{
    // With no set taken yet the query itself fails, yet the date line is still printed, all zeros.
    // Callers have to go by the status or the result, not by the line being there.
    const Run run = qivscan({"--sigdate"});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.out, "result=0xC0000001\nsigdate=00/00/0000 00:00:00\n");
}

TEST_F(SignatureSwitch, ASignedContainerIsTakenAndANewerOneReplacesIt)
{
    // The second pattern is clean under the set the installation starts with, so a detection
    // further down can come from the update alone.
    EXPECT_EQ(scan(kSecondPattern), "clean\n");
    place("exeid_20250102_000000.sig", container(20250102));
    Run run = switchFolder();
    EXPECT_EQ(run.status, 0) << run.err;
    // The first result is the whole run's, the next line is the one file's. Across these tests
    // type=3 goes with a file taken whole, type=2 with one made by a patch and type=1 with one
    // that was already installed.
    EXPECT_EQ(run.out, "result=0x00000000\nfile=1 type=3 result=0x00000000\n");
    // The record holds the file's stem, a number, its date and its time. The file in force is read
    // as well, through optsSig, so a record written without the switch would not pass.
    EXPECT_EQ(readText(sigs + ".localCatalog.txt"), "exeid_20250102_000000 1 20250102 000000\n");
    EXPECT_EQ(footerDate(optsSig), 20250102u);
    EXPECT_EQ(scan(kSecondPattern), "detected class=100 type=101 id=2 action=1\n");
    // The caller's copy stays where the caller put it; the signature folder holds no verified leftovers.
    EXPECT_TRUE(fs::exists(callerFolder + "/exeid_20250102_000000.sig"));
    EXPECT_EQ(kit_test::namesIn(sigs), (std::set<std::string>{".localCatalog.txt", "exeid_20250102_000000.sig"}));
    run = qivscan({"--sigdate"});
    // The day comes first here: 20250102 in the footer is printed as 02/01/2025.
    EXPECT_EQ(run.out, "result=0x00000000\nsigdate=02/01/2025 00:00:00\n");

    place("exeid_20250104_000000.sig", container(20250104));
    run = switchFolder();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "result=0x00000000\nfile=1 type=3 result=0x00000000\n");
    // The older container is gone and the record below has one line, so an update replaces its
    // predecessor in both places instead of adding to it.
    EXPECT_EQ(kit_test::namesIn(sigs), (std::set<std::string>{".localCatalog.txt", "exeid_20250104_000000.sig"}));
    EXPECT_EQ(readText(sigs + ".localCatalog.txt"), "exeid_20250104_000000 1 20250104 000000\n");
    EXPECT_EQ(footerDate(optsSig), 20250104u);
}

// The engine's answer for detection identifiers names them from the set in force: the shipped
// set names the test file, a set an update brings with its own names is taken like any other
// and answers with them. Identifier 0 is the engine's own; one no set names stays unnamed, and
// with no extended-query service configured the query says it failed.
TEST_F(SignatureSwitch, TheSetInForceNamesItsDetections)
{
    std::vector<std::string> found;
    {
        // The block ends the first client's life before the update, and its instance is freed
        // explicitly. The names asked for afterwards come through a new connection and a new
        // instance.
        Client before = connect();
        const QivapiWire::Id16 clid = instance(before);
        // Identifier 1 is asked for twice: the answer has one name for each position, in the order
        // asked, with duplicates kept.
        ASSERT_EQ(names(before, clid, {1, 0, 1}, &found), 0u);
        EXPECT_EQ(found, (std::vector<std::string>{"Anti-virus test file (not a virus)", "Suspicious File",
                                                   "Anti-virus test file (not a virus)"}));
        EXPECT_EQ(resultOf(request(before, QivapiWire::QIVAPI_FREE_ANTI_MALWARE_SYSTEM, clid)), 0u);
    }

    // Each line starts with identifier, class and type, which come back in a scan's answer: "2 100
    // 101" is reported as class=100 type=101 id=2. The pattern follows in hex, then the name. The
    // third line stops after its pattern, which makes identifier 3 the unnamed one.
    const std::string named = "1 100 101 1 0 " + hexOf(testString) + " Test file, renamed by the update\n"
        + "2 100 101 1 0 " + hexOf(kSecondPattern) + " Second harmless pattern\n"
        + "3 100 112 2 0 " + hexOf(std::string("HALVEX-KIT-UNNAMED-PATTERN")) + "\n";
    place("exeid_20250102_000000.sig", container(20250102, "key", named));
    const Run run = switchFolder();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "result=0x00000000\nfile=1 type=3 result=0x00000000\n");
    EXPECT_EQ(scan(kSecondPattern), "detected class=100 type=101 id=2 action=1\n");

    Client c = connect();
    const QivapiWire::Id16 clid = instance(c);
    struct Row {
        std::vector<std::uint32_t> ids;
        std::uint32_t result;
        std::vector<std::string> names;
    };
    // The last row shows that a failed query still fills in what it can: 3 gets an empty string in
    // its place, and 1 after it keeps its name. Identifier 0 has the same name as before the
    // update, since it does not come from the set.
    const Row rows[] = {
        {{1}, 0, {"Test file, renamed by the update"}},
        {{2, 0, 2}, 0, {"Second harmless pattern", "Suspicious File", "Second harmless pattern"}},
        {{3, 1}, ZET_E_FAIL, {"", "Test file, renamed by the update"}},
    };
    // The rows share one instance, so the last one's failure has no later query to disturb. The
    // trace shows the row's first identifier, which differs from row to row.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ids.front());
        EXPECT_EQ(names(c, clid, row.ids, &found), row.result);
        EXPECT_EQ(found, row.names);
    }
    EXPECT_EQ(resultOf(request(c, QivapiWire::QIVAPI_FREE_ANTI_MALWARE_SYSTEM, clid)), 0u);
}

TEST_F(SignatureSwitch, EveryFileWithoutTheInstallationsSignatureIsRefused)
{
    const std::string before = readText(optsSig);
    std::string changed = container(20250102);
    // Flips the lowest bit of one byte after signing. The length and the footer's date stay as
    // they were, so neither gives the change away.
    changed[40] ^= 1;
    const struct {
        const char* what;
        std::string bytes;
        bool emptyKey;
    } rows[] = {
        {"unsigned", container(20250102, ""), false},
        {"signed with another key", container(20250102, "other"), false},
        {"a payload byte changed after signing", changed, false},
        {"no key provisioned", container(20250102), true},
    };
    for (const auto& row : rows) {
        // The trusted key is set again for each row, so that no row runs with the key the one
        // before it left behind.
        trust(row.emptyKey ? "" : readText(work + "/key.pub"));
        // Each row uses the same file name and date, with a name the plain set allows, so the
        // refusal cannot be put down to either.
        place("exeid_20250102_000000.sig", row.bytes);
        const Run run = switchFolder();
        EXPECT_EQ(run.status, 3) << row.what << ": " << run.err;
        EXPECT_EQ(run.out, "result=0x00000004\nfile=1 type=3 result=0x00000004\n") << row.what;
        EXPECT_FALSE(fs::exists(sigs + "exeid_20250102_000000.sig")) << row.what;
        // A refusal must leave four things alone: the signature folder, the file in force byte for
        // byte, the record, and what the engine detects. Checking the answer alone would miss a
        // file that was copied first and refused later.
        EXPECT_EQ(readText(optsSig), before) << row.what;
        EXPECT_EQ(readText(sigs + ".localCatalog.txt").find("exeid"), std::string::npos) << row.what;
        EXPECT_EQ(scan(kSecondPattern), "clean\n") << row.what;
    }
}

TEST_F(SignatureSwitch, ANameOutsideThePlainSetIsNotCopied)
{
    // The container is signed with the trusted key and the space in its name is what sets it apart
    // from one that is taken. The answer has no file line, unlike a bad signature's, so the run
    // fails before it reports on any file.
    place("exeid 20250102_000000.sig", container(20250102));
    const Run run = switchFolder();
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.out, "result=0xC0000001\n");
    EXPECT_EQ(kit_test::namesIn(sigs).count("exeid 20250102_000000.sig"), 0u);
    EXPECT_EQ(scan(kSecondPattern), "clean\n");
}

} // namespace
} // namespace Tivor::QivapiTest

namespace Tivor::QivapiTest {
namespace {

// The cloud run against a loopback update source serving <dir>/www.
class SignatureDownload : public SignatureSwitch {
protected:
    // The order matters: the peer must be running before its port is known, the port goes into
    // base, and base goes into both the configuration and the page that names the catalog.
    void prepareData() override
    {
        SignatureSwitch::prepareData();
        // A fatal assertion in the base class returns from that function only, so the failure has
        // to be asked for here before building on a half-made installation.
        if (HasFatalFailure())
            return;
        www = dir + "/www/updates/";
        fs::create_directories(www);
        logPath = dir + "/source.log";
        source = std::make_unique<engine_test::PeerProcess>(HX_SOURCE_DIR "/tests/tools/fakes/static_https.py",
                                                            std::vector<std::string>{"--log", logPath, "--root", dir + "/www"});
        base = "http://127.0.0.1:" + std::to_string(source->port()) + "/updates/";
        writeText(data + "/qivapi.ini", "[QIVAPI]\n\tmuid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n\tcatalog_url=" + base
                                            + "fenniupdate.phtml\n");
        // An update takes two steps to reach the catalog: the configured page answers with nothing
        // but an address, and the catalog is fetched from there. This is why a run that finds
        // nothing new still makes two requests.
        writeText(www + "fenniupdate.phtml", base + "catalog.zip");
        downloads = data + "/qivapi/update/";
    }

    std::string md5(const std::string& path)
    {
        // With -r openssl prints the digest before the file name, so the first 32 characters are
        // the 128-bit MD5 in hex.
        const engine_test::ChildResult r = engine_test::runChild({"/usr/bin/openssl", "dgst", "-md5", "-r", path});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out.substr(0, 32);
    }
    void zip(const std::string& archive, const std::string& member, const std::string& bytes)
    {
        const std::string folder = work + "/zip";
        fs::remove_all(folder);
        fs::create_directories(folder);
        writeText(folder + "/" + member, bytes);
        // The zip tool adds to an archive that already exists, so a republished one would keep its
        // old members. The staging folder is emptied above for the same reason, and -j leaves the
        // folder's path out of the member's name.
        fs::remove(archive);
        const engine_test::ChildResult r = engine_test::runChild({"/usr/bin/zip", "-j", "-q", archive, folder + "/" + member});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // The catalog of one signature file, with its patch elements, packed as the service packs it.
    void publishCatalog(const std::string& fileName, const std::string& date, const std::string& md5Text,
                        const std::string& patches = "")
    {
        // The catalog names the archive and the folder it lies in separately, and a patch entry
        // does the same. The MD5 is that of the unpacked signature file, not of the ZIP around it.
        // The solution number and version are those that appear in the source's query.
        const std::string xml = "<CATALOG><SOLUTIONS><SOLUTION><SOLUTIONID>3403</SOLUTIONID>"
                                "<SOLUTIONVERSION>1</SOLUTIONVERSION><BODY><FILES><TYPE>1</TYPE><LIST><FILE>"
                                "<FILEID>1</FILEID><SubType>1</SubType><FILENAME>" + fileName + "</FILENAME><URL>" + base
            + "</URL><DATE>" + date + "</DATE><HOUR>000000</HOUR><MD5>" + md5Text + "</MD5><PATCHES>" + patches
            + "</PATCHES></FILE></LIST></FILES></BODY></SOLUTION></SOLUTIONS></CATALOG>";
        zip(www + "catalog.zip", "catalog.xml", xml);
    }
    // A signed container of that date published whole as <stem>.zip; its bytes.
    std::string publishFile(const std::string& stem, std::uint32_t date, const std::string& key = "key")
    {
        // The container also stays in the work folder under its stem, where tests take it up again
        // to alter it, digest it or make a patch from it. Each call replaces the catalog, so the
        // set published last is the one on offer, while earlier archives remain on the source.
        const std::string bytes = container(date, key);
        writeText(work + "/" + stem + ".sig", bytes);
        zip(www + stem + ".zip", stem + ".sig", bytes);
        publishCatalog(stem + ".zip", std::to_string(date), md5(work + "/" + stem + ".sig"));
        return bytes;
    }
    // The request targets the source logged, in order.
    std::vector<std::string> requests()
    {
        std::vector<std::string> targets;
        std::istringstream log(readText(logPath));
        for (std::string line; std::getline(log, line);) {
            const std::size_t at = line.find("\"target\": \"");
            // The text searched for is 11 characters long, so the target starts at at + 11 and
            // runs to the next quote. With the match at 20 and the closing quote at 51, the target
            // starts at 31 and has 51 - 20 - 11 = 20 characters. Lines without a target are passed
            // over.
            if (at != std::string::npos)
                targets.push_back(line.substr(at + 11, line.find('"', at + 11) - at - 11));
        }
        return targets;
    }
    // The kit's ZIP plug-in reads the packed catalog and files; without one nothing can be fetched.
    bool kitOpensZip()
    {
        // Packs the test string and scans the archive: a detection shows that the kit read the
        // member inside.
        const std::string archive = dir + "/probe.zip";
        zip(archive, "probe.bin", testString);
        return qivscan({"--option", "4=1", archive}).out.find("detected") != std::string::npos;
    }

    std::unique_ptr<engine_test::PeerProcess> source;
    // Paths kept here end in a slash, because the tests append file names directly. The folder www
    // and the address base are two views of one place: what is written to the first is fetched
    // under the second.
    std::string www;
    std::string logPath;
    std::string base;
    std::string downloads;
};

// The question of an installation with no set: its date and hour are all zeros. Tests compare the
// whole target, so the order of the parameters counts too.
const std::string kCatalogQuery = "/updates/fenniupdate.phtml?idSolucion=3403&Version=1&fecha=00000000&hora=000000";

TEST_F(SignatureDownload, AWholeFileIsFetchedOnceAndAgainWhenForced)
{
    if (!kitOpensZip())
        GTEST_SKIP() << "the kit opens no ZIP archives";
    publishFile("exeid_20250103_000000", 20250103);
    Run run = qivscan({"--update", downloads});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "result=0x00000000\nfile=1 type=3 result=0x00000000\n");
    EXPECT_EQ(requests(), (std::vector<std::string>{kCatalogQuery, "/updates/catalog.zip",
                                                     "/updates/exeid_20250103_000000.zip"}));
    // The catalog is what stays in the download folder; the fetched archive and the signature file
    // unpacked from it are gone once the set is installed.
    EXPECT_EQ(kit_test::namesIn(downloads), std::set<std::string>{"catalog.zip"});
    EXPECT_EQ(readText(sigs + ".localCatalog.txt"), "exeid_20250103_000000 1 20250103 000000\n");
    EXPECT_EQ(footerDate(optsSig), 20250103u);
    EXPECT_EQ(scan(kSecondPattern), "detected class=100 type=101 id=2 action=1\n");

    run = qivscan({"--update", downloads});
    EXPECT_EQ(run.status, 0) << run.err;
    // The run succeeds although the file's own result is 0xFFFFFFFF: with type=1 that means the
    // set on offer is the one installed. The source saw the query and the catalog but no file, so
    // the count goes from 3 to 5.
    EXPECT_EQ(run.out, "result=0x00000000\nfile=1 type=1 result=0xFFFFFFFF\n");
    EXPECT_EQ(requests().size(), 5u);

    run = qivscan({"--update", downloads, "--force"});
    EXPECT_EQ(run.out, "result=0x00000000\nfile=1 type=3 result=0x00000000\n");
    // Forcing fetches the file again although it is installed, three more requests after the five.
    // The count is asserted first so that back() is not called on an empty list.
    ASSERT_EQ(requests().size(), 8u);
    EXPECT_EQ(requests().back(), "/updates/exeid_20250103_000000.zip");
}

std::uint32_t modeOf(const std::string& path)
{
    struct stat st {};
    // The mask keeps the permission bits and the set-id and sticky bits, and drops the file type.
    // A file that cannot be read gives 0, which fails a comparison with 0600 instead of passing
    // unnoticed.
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

const std::string kInstalledQuery = "/updates/fenniupdate.phtml?idSolucion=3403&Version=1&fecha=20250103&hora=000000";

// A refused update costs nothing of the set in force, and the next question carries its date,
// so the same set published again is recognised as the one installed and fetched no more.
TEST_F(SignatureDownload, ARefusedSetLeavesTheRecordOfTheSetInForceAndTheSourceIsAskedWithItsDate)
{
    if (!kitOpensZip())
        GTEST_SKIP() << "the kit opens no ZIP archives";
    publishFile("exeid_20250103_000000", 20250103);
    Run run = qivscan({"--update", downloads});
    ASSERT_EQ(run.out, "result=0x00000000\nfile=1 type=3 result=0x00000000\n") << run.err;
    const std::string record = readText(sigs + ".localCatalog.txt");
    EXPECT_EQ(record, "exeid_20250103_000000 1 20250103 000000\n");
    EXPECT_EQ(modeOf(optsSig), 0600u);
    EXPECT_EQ(modeOf(sigs + "exeid_20250103_000000.sig"), 0600u);

    // The catalog's MD5 is made from these very bytes, so the download matches it and the
    // signature by the other key is what gets the set refused.
    publishFile("exeid_20250104_000000", 20250104, "other");
    run = qivscan({"--update", downloads});
    EXPECT_EQ(run.out, "result=0x00000004\nfile=1 type=3 result=0x00000004\n") << run.err;
    EXPECT_EQ(readText(sigs + ".localCatalog.txt"), record);
    // The first run made requests 0 to 2, so number 3 is the opening question of the refused run.
    // It already carries the installed set's date.
    EXPECT_EQ(requests().at(3), kInstalledQuery);
    EXPECT_EQ(qivscan({"--sigdate"}).out, "result=0x00000000\nsigdate=03/01/2025 00:00:00\n");

    publishFile("exeid_20250103_000000", 20250103);
    const std::size_t before = requests().size();
    run = qivscan({"--update", downloads});
    EXPECT_EQ(run.out, "result=0x00000000\nfile=1 type=1 result=0xFFFFFFFF\n") << run.err;
    const std::vector<std::string> asked = requests();
    // Takes just the requests of the last run, by skipping those counted before it. A third entry
    // would mean the installed set was downloaded again.
    EXPECT_EQ(std::vector<std::string>(asked.begin() + static_cast<long>(before), asked.end()),
              (std::vector<std::string>{kInstalledQuery, "/updates/catalog.zip"}));
    EXPECT_EQ(readText(sigs + ".localCatalog.txt"), record);
    EXPECT_EQ(footerDate(optsSig), 20250103u);
}

// Every way an update can fail after a set is in force: the record, the files in force, their
// modes and what the engine scans with stay as they were.
TEST_F(SignatureDownload, AFailedUpdateLeavesTheSetInForceAsItWas)
{
    if (!kitOpensZip())
        GTEST_SKIP() << "the kit opens no ZIP archives";
    publishFile("exeid_20250103_000000", 20250103);
    ASSERT_EQ(qivscan({"--update", downloads}).status, 0);
    // The state after one good update is what each row is compared with. The rows run one after
    // another on the same installation, so damage done by one would also show in those that
    // follow.
    const std::string record = readText(sigs + ".localCatalog.txt");
    const std::string opts = readText(optsSig);
    const std::set<std::string> inForce = kit_test::namesIn(sigs);
    const std::string full = dir + "/full";

    // The order of the rows matters: the small file system mounted by the third stays over the
    // download folder until after the loop, and the source stopped by the fourth is not started
    // again.
    const struct {
        const char* what;
        std::function<void()> prepare;
        const char* answer;
    } rows[] = {
        {"tampered", [&] {
             publishFile("exeid_20250104_000000", 20250104);
             std::string bytes = readText(work + "/exeid_20250104_000000.sig");
             bytes[40] ^= 1;
             writeText(work + "/exeid_20250104_000000.sig", bytes);
             zip(www + "exeid_20250104_000000.zip", "exeid_20250104_000000.sig", bytes);
             // The catalog is published again with the altered file's MD5. With the old one the
             // download could be turned down for its digest, and the signature would not be put to
             // the test.
             publishCatalog("exeid_20250104_000000.zip", "20250104", md5(work + "/exeid_20250104_000000.sig"));
         }, "result=0x00000004\nfile=1 type=3 result=0x00000004\n"},
        {"truncated download", [&] {
             publishFile("exeid_20250104_000000", 20250104);
             const std::string packed = readText(www + "exeid_20250104_000000.zip");
             // Half an archive lacks the directory a ZIP keeps at its end. The catalog still
             // describes the whole set, and the answer has no file line because the run does not
             // get as far as taking a file.
             writeText(www + "exeid_20250104_000000.zip", packed.substr(0, packed.size() / 2));
         }, "result=0xC0000001\n"},
        // One page: the catalog fits, the set does not.
        {"no space for the download", [&] {
             publishFile("exeid_20250104_000000", 20250104);
             const engine_test::ChildResult mounted = engine_test::runChild(
                 {"/usr/bin/mount", "-t", "tmpfs", "-o", "size=4k,mode=0700", "hx_full", downloads});
             ASSERT_EQ(mounted.status, 0) << mounted.err;
         }, "result=0xC0000025\n"},
        {"no source reachable", [&] { source->stop(); }, "result=0xD0000003\n"},
    };
    for (const auto& row : rows) {
        row.prepare();
        // A fatal assertion inside the lambda leaves the lambda only. Without this check the row
        // would run unprepared after, for instance, a failed mount.
        if (HasFatalFailure())
            return;
        const Run run = qivscan({"--update", downloads});
        EXPECT_EQ(run.status, 3) << row.what << ": " << run.err;
        EXPECT_EQ(run.out, row.answer) << row.what;
        EXPECT_EQ(readText(sigs + ".localCatalog.txt"), record) << row.what;
        EXPECT_EQ(kit_test::namesIn(sigs), inForce) << row.what;
        EXPECT_EQ(readText(optsSig), opts) << row.what;
        EXPECT_EQ(modeOf(optsSig), 0600u) << row.what;
        EXPECT_EQ(scan(kSecondPattern), "detected class=100 type=101 id=2 action=1\n") << row.what;
    }
    engine_test::runChild({"/usr/bin/umount", downloads});
    // Only the first question, before anything was installed, went without a date.
    const std::vector<std::string> asked = requests();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), kCatalogQuery), 1);
    // The first three rows reach the source with the installed date; the fourth finds it stopped,
    // so its question is never logged.
    EXPECT_EQ(std::count(asked.begin(), asked.end(), kInstalledQuery), 3);
}

TEST_F(SignatureDownload, APatchBringsTheFileInForceUpToDate)
{
    if (!kitOpensZip())
        GTEST_SKIP() << "the kit opens no ZIP archives";
    publishFile("exeid_20250103_000000", 20250103);
    ASSERT_EQ(qivscan({"--update", downloads}).status, 0);
    // This container is not published whole: the archive the catalog names does not exist on the
    // source. The update can therefore succeed by way of the patch alone.
    writeText(work + "/exeid_20250105_000000.sig", container(20250105));
    const engine_test::ChildResult diffed = engine_test::runChild({"/usr/bin/bsdiff", work + "/exeid_20250103_000000.sig",
        work + "/exeid_20250105_000000.sig", www + "exeid_20250103_000000.dif"});
    ASSERT_EQ(diffed.status, 0) << diffed.err;
    // Two digests are involved: the file's MD5 is that of the container the patch must produce,
    // and PatchMD5 is that of the patch as downloaded. The patch bears the stem of the file it
    // starts from, 20250103, not of its result.
    publishCatalog("exeid_20250105_000000.zip", "20250105", md5(work + "/exeid_20250105_000000.sig"),
                   "<PATCH><PatchName>exeid_20250103_000000.dif</PatchName><PatchMD5>"
                       + md5(www + "exeid_20250103_000000.dif") + "</PatchMD5><PatchURL>" + base + "</PatchURL></PATCH>");
    const Run run = qivscan({"--update", downloads});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "result=0x00000000\nfile=1 type=2 result=0x00000000\n");
    EXPECT_EQ(requests().back(), "/updates/exeid_20250103_000000.dif");
    EXPECT_EQ(readText(sigs + ".localCatalog.txt"), "exeid_20250105_000000 1 20250105 000000\n");
    EXPECT_EQ(kit_test::namesIn(sigs), (std::set<std::string>{".localCatalog.txt", "exeid_20250105_000000.sig"}));
    EXPECT_EQ(footerDate(optsSig), 20250105u);
}

TEST_F(SignatureDownload, ANameThatLeavesTheFolderIsNeverWritten)
{
    if (!kitOpensZip())
        GTEST_SKIP() << "the kit opens no ZIP archives";
    publishFile("exeid_20250103_000000", 20250103);
    publishCatalog("../x.zip", "20250103", md5(work + "/exeid_20250103_000000.sig"));
    // A real archive is put where the name leads, one folder above updates, so that a fetch would
    // find something. The refusal then comes from the name and not from a missing file.
    writeText(dir + "/www/x.zip", readText(www + "exeid_20250103_000000.zip"));
    const Run run = qivscan({"--update", downloads});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.out, "result=0xC0000001\n");
    EXPECT_FALSE(fs::exists(data + "/qivapi/x.zip"));
    EXPECT_FALSE(fs::exists(data + "/qivapi/x.sig"));
    EXPECT_EQ(kit_test::namesIn(downloads), std::set<std::string>{"catalog.zip"});
    // The two requests are the query and the catalog: the file is not even asked for.
    EXPECT_EQ(requests().size(), 2u);
}

TEST_F(SignatureDownload, ASecureCatalogAddressNeedsATrustedPeer)
{
    engine_test::PeerProcess secure(HX_SOURCE_DIR "/tests/tools/fakes/static_https.py",
                                    {"--log", dir + "/secure.log", "--root", dir + "/www", "--tls", dir + "/tls"});
    // The page itself comes over plain HTTP and points to a peer whose authority the installation
    // has not been given.
    writeText(www + "fenniupdate.phtml", "https://127.0.0.1:" + std::to_string(secure.port()) + "/updates/catalog.zip");
    const Run run = qivscan({"--update", downloads});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(run.out, "result=0xD0000003\n");
    // An empty log shows that the connection ended before any HTTP request was sent. The result is
    // the same as for a source that cannot be reached.
    EXPECT_EQ(readText(dir + "/secure.log"), "");
}

// The installation's own authorities are trusted as the product's other HTTPS clients trust
// them, and only from a folder that no other user can write to.
TEST_F(SignatureDownload, APeerUnderTheInstallationsAuthorityIsTrustedFromARootOnlyFolder)
{
    if (!kitOpensZip())
        GTEST_SKIP() << "the kit opens no ZIP archives";
    engine_test::PeerProcess secure(HX_SOURCE_DIR "/tests/tools/fakes/static_https.py",
                                    {"--log", dir + "/secure.log", "--root", dir + "/www", "--tls", dir + "/tls"});
    // base has to change before anything is published, because the catalog carries it as the
    // files' address. The configuration is written again for the same reason, with the same muid.
    base = "https://127.0.0.1:" + std::to_string(secure.port()) + "/updates/";
    writeText(data + "/qivapi.ini", "[QIVAPI]\n\tmuid=0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0\n\tcatalog_url=" + base
                                        + "fenniupdate.phtml\n");
    writeText(www + "fenniupdate.phtml", base + "catalog.zip");
    publishFile("exeid_20250103_000000", 20250103);
    const std::string ca = data + "/etc/ca";
    fs::create_directories(ca);
    writeText(ca + "/peer.pem", readText(dir + "/tls/ca.pem"));

    // Set by chmod because the mode a new folder gets depends on the umask. The authority's file
    // is already in place, so the folder's mode is the one thing that differs between the two
    // runs.
    ASSERT_EQ(::chmod(ca.c_str(), 0777), 0);
    Run run = qivscan({"--update", downloads});
    EXPECT_EQ(run.out, "result=0xD0000003\n") << run.err;
    EXPECT_EQ(readText(dir + "/secure.log"), "");

    ASSERT_EQ(::chmod(ca.c_str(), 0755), 0);
    run = qivscan({"--update", downloads});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "result=0x00000000\nfile=1 type=3 result=0x00000000\n");
    EXPECT_EQ(footerDate(optsSig), 20250103u);
    EXPECT_EQ(scan(kSecondPattern), "detected class=100 type=101 id=2 action=1\n");
    // The authorities the run's transfers shared do not outlive it.
    EXPECT_EQ(kit_test::namesIn(downloads), std::set<std::string>{"catalog.zip"});
}

} // namespace
} // namespace Tivor::QivapiTest
