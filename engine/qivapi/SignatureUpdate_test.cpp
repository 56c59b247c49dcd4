// The cloud update run in process: real transfers from the static update source, the real
// signature check and patch program, and the scripted analysis system, whose packed members
// the served files script ("@zetas member content=HEX") and whose digests are a fixed fill.
#include "LoadedQivapi.h"

#include "HexBytes.h"
#include "PeerProcess.h"
#include "RunChild.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace Tivor::QivapiTest {
namespace {

namespace fs = std::filesystem;
using engine_test::runChild;

// What the scripted virtual files give as every MD5.
const std::string kScriptedMd5 = "d5d5d5d5d5d5d5d5d5d5d5d5d5d5d5d5";
const std::string kQuery = "/updates/fenniupdate.phtml?idSolucion=3403&Version=1&fecha=00000000&hora=000000";

std::string jsonText(const std::string& text)
{
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return out;
}

unsigned modeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

struct RunResult {
    ZETRESULT result = 0;
    // "<id>/<type>/<result in hex>" per record, in list order.
    std::vector<std::string> records;
};

class SignatureUpdateRun : public LoadedQivapiTest {
protected:
    void SetUp() override
    {
        LoadedQivapiTest::SetUp();
        clearProxyEnvironment();
        www = dir + "/www/updates/";
        fs::create_directories(www);
        fs::create_directories(dir + "/sigs");
        downloads = dir + "/update";
        fs::create_directories(downloads);
        logPath = dir + "/source.log";
        source = std::make_unique<engine_test::PeerProcess>(HX_SOURCE_DIR "/tests/tools/fakes/static_https.py",
                                                            std::vector<std::string>{"--log", logPath, "--root", dir + "/www"});
        base = "http://127.0.0.1:" + std::to_string(source->port()) + "/updates/";
        writeFile(iniPath, std::string("[QIVAPI]\n\tmuid=") + kTestMachineId + "\n\tcatalog_url=" + base
                               + "fenniupdate.phtml\n");
        writeFile(www + "fenniupdate.phtml", base + "catalog.zip");
        ASSERT_EQ(runChild({"/usr/bin/openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out",
                            dir + "/key.pem"}).status, 0);
        ASSERT_EQ(runChild({"/usr/bin/openssl", "ec", "-in", dir + "/key.pem", "-pubout", "-out", dir + "/key.pub"})
                      .status, 0);
        fs::create_directories(dataDir + "/etc");
        writeFile(dataDir + "/etc/hx_secrets.json",
                  "{\"engine.update.sign.public.key\": \"" + jsonText(slurp(dir + "/key.pub")) + "\"}");
        ::setenv("HX_ZETAS_UPDATE_ANSWER", "0", 1);
        clid = loadCloudInstance();
        ASSERT_NE(clid, nullptr);
    }
    void TearDown() override
    {
        freeInstance(clid);
        ::unsetenv("HX_ZETAS_UPDATE_ANSWER");
        source.reset();
        LoadedQivapiTest::TearDown();
    }

    // The bytes with the publisher's trailer.
    std::string signedBytes(const std::string& payload)
    {
        writeFile(dir + "/payload", payload);
        const auto r = runChild({HX_BINARY_DIR "/tools/hx_enginepack", "sign", "--key", dir + "/key.pem",
                                 dir + "/payload", dir + "/signed"});
        EXPECT_EQ(r.status, 0) << r.err;
        return slurp(dir + "/signed");
    }
    // A served archive whose first member the scripted walk gives.
    void publishPacked(const std::string& name, const std::string& member)
    {
        writeFile(www + name, "@zetas member state=0 content=" + engine_test::hexOf(member) + "\n");
    }
    void publishCatalog(const std::string& files)
    {
        publishPacked("catalog.zip", "<CATALOG><SOLUTIONS><SOLUTION><SOLUTIONID>3403</SOLUTIONID>"
                                     "<SOLUTIONVERSION>1</SOLUTIONVERSION><BODY><FILES><TYPE>1</TYPE><LIST>"
                                         + files + "</LIST></FILES></BODY></SOLUTION></SOLUTIONS></CATALOG>");
    }
    std::string fileXml(const std::string& name, const std::string& date, const std::string& patches = "")
    {
        return "<FILE><FILEID>1</FILEID><SubType>1</SubType><FILENAME>" + name + "</FILENAME><URL>" + base
            + "</URL><DATE>" + date + "</DATE><HOUR>000000</HOUR><MD5>" + kScriptedMd5 + "</MD5><PATCHES>" + patches
            + "</PATCHES></FILE>";
    }

