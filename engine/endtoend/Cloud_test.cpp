// The engine's cloud side end to end: a real daemon over the installed engine libraries and
// the kit, with the cloud peer (tests/tools/fakes/cloud_peer.py) as the cloud-query, sample
// and extended-query service, the machine identifier set and the test's Blowfish key in the
// secrets file. unzip and Python's xml.etree judge the packets the peer received.
#include "CloudAnswer.h"
#include "CloudPeer.h"
#include "HexBytes.h"
#include "KitDaemon.h"
#include "LoadedQivapi.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <memory>

namespace Tivor::QivapiTest {
namespace {

using namespace QivapiWire;

// Both the ini line written by prepareData and the tests' route and request lookups use this
// constant, so the daemon posts to the same path the tests inspect.
constexpr char kIexmPath[] = "/RodeREVE/ServletIExt";
// The ini takes the identifier with dashes and upper-case digits; the service headers are expected
// to carry it as 32 lower-case digits without dashes, so the expected Muid strings below must
// change along with it.
constexpr char kMachineId[] = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

// Gives each test its own cloud peer and points the daemon's three service addresses at it. Tests
// set what the peer answers through route and then read back what it received through requests.
class CloudDaemonTest : public KitDaemonTest {
protected:
    void prepareData() override
    {
        // Tests compare request targets and expect no proxy authorization unless a network record
        // sets one, so a proxy taken from the environment would spoil them.
        clearProxyEnvironment();
        // The peer has to exist before the ini is written, because the addresses put there come
        // from its url method.
        peer = std::make_unique<engine_test::CloudPeer>();
        // Append mode keeps the settings already in the ini. The stream is a temporary, so the
        // lines are flushed and the file is closed when this statement ends.
        std::ofstream(data + "/qivapi.ini", std::ios::app)
            << "\tmuid=" << kMachineId << "\n\tras_url=" << peer->url("/zeve/files") << "\n\tsrf_url="
            << peer->url("/ruzo") << "\n\tiexm_url=" << peer->url(kIexmPath) << "\n";
        const std::string secrets = data + "/etc/hx_secrets.json";
        // The file is parsed, given one more value and written back, so its other secrets survive.
        // The key must be the one answerNames enciphers with by default, or the engine could not
        // read the answers.
        nlohmann::json values = nlohmann::json::parse(slurp(secrets));
        values["engine.crypt.blowfish.key"] = kTestBlowfishKey;
        writeFile(secrets, values.dump());
    }
    void TearDown() override
    {
        // The base teardown runs first, while the peer is still there to answer. The reset
        // afterwards does nothing when a test has already dropped the peer.
        KitDaemonTest::TearDown();
        peer.reset();
    }

    // The service answers the extended query with a ZIP whose first member is this XML,
    // enciphered under key.
    void answerNames(const std::string& xml, const std::string& key = kTestBlowfishKey)
    {
        // The answer passes through three files: the XML, the ZIP Python makes of it, and the
        // enciphered ZIP that the peer serves as its response body.
        const std::string member = dir + "/answer.xml";
        const std::string zip = dir + "/answer.zip";
        writeFile(member, xml);
        const auto made = engine_test::runChild(
            {"/usr/bin/python3", "-c",
             "import sys, zipfile\nwith zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED) as z:\n"
             "    z.write(sys.argv[1], 'answer.xml')\n",
             member, zip});
        // A fatal assertion in this helper returns only from the helper. The calling test goes on
        // with the route unchanged, so its own checks then fail as well.
        ASSERT_EQ(made.status, 0) << made.err;
        const std::string enciphered = encipherAnswer(slurp(zip), dir, key);
        ASSERT_FALSE(enciphered.empty());
        // Each call writes a new file, answer-1.bin, then answer-2.bin, so a later answer does not
        // overwrite the body an earlier route names.
        const std::string file = dir + "/answer-" + std::to_string(++answers) + ".bin";
        writeFile(file, enciphered);
        peer->route(kIexmPath, {{"body_file", file}});
    }
    std::uint32_t setNetwork(Client& c, const std::vector<std::uint8_t>& record)
    {
        // The builder is told the record's size so that the payload has room for it after kData;
        // the copy below relies on that. The request carries a default identifier rather than an
        // instance's, because the setting belongs to the daemon as a whole.
        std::vector<std::uint8_t> p = setConfigSystemPayload(SetConfigSystem::kKindNetConfig, static_cast<std::uint32_t>(record.size()));
        std::memcpy(p.data() + SetConfigSystem::kData, record.data(), record.size());
        return resultOf(request(c, QIVAPI_SET_CONFIG_SYSTEM, Id16{}, p));
    }
    std::uint32_t freeInstance(Client& c, const Id16& clid)
    {
        return resultOf(request(c, QIVAPI_FREE_ANTI_MALWARE_SYSTEM, clid));
    }

