// The scan cache through a real daemon: an installation with a cloud address (ras_url, on
// loopback; nothing is sent there) and the data folder set as the service sets it, the kit's
// analysis plug-in storing each verdict, and hx_scancache reading the same folder, mapping and
// lock from another process.
#include "KitDaemon.h"
#include "SignatureSwitch.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace Tivor::QivapiTest {
namespace {

using namespace QivapiWire;

const std::string kCleanText = "This file is clean: plain text and nothing else.\n";
// The MD5s of that text and of the 68-byte test string.
constexpr char kCleanMd5[] = "26BB137DEE289AC8637803AE167E17FC";
constexpr char kTestMd5[] = "44D88612FEA8A8F36DE82E1278ABB02F";

class ScanCacheDaemon : public SignatureSwitch {
protected:
    void prepareData() override
    {
        SignatureSwitch::prepareData();
        if (cloud)
            std::ofstream(data + "/qivapi.ini", std::ios::app) << "\tras_url=http://127.0.0.1:9/zeve/files\n";
    }
    // The data folder as the service sends it (type 31, kind 8), then an instance (type 11).
    Id16 instanceWithDataFolder(Client& c)
    {
        std::vector<std::uint8_t> p
            = setConfigSystemPayload(SetConfigSystem::kKindDataPath, static_cast<std::uint32_t>(engineFolder.size() + 1));
        std::memcpy(p.data() + SetConfigSystem::kData, engineFolder.c_str(), engineFolder.size() + 1);
        EXPECT_EQ(resultOf(request(c, QIVAPI_SET_CONFIG_SYSTEM, Id16{}, p)), 0u);
        return instance(c);
    }
    // The keys hx_scancache's dump of the data folder lists.
    std::set<std::string> dumpedKeys()
    {
        const std::string path = dir + "/dump.txt";
        const Run run = runProgram(HX_SCANCACHE, {engineFolder, "dump", path});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        std::set<std::string> keys;
        std::istringstream lines(readText(path));
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("MD5: <", 0) == 0)
                keys.insert(line.substr(6, 32));
        return keys;
    }
    Run scanBoth(const std::string& eicar, const std::string& clean)
    {
        return runProgram(HX_QIVSCAN, {"--engine", engineFolder, eicar, clean});
    }
    std::string cacheFile() const { return data + "/qivapi/detects.sch"; }

    bool cloud = true;
};

class ScanCacheWithoutCloud : public ScanCacheDaemon {
protected:
    ScanCacheWithoutCloud() { cloud = false; }
};

TEST_F(ScanCacheDaemon, VerdictsAreKeptUnderTheContentsMd5UntilAnUpdate)
{
    Client c = connect();
    instanceWithDataFolder(c);
    EXPECT_TRUE(std::filesystem::exists(cacheFile()));
    EXPECT_EQ(std::filesystem::file_size(cacheFile()), 52428800u);

    const std::string eicar = writeSample("eicar.com", testString);
    const std::string clean = writeSample("clean.txt", kCleanText);
    const std::string answers = eicar + ": detected class=100 type=1 id=1 action=1\n" + clean + ": clean\n";
    Run run = scanBoth(eicar, clean);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, answers);
    EXPECT_EQ(dumpedKeys(), (std::set<std::string>{kTestMd5, kCleanMd5}));

    run = scanBoth(eicar, clean);
    EXPECT_EQ(run.out, answers);
    EXPECT_EQ(dumpedKeys(), (std::set<std::string>{kTestMd5, kCleanMd5}));

    place("exeid_20250102_000000.sig", container(20250102));
    run = switchFolder();
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dumpedKeys(), std::set<std::string>{});
    // The new sets decide again: the second pattern is found, and stored.
    const std::string second = writeSample("second.bin", kSecondPattern);
    run = runProgram(HX_QIVSCAN, {"--engine", engineFolder, second});
    EXPECT_EQ(run.out, second + ": detected class=100 type=1 id=2 action=1\n");
    EXPECT_EQ(dumpedKeys().size(), 1u);
}

TEST_F(ScanCacheWithoutCloud, NoCloudAddressNoCache)
{
    Client c = connect();
    instanceWithDataFolder(c);
    const std::string eicar = writeSample("eicar.com", testString);
    const std::string clean = writeSample("clean.txt", kCleanText);
    const Run run = scanBoth(eicar, clean);
    EXPECT_EQ(run.out, eicar + ": detected class=100 type=1 id=1 action=1\n" + clean + ": clean\n");
    EXPECT_FALSE(std::filesystem::exists(cacheFile()));
}

} // namespace
} // namespace Tivor::QivapiTest