    RunResult run(std::uint32_t force = 0, std::uint32_t kind = QIVAPI_CLID_UPDATE_QIVSIG)
    {
        INFO_UPDATE_QIVSIG record{};
        record.cbSize = sizeof record;
        record.ForceFullDownload = force;
        std::snprintf(record.DestinationPath, sizeof record.DestinationPath, "%s", downloads.c_str());
        QIVAPI_UPDATE_RESULT_LIST list{};
        RunResult out;
        out.result = fn<decltype(&Qivapi_SetConfigClid)>("Qivapi_SetConfigClid")(clid, kind, &record, &list);
        for (const QIVAPI_UPDATE_RESULT* r = list.First; r != nullptr; r = r->Next) {
            char text[64];
            std::snprintf(text, sizeof text, "%u/%u/%08X", r->FileId, r->TypeUpdate, r->Result);
            out.records.push_back(text);
        }
        EXPECT_EQ(list.Count, out.records.size());
        EXPECT_EQ(fn<decltype(&Qivapi_FreeConfigSys)>("Qivapi_FreeConfigSys")(&list), ZET_OK);
        EXPECT_EQ(list.First, nullptr);
        return out;
    }

    std::vector<std::string> requests()
    {
        std::vector<std::string> targets;
        std::istringstream log(slurp(logPath));
        for (std::string line; std::getline(log, line);) {
            const std::size_t at = line.find("\"target\": \"");
            if (at != std::string::npos)
                targets.push_back(line.substr(at + 11, line.find('"', at + 11) - at - 11));
        }
        return targets;
    }
    std::vector<std::string> names(const std::string& folder)
    {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // How many times the analysis system was handed a verified file.
    std::size_t handOvers()
    {
        std::size_t count = 0;
        std::istringstream record(calls());
        for (std::string line; std::getline(record, line);)
            count += line.rfind("AS_UpdateSystem " + dir + "/sigs/.verified.", 0) == 0 ? 1 : 0;
        return count;
    }

    QIVAPI_CLID clid = nullptr;
    std::unique_ptr<engine_test::PeerProcess> source;
    std::string www;
    std::string downloads;
    std::string logPath;
    std::string base;
};

TEST_F(SignatureUpdateRun, AWholeFileIsFetchedVerifiedAndHandedOverOnce)
{
    publishPacked("exeid_20250103_000000.zip", signedBytes("signatures of the third"));
    publishCatalog(fileXml("exeid_20250103_000000.zip", "20250103"));
    RunResult r = run();
    EXPECT_EQ(r.result, ZET_OK);
    EXPECT_EQ(r.records, std::vector<std::string>{"1/3/00000000"});
    EXPECT_EQ(requests(), (std::vector<std::string>{kQuery, "/updates/catalog.zip", "/updates/exeid_20250103_000000.zip"}));
    EXPECT_EQ(names(downloads), std::vector<std::string>{"catalog.zip"});
    EXPECT_EQ(names(dir + "/sigs"), (std::vector<std::string>{".localCatalog.txt", "exeid_20250103_000000.sig"}));
    EXPECT_EQ(slurp(dir + "/sigs/.localCatalog.txt"), "exeid_20250103_000000 1 20250103 000000\n");
    EXPECT_EQ(modeOf(dir + "/sigs/exeid_20250103_000000.sig"), 0600u);
    EXPECT_EQ(modeOf(downloads + "/catalog.zip"), 0600u);
    EXPECT_EQ(handOvers(), 1u);
    EXPECT_NE(calls().find(" 268435457\n"), std::string::npos);  // type 0x10000001

    // In force: nothing fetched, nothing handed over.
    r = run();
    EXPECT_EQ(r.result, ZET_OK);
    EXPECT_EQ(r.records, std::vector<std::string>{"1/1/FFFFFFFF"});
    EXPECT_EQ(requests().size(), 5u);
    EXPECT_EQ(handOvers(), 1u);

    r = run(1);
    EXPECT_EQ(r.records, std::vector<std::string>{"1/3/00000000"});
    EXPECT_EQ(requests().back(), "/updates/exeid_20250103_000000.zip");
    EXPECT_EQ(handOvers(), 2u);
}

// Runs of one process share their transfers' handle, yet each run trusts the installation's
// authorities as they are when it begins: one taken away is no longer trusted, however recently
// a session it verified was made.
TEST_F(SignatureUpdateRun, AMemberOfManyMiBIsUnpackedWhole)
{
    // Larger than the pieces the member is copied in, and no multiple of them.
    std::string payload(2 * 1024 * 1024 + 1234, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string set = signedBytes(payload);
    publishPacked("exeid_20250103_000000.zip", set);
    publishCatalog(fileXml("exeid_20250103_000000.zip", "20250103"));
    RunResult r = run();
    EXPECT_EQ(r.records, std::vector<std::string>{"1/3/00000000"});
    EXPECT_TRUE(slurp(dir + "/sigs/exeid_20250103_000000.sig") == set);
    EXPECT_EQ(handOvers(), 1u);
}

TEST_F(SignatureUpdateRun, EachRunTrustsTheAuthoritiesOfItsStart)
{
    const std::string secureLog = dir + "/secure.log";
    engine_test::PeerProcess secure(HX_SOURCE_DIR "/tests/tools/fakes/static_https.py",
                                    {"--log", secureLog, "--root", dir + "/www", "--tls", dir + "/tls"});
    base = "https://127.0.0.1:" + std::to_string(secure.port()) + "/updates/";
    writeFile(iniPath, std::string("[QIVAPI]\n\tmuid=") + kTestMachineId + "\n\tcatalog_url=" + base
                           + "fenniupdate.phtml\n");
    writeFile(www + "fenniupdate.phtml", base + "catalog.zip");
    publishPacked("exeid_20250103_000000.zip", signedBytes("signatures of the third"));
    publishCatalog(fileXml("exeid_20250103_000000.zip", "20250103"));
    const std::string ca = dataDir + "/etc/ca";
    fs::create_directories(ca);
    ASSERT_EQ(::chmod(ca.c_str(), 0755), 0);
    const auto requestsTo = [&] {
        std::istringstream log(slurp(secureLog));
        std::size_t count = 0;
        for (std::string line; std::getline(log, line);)
            count += line.find("\"target\"") != std::string::npos ? 1 : 0;
        return count;
    };

    for (int round = 0; round < 2; ++round) {
        writeFile(ca + "/peer.pem", slurp(dir + "/tls/ca.pem"));
        const std::size_t before = requestsTo();
        const RunResult trusted = run(1);
        EXPECT_EQ(trusted.result, ZET_OK) << round;
        EXPECT_EQ(trusted.records, std::vector<std::string>{"1/3/00000000"}) << round;
        const std::size_t served = requestsTo();
        EXPECT_GT(served, before) << round;

        fs::remove(ca + "/peer.pem");
        EXPECT_EQ(run(1).result, QIVAPI_E_HTTP_FAILED) << round;
        EXPECT_EQ(requestsTo(), served) << round;
    }
    // No trace of the authorities is left beside the downloads.
    EXPECT_EQ(names(downloads), std::vector<std::string>{"catalog.zip"});
}

// What a run that died between placing a file and naming it in the local catalog leaves: the
// file in force and its catalog line, and a torn file under the next name. The next run keeps
// serving the old set until its own file is in place, and then replaces the torn bytes whole.
TEST_F(SignatureUpdateRun, ATornFileAnInterruptedRunLeftIsReplacedAndTheSetInForceStaysNamed)
{
    const std::string third = signedBytes("signatures of the third");
    publishPacked("exeid_20250103_000000.zip", third);
    publishCatalog(fileXml("exeid_20250103_000000.zip", "20250103"));
    ASSERT_EQ(run().result, ZET_OK);
    writeFile(dir + "/sigs/exeid_20250104_000000.sig", "torn");
    const std::string fourth = signedBytes("signatures of the fourth, somewhat longer");

    // The next file cannot be fetched: the set in force and its catalog line stay.
    publishCatalog(fileXml("exeid_20250104_000000.zip", "20250104"));
    EXPECT_NE(run().result, ZET_OK);
    EXPECT_EQ(slurp(dir + "/sigs/exeid_20250103_000000.sig"), third);
    EXPECT_EQ(slurp(dir + "/sigs/.localCatalog.txt"), "exeid_20250103_000000 1 20250103 000000\n");
    EXPECT_EQ(handOvers(), 1u);

    publishPacked("exeid_20250104_000000.zip", fourth);
    const RunResult r = run();
    EXPECT_EQ(r.result, ZET_OK);
    EXPECT_EQ(r.records, std::vector<std::string>{"1/3/00000000"});
    EXPECT_EQ(handOvers(), 2u);
    EXPECT_EQ(slurp(dir + "/sigs/exeid_20250104_000000.sig"), fourth);
    EXPECT_EQ(modeOf(dir + "/sigs/exeid_20250104_000000.sig"), 0600u);
    EXPECT_EQ(names(dir + "/sigs"), (std::vector<std::string>{".localCatalog.txt", "exeid_20250104_000000.sig"}));
    EXPECT_EQ(names(downloads), std::vector<std::string>{"catalog.zip"});
    EXPECT_EQ(slurp(dir + "/sigs/.localCatalog.txt"), "exeid_20250104_000000 1 20250104 000000\n");
}

TEST_F(SignatureUpdateRun, AnUnsignedFileNeverReachesTheAnalysisSystem)
{
    publishPacked("exeid_20250103_000000.zip", "signatures without a trailer");
    publishCatalog(fileXml("exeid_20250103_000000.zip", "20250103"));
    const RunResult r = run();
    EXPECT_EQ(r.result, 4u);
    EXPECT_EQ(r.records, std::vector<std::string>{"1/3/00000004"});
    EXPECT_EQ(handOvers(), 0u);
    // Nothing was put in force, so there is nothing to record.
    EXPECT_TRUE(names(dir + "/sigs").empty());
}

TEST_F(SignatureUpdateRun, APatchFitsTheLocalDateAndIsApplied)
{
    const std::string older = signedBytes("signatures of the third, version one");
    publishPacked("exeid_20250103_000000.zip", older);
    publishCatalog(fileXml("exeid_20250103_000000.zip", "20250103"));
    ASSERT_EQ(run().result, ZET_OK);

    const std::string newer = signedBytes("signatures of the fifth, version two, a little longer");
    writeFile(dir + "/old.sig", older);
    writeFile(dir + "/new.sig", newer);
    ASSERT_EQ(runChild({"/usr/bin/bsdiff", dir + "/old.sig", dir + "/new.sig", www + "exeid_20250103_120000.dif"})
                  .status, 0);
    // The patch's date is the local file's; its hour is not compared.
    publishCatalog(fileXml("exeid_20250105_000000.zip", "20250105",
                           "<PATCH><PatchName>exeid_20250101_000000.dif</PatchName><PatchMD5>" + kScriptedMd5
                               + "</PatchMD5><PatchURL>" + base + "</PatchURL></PATCH>"
                               + "<PATCH><PatchName>exeid_20250103_120000.dif</PatchName><PatchMD5>" + kScriptedMd5
                               + "</PatchMD5><PatchURL>" + base + "</PatchURL></PATCH>"));
    const RunResult r = run();
    EXPECT_EQ(r.result, ZET_OK);
    EXPECT_EQ(r.records, std::vector<std::string>{"1/2/00000000"});
    EXPECT_EQ(requests().back(), "/updates/exeid_20250103_120000.dif");
    EXPECT_EQ(slurp(dir + "/sigs/exeid_20250105_000000.sig"), newer);
    EXPECT_EQ(modeOf(dir + "/sigs/exeid_20250105_000000.sig"), 0600u);
    EXPECT_EQ(names(dir + "/sigs"), (std::vector<std::string>{".localCatalog.txt", "exeid_20250105_000000.sig"}));
    EXPECT_EQ(names(downloads), std::vector<std::string>{"catalog.zip"});
    EXPECT_EQ(slurp(dir + "/sigs/.localCatalog.txt"), "exeid_20250105_000000 1 20250105 000000\n");
}

TEST_F(SignatureUpdateRun, NamesThatAreNoPlainFileNamesFailTheirFile)
{
    for (const char* name : {"../x.zip", "a/b.zip", ".hidden.zip"}) {
        publishCatalog(fileXml(name, "20250103"));
        const RunResult r = run();
        EXPECT_EQ(r.result, ZET_E_FAIL) << name;
        EXPECT_TRUE(r.records.empty()) << name;
    }
    EXPECT_EQ(requests().size(), 6u);
    EXPECT_EQ(names(dir), (std::vector<std::string>{"calls", "data", "key.pem", "key.pub", "lib", "sigs", "source.log",
                                                    "update", "www"}));
    EXPECT_EQ(names(downloads), std::vector<std::string>{"catalog.zip"});
}

TEST_F(SignatureUpdateRun, CatalogAddressesAndMissingCatalogs)
{
    publishPacked("exeid_20250103_000000.zip", signedBytes("signatures"));
    publishCatalog(fileXml("exeid_20250103_000000.zip", "20250103"));
    // Not an address of the catalog: the run ends before anything else is asked.
    for (const char* answer : {"ftp://127.0.0.1/catalog.zip", "http:", "https:catalog.zip"}) {
        writeFile(www + "fenniupdate.phtml", answer);
        EXPECT_EQ(run().result, ZET_E_FAIL) << answer;
    }
    EXPECT_EQ(requests().size(), 3u);
    // "File not found." for the catalog: the run goes on with the catalog it has, which is none.
    writeFile(www + "fenniupdate.phtml", base + "none.zip");
    RunResult r = run();
    EXPECT_EQ(r.result, ZET_OK);
    EXPECT_TRUE(r.records.empty());
    // A catalog that parsed once stays when the next answer is "File not found.".
    writeFile(www + "fenniupdate.phtml", base + "catalog.zip");
    ASSERT_EQ(run().result, ZET_OK);
    writeFile(www + "fenniupdate.phtml", base + "none.zip");
    r = run();
    EXPECT_EQ(r.result, ZET_OK);
    EXPECT_EQ(r.records, std::vector<std::string>{"1/1/FFFFFFFF"});
}

// The switch of files the caller placed in the download folder.
TEST_F(SignatureUpdateRun, ASwitchTakesANewerFileAndDropsWhatTheAnalysisSystemRefuses)
{
    writeFile(dir + "/sigs/pe_20200101_000000.sig", "old");
    writeFile(dir + "/sigs/.localCatalog.txt", "pe_20200101_000000 9 20200101 000000\n");
    writeFile(downloads + "/pe_20210202_120000.sig", signedBytes("newer pe set"));
    RunResult r = run(0, QIVAPI_CLID_UPDATE_SWITCH_QIVSIG);
    EXPECT_EQ(r.result, ZET_OK);
    EXPECT_EQ(r.records, std::vector<std::string>{"9/3/00000000"});
    EXPECT_EQ(names(dir + "/sigs"), (std::vector<std::string>{".localCatalog.txt", "pe_20210202_120000.sig"}));
    EXPECT_EQ(slurp(dir + "/sigs/.localCatalog.txt"), "pe_20210202_120000 9 20210202 120000\n");
    EXPECT_TRUE(fs::exists(downloads + "/pe_20210202_120000.sig"));

    // A name of no known kind goes over with type 0; refused, it leaves the folder, and the
    // file in force stays.
    ::setenv("HX_ZETAS_UPDATE_ANSWER", "4", 1);
    fs::remove(downloads + "/pe_20210202_120000.sig");
    writeFile(downloads + "/unknown_20220101_000000.sig", signedBytes("of no kind"));
    r = run(0, QIVAPI_CLID_UPDATE_SWITCH_QIVSIG);
    EXPECT_EQ(r.result, 4u);
    EXPECT_EQ(r.records, (std::vector<std::string>{"4026531840/3/00000004", "9/3/00000000"}));
    EXPECT_NE(calls().find(".verified."), std::string::npos);
    EXPECT_NE(calls().find(" 0\n"), std::string::npos);
    EXPECT_EQ(names(dir + "/sigs"), (std::vector<std::string>{".localCatalog.txt", "pe_20210202_120000.sig"}));
    EXPECT_EQ(slurp(dir + "/sigs/.localCatalog.txt"), "pe_20210202_120000 9 20210202 120000\n");
}

} // namespace
} // namespace Tivor::QivapiTest