    std::unique_ptr<engine_test::CloudPeer> peer;
    // Number of answers made so far in this test; it only keeps the body file names apart.
    int answers = 0;
};

// Sample submission of a detected file: the question, then the packet when the service lacks
// the file.
class SampleDaemonTest : public CloudDaemonTest {
protected:
    // Builds the type 35 request by hand: the item identifier, then the detection information at
    // its fixed offset.
    std::uint32_t sendFile(Client& c, const Id16& clid, const Id16& item)
    {
        // The buffer starts as zeros, so fields not written below are zero and the two texts,
        // copied without their terminators, still end in a zero byte.
        std::vector<std::uint8_t> p(SendFile::kMinLength, 0);
        std::memcpy(p.data() + SendFile::kItemId, item.data(), item.size());
        std::uint8_t* info = p.data() + SendFile::kDetectionInfo;
        // This number comes back as the X-Vqns-Type header of the submitted packet, which
        // AFileTheServiceLacksIsAskedForThenSent compares with "30".
        putU32(info, 30);
        putU32(info + 4, 1);
        std::memcpy(info + 8, "1.0", 3);
        // The text before this one starts at offset 8 and has 4096 bytes reserved, so this one
        // starts at 4104 within the detection information.
        std::memcpy(info + 8 + 4096, "SCANNER", 7);
        const Message reply = request(c, QIVAPI_SEND_FILE, clid, p);
        // A non-fatal check, since the fatal assertions of GoogleTest cannot be used in a function
        // that returns a value.
        EXPECT_EQ(reply.header.type, 36u);
        return resultOf(reply);
    }
    // Type 35 on the file in a new instance, the service answering the question with flag
    // (0: it lacks the file).
    std::uint32_t submit(const std::string& file, int flag)
    {
        // The route is set before the request goes out, because the flag in the answer decides
        // whether a packet follows the question.
        peer->route("/ruzo/info", {{"flags", {flag}}});
        Client c = connect();
        const Id16 clid = instance(c);
        return sendFile(c, clid, openFile(c, clid, file));
    }
    // MD5 of bytes as 32 upper-case digits, by Python's hashlib.
    std::string md5Of(const std::string& bytes)
    {
        const std::string path = dir + "/hashed.bin";
        writeFile(path, bytes);
        const auto run = engine_test::runChild(
            {"/usr/bin/python3", "-c",
             "import hashlib, sys\nprint(hashlib.md5(open(sys.argv[1], 'rb').read()).hexdigest().upper())", path});
        EXPECT_EQ(run.status, 0) << run.err;
        // Cuts off the newline print adds. If Python failed, the output may be empty; substr from
        // 0 then gives an empty text, and the caller's comparison fails instead of throwing.
        return run.out.substr(0, 32);
    }
    // What Python's zipfile and xml.etree read in a packet the peer received: the member
    // names, then the report's root children, its File/ID and its File/Name, one a line.
    std::vector<std::string> judge(const std::string& packetHex)
    {
        // The packet stays in the test's folder after the call:
        // AFileTheServiceLacksIsAskedForThenSent unpacks the sample from this same file
        // afterwards.
        const std::string packet = dir + "/packet.zip";
        writeFile(packet, engine_test::fromHex(packetHex));
        const auto listed = engine_test::runChild({"/usr/bin/unzip", "-Z1", packet});
        EXPECT_EQ(listed.status, 0) << listed.err;
        // Prints exactly three lines for a readable report. A missing File/ID or File/Name prints
        // as "None", so the positions of the lines hold even then.
        const auto read = engine_test::runChild(
            {"/usr/bin/python3", "-c",
             "import sys, zipfile, xml.etree.ElementTree as ET\n"
             "root = ET.fromstring(zipfile.ZipFile(sys.argv[1]).read('info.xml'))\n"
             "print(root.tag + ':' + ','.join(child.tag for child in root))\n"
             "print(root.findtext('File/ID'))\nprint(root.findtext('File/Name'))\n",
             packet});
        EXPECT_EQ(read.status, 0) << read.err;
        std::vector<std::string> lines;
        // The two outputs are joined in order, so a packet of two members gives five lines: the
        // member names at 0 and 1, the root with its children at 2, the ID at 3 and the name at 4.
        std::istringstream all(listed.out + read.out);
        for (std::string line; std::getline(all, line);)
            lines.push_back(line);
        return lines;
    }
};

TEST_F(CloudDaemonTest, InstancesShareTheManagersUntilTheLastIsFreed)
{
    Client c = connect();
    const Id16 first = instance(c);
    // The daemon's memory map names the libraries it has loaded; it is read after the first
    // instance is made, when all three must be present.
    const std::string maps = slurp("/proc/" + std::to_string(daemonPid) + "/maps");
    for (const char* library : {"/libqivcomm.so", "/libZetsrf.so", "/libZetras.so"})
        EXPECT_NE(maps.find(library), std::string::npos) << library;
    const Id16 second = instance(c);
    EXPECT_EQ(freeInstance(c, first), 0u);
    // Setting the network record serves as the probe: it succeeds while the second instance keeps
    // the managers alive and fails below once no instance is left.
    EXPECT_EQ(setNetwork(c, netRecord(0, "", 0)), 0u);
    EXPECT_EQ(freeInstance(c, second), 0u);
    EXPECT_EQ(setNetwork(c, netRecord(0, "", 0)), ZET_E_FAIL);
}

TEST_F(CloudDaemonTest, AnExtendedQueryPostsTheUnknownIdentifiersOnce)
{
    Client c = connect();
    const Id16 clid = instance(c);
    // Of the four identifiers, 0 is not sent and the repeated 5 is sent once, which leaves two
    // Malware elements, 5 and 7. The result is not checked because no answer has been routed.
    names(c, clid, {0, 5, 5, 7});
    const auto posts = peer->requests(kIexmPath);
    ASSERT_EQ(posts.size(), 1u);
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><IExtendedQuery><Malware><IDDetection>5"
                            "</IDDetection><QUERYINFO>2</QUERYINFO></Malware><Malware><IDDetection>7</IDDetection>"
                            "<QUERYINFO>2</QUERYINFO></Malware></IExtendedQuery>";
    // The whole body is compared byte for byte, so the boundary, the line ends and the order of
    // the elements are all fixed by this test.
    const std::string body = "--AaB03x\r\nContent-disposition: form-data; name=\"solicitudXML\"\r\n\r\n" + xml
        + "\r\n--AaB03x--\r\n";
    EXPECT_EQ(posts[0]["method"], "POST");
    EXPECT_EQ(posts[0]["body"], body);
    std::vector<std::string> headers;
    // Host is left out of the comparison because it names the address the peer got for this run.
    // The others must match in order as well as in value.
    for (const auto& h : posts[0]["headers"])
        if (h[0] != "Host")
            headers.push_back(std::string(h[0]) + ": " + std::string(h[1]));
    const std::vector<std::string> expected = {"Content-Length: " + std::to_string(body.size()),
                                               "User-Agent: Tivor Qivapi",
                                               "Content-Type: multipart/form-data; boundary=AaB03x", "Accept: */*"};
    EXPECT_EQ(headers, expected);
}

TEST_F(CloudDaemonTest, AnEmptyOrForeignAnswerFailsTheQuery)
{
    Client c = connect();
    const Id16 clid = instance(c);
    std::vector<std::string> found;
    // No answer is routed yet, so the query fails. The reply still has a row for each identifier:
    // 0 gets its fixed name without the service, and 11 gets an empty one.
    EXPECT_EQ(names(c, clid, {0, 11}, &found), ZET_E_FAIL);
    EXPECT_EQ(found, (std::vector<std::string>{"Suspicious File", ""}));
    // A well-formed answer enciphered under another key must end the same way as no answer.
    answerNames(iexmAnswerXml({{11, "W32/Eleven"}}), kOtherBlowfishKey);
    EXPECT_EQ(names(c, clid, {0, 11}, &found), ZET_E_FAIL);
    EXPECT_EQ(found, (std::vector<std::string>{"Suspicious File", ""}));
    // Two posts for the same identifier show that a failed query is not remembered: 11 is asked
    // about again.
    EXPECT_EQ(peer->requests(kIexmPath).size(), 2u);
}

// The engine unpacks the answer through the kit's ZIP access plug-in: with a kit that does not
// open ZIP archives the row is skipped (the same road over the analysis-system double runs in
// ExtendedQueryTest).
TEST_F(CloudDaemonTest, NamesOfTheZipAnswerAreRepliedAndCached)
{
    const std::string eicar = writeSample("eicar.com", testString);
    const std::string archive = dir + "/eicar.zip";
    ASSERT_EQ(runProgram("/usr/bin/zip", {"-q", "-j", archive, eicar}).status, 0);
    // Scans the archive with packed files on. Status 1 means the test file inside was detected;
    // any other status skips the test, since the answer's ZIP could not be unpacked either.
    if (runProgram(HX_QIVSCAN, {"--engine", engineFolder, "--option", "4=1", archive}).status != 1)
        GTEST_SKIP() << "the kit does not open ZIP archives";
    Client c = connect();
    const Id16 clid = instance(c);
    answerNames(iexmAnswerXml({{5, "W32/Five"}, {7, "W32/Seven"}}));
    std::vector<std::string> found;
    ASSERT_EQ(names(c, clid, {0, 5, 5, 7}, &found), 0u);
    // Names come back in the order asked, one for each identifier, so the 5 sent to the service
    // once fills two places.
    EXPECT_EQ(found, (std::vector<std::string>{"Suspicious File", "W32/Five", "W32/Five", "W32/Seven"}));
    EXPECT_EQ(names(c, clid, {0, 5, 5, 7}, &found), 0u);
    // The count stays at one after the second identical query, so its names came from the cache.
    EXPECT_EQ(peer->requests(kIexmPath).size(), 1u);

    std::vector<std::uint32_t> many;
    // Both ends are included, which makes 301 identifiers, one more than a single post carries.
    for (std::uint32_t id = 1000; id <= 1300; ++id)
        many.push_back(id);
    // The peer still answers with the names of 5 and 7, none of which was asked for here; the
    // query succeeds all the same.
    EXPECT_EQ(names(c, clid, many), 0u);
    const auto posts = peer->requests(kIexmPath);
    // One post from the first query plus two from this one: 300 identifiers, then the one left
    // over.
    ASSERT_EQ(posts.size(), 3u);
    auto count = [](const std::string& text) {
        std::size_t n = 0;
        for (std::size_t at = text.find("<Malware>"); at != std::string::npos; at = text.find("<Malware>", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(posts[1]["body"]), 300u);
    EXPECT_EQ(count(posts[2]["body"]), 1u);
}

TEST_F(CloudDaemonTest, TheProxyOfTheNetworkRecordCarriesTheQueries)
{
    Client c = connect();
    const Id16 clid = instance(c);
    const auto peerPort = static_cast<std::uint16_t>(peer->port());
    // The peer plays the proxy as well as the service. The password holds a colon on purpose: only
    // the first colon of "u:p:w" separates the user from the password.
    EXPECT_EQ(setNetwork(c, netRecord(1, "127.0.0.1", peerPort, "u", "p:w")), 0u);
    names(c, clid, {21});
    auto posts = peer->requests(kIexmPath);
    ASSERT_EQ(posts.size(), 1u);
    // A request through a proxy names the full address as its target, while a direct one names
    // only the path; that difference tells the two roads apart here and below.
    EXPECT_EQ(posts[0]["target"], peer->url(kIexmPath));
    EXPECT_EQ(posts[0]["proxy_authorization"], "Basic dTpwOnc=");  // u:p:w

    EXPECT_EQ(setNetwork(c, netRecord(0, "", 0)), 0u);
    // Each query in this test uses an identifier not asked about before, so no cached name can
    // stand in for a post.
    names(c, clid, {22});
    posts = peer->requests(kIexmPath);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1]["target"], kIexmPath);
    EXPECT_TRUE(posts[1]["proxy_authorization"].is_null());

    EXPECT_EQ(freeInstance(c, clid), 0u);
    // With no instance left the call reports failure, yet the record is kept, as the third query
    // shows by carrying the credentials again.
    EXPECT_EQ(setNetwork(c, netRecord(1, "127.0.0.1", peerPort, "u", "p:w")), ZET_E_FAIL);
    // The record stays for the instances created later: their managers use the proxy.
    const Id16 later = instance(c);
    names(c, later, {23});
    posts = peer->requests(kIexmPath);
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[2]["proxy_authorization"], "Basic dTpwOnc=");
}

TEST_F(CloudDaemonTest, TheDebugLogShowsTheProxyWithoutItsCredentials)
{
    Client c = connect();
    const std::string logFolder = dir + "/qd";
    // The folder is made first, then named to the daemon, and the level is raised before any
    // instance exists, so the log covers all the calls that follow.
    ASSERT_EQ(::mkdir(logFolder.c_str(), 0700), 0);
    EXPECT_EQ(resultOf(request(c, QIVAPI_SET_CONFIG_DEBUG, Id16{}, setConfigDebugPayload(QIVAPI_DEBUG_LOGFILE_PATH, 0,
                                                                                         logFolder))),
              0u);
    EXPECT_EQ(resultOf(request(c, QIVAPI_SET_CONFIG_DEBUG, Id16{}, setConfigDebugPayload(QIVAPI_DEBUG_LEVEL, 1))), 0u);
    const auto peerPort = static_cast<std::uint16_t>(peer->port());
    const Id16 clid = instance(c);
    EXPECT_EQ(setNetwork(c, netRecord(1, "127.0.0.1", peerPort, "u", "p:w")), 0u);
    const Id16 second = instance(c);
    EXPECT_EQ(freeInstance(c, second), 0u);
    EXPECT_EQ(freeInstance(c, clid), 0u);
    const std::string log = slurp(logFolder + "/qivapi.log");
    // Credentials would stand between "PR=" and the "@"; the expected text has nothing there.
    const std::string shown = "PR=@127.0.0.1:" + std::to_string(peerPort);
    EXPECT_NE(log.find("FC=00012 " + shown), std::string::npos) << log;
    EXPECT_NE(log.find("FC=00013 " + shown), std::string::npos) << log;
    // The two searches overlap: "p:w" is the whole password, and "u:p" would catch the user joined
    // to the start of it.
    EXPECT_EQ(log.find("p:w"), std::string::npos);
    EXPECT_EQ(log.find("u:p"), std::string::npos);
}

TEST_F(SampleDaemonTest, AFileTheServiceLacksIsAskedForThenSent)
{
    const std::string content = "MZ sample of the cloud rows\n";
    const std::string file = writeSample("sample.exe", content);
    ASSERT_EQ(submit(file, 0), 0u);

    const auto questions = peer->requests("/ruzo/info");
    ASSERT_EQ(questions.size(), 1u);
    const auto& header = questions[0]["header"];
    EXPECT_EQ(header["Fn"], 3);
    EXPECT_EQ(header["Product"], 3403);
    EXPECT_EQ(header["Muid"], "0f1e2d3c4b5a69788796a5b4c3d2e1f0");
    std::string md5 = questions[0]["upload_query"]["Files"][0]["Md5"];
    ASSERT_EQ(md5.size(), 32u);
    // The question's digits are brought to upper case because the packet's header, member name and
    // report ID are compared in that form.
    for (char& ch : md5)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));

    const auto sends = peer->requests("/ruzo");
    ASSERT_EQ(sends.size(), 1u);
    std::map<std::string, std::string> headers;
    for (const auto& h : sends[0]["headers"])
        headers[h[0]] = h[1];
    // Two different hashes travel with the packet: the inner one is the MD5 of the sample, and
    // X-Vqns-Hash, checked below, is the MD5 of the ZIP as sent.
    EXPECT_EQ(headers["X-Vqns-InnerHash"], md5);
    EXPECT_EQ(headers["X-Vqns-Type"], "30");
    const std::string packet = engine_test::fromHex(sends[0]["body_hex"]);
    EXPECT_EQ(headers["X-Vqns-Hash"], md5Of(packet));
    const std::vector<std::string> expected = {
        "info.xml", md5 + ".smp", "QEInfo:Id,MUID,QEInfo,Product,Sig,OS,Detection,File,RelatedRegs,RelatedDirs", md5,
        file};
    EXPECT_EQ(judge(sends[0]["body_hex"]), expected);
    // Reads packet.zip as judge left it, so this must come after the call above. Option -p writes
    // the member's bare bytes to standard output, ready to compare with the sample.
    const auto sample = engine_test::runChild({"/usr/bin/unzip", "-p", dir + "/packet.zip", md5 + ".smp"});
    EXPECT_EQ(sample.out, content);
}

