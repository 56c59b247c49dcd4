// An on-demand scan of the product as installed that asks the cloud: a real hx_service with its
// engine daemon and the installed engine with the kit, the cloud file query configured to the
// local cloud peer (tests/tools/fakes/cloud_peer.py), which also answers the connectivity test.
#include "EndToEnd.h"

#include "hx/test/FakeWebService.h"

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace hx::test;
using namespace hx::test::e2e;

constexpr int32_t FileName = 0x5E000005;
constexpr int32_t DetectionId = 0x5E000011;
constexpr int32_t MalwareType = 0x5E000012;
constexpr int32_t AnalyzedWithCloud = 0x5E00001C;

// No signature of the kit matches this text; its MD5 is what the peer is told about.
const std::string Unknown = "This file is clean: plain text and nothing else.\n";
const std::string UnknownMd5 = "26bb137dee289ac8637803ae167e17fc";

constexpr char NamesPath[] = "/RodeREVE/ServletIExt";
constexpr char CloudName[] = "Cloud.Test.Seven";

// The cloud's answers: the file query calls the MD5 malware with detection 777, and the
// extended query names 777 with the answer in namesFile.
std::string peerFixture(const std::string& md5, const std::string& namesFile)
{
    return R"({"routes": {"/zeve/files": {"files": [{"Hash": ")" + md5 +
           R"(", "Classification": 2, "DetectionId": 777}]}, ")" + NamesPath + R"(": {"body_file": ")" + namesFile +
           R"("}}})";
}

class CloudScanEndToEnd : public ::testing::Test {
protected:
    // The cloud asked on demand, at this address.
    void configureCloud(const std::string& url)
    {
        installation.configure("all:2");
        installation.setUserSwitch("on_demand", "engine.tech.ruvela.enable", true);
        installation.setUserValue("default", "engine.tech.ruvela.url", url);
    }

    // The extended query's answer as the service of names sends it: a ZIP whose first member is
    // the XML, enciphered with the installation's Blowfish key over its whole 8-byte blocks.
    std::string namesAnswer()
    {
        const std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><IExtendedQuery><Malware>"
                                            "<IDDetection>777</IDDetection><Name>") +
                                CloudName + "</Name></Malware></IExtendedQuery>";
        writeFile(dir / "answer.xml", xml);
        const ChildResult zipped = runChild(
            {"/usr/bin/python3", "-c",
             "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
             "    z.write(sys.argv[1], 'answer.xml')\n",
             dir / "answer.xml", dir / "answer.zip"});
        EXPECT_EQ(zipped.exitCode, 0) << zipped.err;
        const std::string plain = readFile(dir / "answer.zip");
        const size_t whole = plain.size() / 8 * 8;
        writeFile(dir / "answer.head", plain.substr(0, whole));
        const std::string key =
            Tivor::SecretStore(installation.path("etc/hx_secrets.json")).get("engine.crypt.blowfish.key");
        const ChildResult enciphered =
            runChild({"/usr/bin/openssl", "enc", "-bf-ecb", "-nopad", "-K", key, "-provider", "legacy", "-provider",
                      "default", "-in", dir / "answer.head", "-out", dir / "answer.enc"});
        EXPECT_EQ(enciphered.exitCode, 0) << enciphered.err;
        writeFile(dir / "answer.bin", readFile(dir / "answer.enc") + plain.substr(whole));
        return dir / "answer.bin";
    }

    // Starts the service, waits until it is online when asked to and scans the folder to its end.
    void scan(bool online)
    {
        service = installation.startWithApi({}, WithDaemon);
        ASSERT_TRUE(service);
        ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "QivapiDaemon started with PID", 60s));
        client = std::make_unique<Client>(installation, "client-a");
        if (online) {
            ASSERT_TRUE(eventually(
                [&] { return toHex(client->ask("Diagnostic", "getConnectionStatus").result()) == "0801"; }, 30s))
                << installation.log();
        }
        client->listen({"NtfScanStateChanged", "NtfScanProgress"});
        EXPECT_EQ(client->ask("Scan", "start",
                              encodeText("MsgArgsScanConfig", "Configuration { ScanPaths: \"" + tree +
                                                                  "\" ScanType: SCAN_TYPE_CUSTOM }"))
                      .error(),
                  "");
        for (;;) {
            const auto state = client->waitFor(StateType, 120s);
            ASSERT_TRUE(state) << installation.log();
            // ScanId, State: the state is the byte after the tag 0x10.
            const std::string hex = toHex(state->data());
            if (hex.substr(hex.find("10", 4) + 2, 2) == "03")
                break;
        }
        ASSERT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Job deleted, jobs remaining: 0", 60s));
    }

    // The last progress of the scan: scan id, files, files done, files detected.
    std::string lastProgress() const
    {
        std::string last;
        for (const std::string& line : client->scanNotifications())
            if (line.rfind(ProgressType, 0) == 0)
                last = line.substr(ProgressType.size() + 1);
        return last;
    }

    static std::string describe(const std::vector<std::map<int32_t, std::string>>& events)
    {
        std::string text = "events:";
        for (const auto& event : events) {
            text += "\n ";
            for (const auto& [key, value] : event)
                text += " " + std::to_string(key) + "=" + value;
        }
        return text + "\n";
    }

    Installation installation;
    TempDir dir;
    const std::string tree = dir / "tree";
    std::unique_ptr<ChildProcess> service;
    std::unique_ptr<Client> client;
};