TEST_F(SampleDaemonTest, AFileTheServiceHasIsNotSent)
{
    EXPECT_EQ(submit(writeSample("sample.exe", "MZ sample the service has\n"), 1), 0u);
    EXPECT_EQ(peer->requests("/ruzo/info").size(), 1u);
    // The question alone was asked: flag 1 ends the submission before a packet is sent.
    EXPECT_TRUE(peer->requests("/ruzo").empty());
}

// Markup in a file name stays text: the report parses and names the file whole.
TEST_F(SampleDaemonTest, AFileNameWithMarkupReadsBackWhole)
{
    const std::string file = writeSample("a&b<c>.exe", "MZ sample with a name of markup\n");
    ASSERT_EQ(submit(file, 0), 0u);
    const auto sends = peer->requests("/ruzo");
    ASSERT_EQ(sends.size(), 1u);
    const std::vector<std::string> judged = judge(sends[0]["body_hex"]);
    // Guards the index below: five lines are expected, and the file name is the last.
    ASSERT_EQ(judged.size(), 5u);
    EXPECT_EQ(judged[4], file);
}

// The file query of the RAS engine: a file the signatures do not know is asked about by its
// MD5, and the cloud's malware verdict is the analysis result.
class CloudQueryDaemonTest : public CloudDaemonTest {
protected:
    // Must equal the path given to ras_url in prepareData, where it is written out separately.
    static constexpr char kFilesPath[] = "/zeve/files";
    const std::string kText = "This file is clean: plain text and nothing else.\n";
    // The MD5 of kText, checked against the hash the daemon asks about; a change to the text needs
    // a new value here.
    const std::string kTextMd5 = "26bb137dee289ac8637803ae167e17fc";

    // The result records of analysing the file, after answering each with 0.
    std::vector<Malware> analyse(const std::string& path)
    {
        Client c = connect();
        const Id16 clid = instance(c);
        option(c, clid, 13, 1);
        const Id16 item = openFile(c, clid, path);
        c.send(QIVAPI_ANTI_MALWARE_ANALYSIS, clid, idPayload(item));
        std::vector<Malware> records;
        const auto m = c.receive();
        EXPECT_TRUE(m.has_value());
        // Without a reply there is nothing to decode or answer, so the caller gets an empty list.
        // The failure recorded above keeps that from passing as a clean result.
        if (!m.has_value())
            return records;
        EXPECT_EQ(m->header.type, 21u);
        // Records start at byte 32 and take 42 bytes each, so a payload of 74 bytes holds one. The
        // loop also stops at the last whole record when the count claims more than the payload
        // has.
        const std::uint32_t count = resultOf(*m, Result::kNumMalware);
        for (std::uint32_t i = 0; i < count && 32 + 42 * (i + 1) <= m->payload.size(); ++i)
            records.push_back(decodeMalware(m->payload.data() + 32 + 42 * i));
        // The result is answered before the item is closed and the instance freed.
        answerResult(c);
        closeAndFree(c, clid, item);
        return records;
    }
};