// The peer calls the file malware: the scan detects it with the cloud's detection, its event
// names the cloud's detection, the name look-up gives the cloud's name for it, and the cloud
// was asked about the file once, by its MD5.
TEST_F(CloudScanEndToEnd, AFileTheCloudCallsMalwareIsDetectedWithTheCloudsName)
{
    FakeWebService peer("cloud_peer.py", peerFixture(UnknownMd5, namesAnswer()));
    configureCloud(peer.url("/zeve/files"));
    // Where the engine asks for names; the installation's settings file keeps it.
    std::ofstream(installation.path("qivapi.ini"), std::ios::app) << "\tiexm_url=" << peer.url(NamesPath) << "\n";
    makeFolders(tree);
    writeFile(tree + "/unknown.txt", Unknown, 0644);
    scan(true);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(lastProgress(), "0801100118012001");

    MalwareInfo names;
    ASSERT_TRUE(names.ParseFromString(
        client->ask("Qivapi", "getMalwareName", encodeText("MsgArgMalwarenameRequest", "DetectionId: 777")).result()));
    ASSERT_EQ(names.items_size(), 1);
    EXPECT_EQ(names.items(0).malwarename(), CloudName);
    stopService(service);

    const auto events = storedEvents(installation, "file");
    std::map<int32_t, std::string> found;
    for (const auto& event : events)
        if (event.count(FileName) != 0 && event.at(FileName) == tree + "/unknown.txt")
            found = event;
    ASSERT_FALSE(found.empty()) << describe(events) << installation.log();
    EXPECT_EQ(found[MalwareType], "100");
    EXPECT_EQ(found[AnalyzedWithCloud], "true");
    EXPECT_EQ(found[DetectionId], "777");
    EXPECT_FALSE(fileExists(tree + "/unknown.txt")) << "a detected file goes to the quarantine";

    size_t asked = 0;
    for (const auto& request : peer.requests())
        if (request->getValue<std::string>("path") == "/zeve/files")
            ++asked;
    EXPECT_EQ(asked, 1u);
}

// The on-demand switch decides: off, the cloud is not asked, online as the service is.
TEST_F(CloudScanEndToEnd, WithTheCloudSwitchedOffOnDemandTheFileIsCleanAndTheCloudNotAsked)
{
    FakeWebService peer("cloud_peer.py", peerFixture(UnknownMd5, namesAnswer()));
    configureCloud(peer.url("/zeve/files"));
    installation.setUserSwitch("on_demand", "engine.tech.ruvela.enable", false);
    makeFolders(tree);
    writeFile(tree + "/unknown.txt", Unknown, 0644);
    scan(true);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(lastProgress(), "0801100118012000");
    stopService(service);
    EXPECT_TRUE(fileExists(tree + "/unknown.txt"));
    for (const auto& request : peer.requests())
        EXPECT_NE(request->getValue<std::string>("path"), "/zeve/files");
}

// With the cloud's peer down, or its address refused (no line break reaches the engine's
// settings), the scan still completes and the file is clean.
TEST_F(CloudScanEndToEnd, WithoutAReachableCloudTheScanCompletesAndTheFileIsClean)
{
    makeFolders(tree);
    writeFile(tree + "/unknown.txt", Unknown, 0644);
    const std::string down = "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/zeve/files";
    int scanId = 0;
    for (const std::string& url : {down, down + "\n\tras_url=http://127.0.0.1:9/x"}) {
        SCOPED_TRACE(url);
        configureCloud(url);
        scan(false);
        if (HasFatalFailure())
            return;
        ++scanId;
        EXPECT_EQ(lastProgress(), "080" + std::to_string(scanId) + "100118012000");
        stopService(service);
        EXPECT_TRUE(fileExists(tree + "/unknown.txt"));
        EXPECT_TRUE(storedEvents(installation, "file").empty()) << describe(storedEvents(installation, "file"));
        const std::string ini = readFile(installation.path("qivapi.ini"));
        EXPECT_EQ(ini.find("ras_url=http://127.0.0.1:9"), std::string::npos) << ini;
    }
}

} // namespace