// A file no signature matches is asked about by the first detection and detected by the
// cloud's verdict; a file the signatures detect is asked about by the second detection, and
// the cloud's word joins the local detection, which stands. Each file is asked about once.
TEST_F(CloudQueryDaemonTest, TheCloudsVerdictReachesTheResult)
{
    struct Row {
        const char* name;
        std::string content;
        std::string md5;
        // Tells who detected the file: 116 when only the cloud's verdict did, 101 when the
        // signatures did, in which case the cloud's word must not replace it.
        std::uint32_t detectionType;
    };
    const Row rows[] = {
        {"no signature matches", kText, kTextMd5, 116},
        {"the signatures detect it", testString, "44d88612fea8a8f36de82e1278abb02f", 101},
    };
    // The peer keeps its requests across rows, so the expected total grows by one with each row.
    std::size_t asked = 0;
    for (const Row& row : rows) {
        peer->route(kFilesPath, {{"files", {{{"Hash", row.md5}, {"Classification", 2}, {"DetectionId", 777}}}}});
        const std::vector<Malware> records = analyse(writeSample("sample.bin", row.content));
        ASSERT_EQ(records.size(), 1u) << row.name;
        // The last two values show the cloud's part: the flag is set and the value is the
        // DetectionId of the routed answer, 777, in both rows.
        const std::uint32_t seen[] = {records[0].detectionClass, records[0].detectionType, records[0].cloudFlag,
                                      records[0].cloudValue};
        const std::uint32_t expected[] = {100, row.detectionType, 1, 777};
        EXPECT_TRUE(std::equal(std::begin(seen), std::end(seen), std::begin(expected))) << row.name;

        const auto posts = peer->requests(kFilesPath);
        ASSERT_EQ(posts.size(), ++asked) << row.name;
        const auto& files = posts.back()["files_query"]["Files"];
        ASSERT_EQ(files.size(), 1u) << row.name;
        EXPECT_EQ(files[0]["Hash"], row.md5) << row.name;
        EXPECT_EQ(posts.back()["header"]["Muid"], "0f1e2d3c4b5a69788796a5b4c3d2e1f0") << row.name;
    }
}

// A clean answer, an answer for another file or none at all leaves the file clean.
TEST_F(CloudQueryDaemonTest, TheLocalVerdictStandsWhenTheCloudSaysNothing)
{
    struct Row {
        const char* name;
        nlohmann::json answer;
    };
    const Row rows[] = {
        {"another file's verdict", {{"files", {{{"Hash", std::string(32, '0')}, {"Classification", 2}}}}}},
        {"HTTP 503", {{"status", 503}}},
        {"a clean verdict", {{"files", {{{"Hash", kTextMd5}, {"Classification", 0}}}}}},
    };
    const std::string file = writeSample("unknown.txt", kText);
    for (const Row& row : rows) {
        peer->route(kFilesPath, row.answer);
        const std::vector<Malware> records = analyse(file);
        EXPECT_TRUE(records.empty()) << row.name;
    }
}

TEST_F(CloudQueryDaemonTest, WithTheServiceDownTheScanCompletesAndTheFileIsClean)
{
    // The verdict routed here would make the file detected if it ever arrived, so a clean result
    // shows that the service was really out of reach.
    peer->route(kFilesPath, {{"files", {{{"Hash", kTextMd5}, {"Classification", 2}}}}});
    peer.reset();
    const std::string file = writeSample("unknown.txt", kText);
    // Each pass uses its own connection and instance, so the single line expected below means the
    // message is held back across instances, not just within one.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(analyse(file).empty());
    // Three failed files, one line.
    const std::string stderrText = slurp(data + "/log/qivapi_daemon.stderr");
    std::size_t lines = 0;
    for (std::size_t at = stderrText.find("cloud file query failed"); at != std::string::npos;
         at = stderrText.find("cloud file query failed", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << stderrText;
}

} // namespace
} // namespace Tivor::QivapiTest
