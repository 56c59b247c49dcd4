// Signature files pushed by a client into a real hx_service with its engine daemon: what the
// engine takes replaces its row and moves the signature date; what it refuses stays pending.

#include "Md5Hex.h"
#include "UpdateService.h"

#include <random>

namespace {

using namespace hx::test;
using namespace hx::test::e2e;

class OfflineInstall : public UpdateService {
protected:
    std::string row(int32_t id) const
    {
        return sql(installation, "etc/update_storage.db", "update.db_key",
                   "SELECT id>12,file_name,file_date,file_hash,length(file_blob),updated FROM update_internal_storage "
                   "WHERE file_id=" + std::to_string(id) + ";");
    }
};

TEST_F(OfflineInstall, ASignedSetTakenByTheEngineReplacesItsRowAndMovesTheSignatureDate)
{
    start();
    const std::string set = signedSet("20250104", work / "exeid_20250104_000000.sig");
    EXPECT_EQ(push(work / "exeid_20250104_000000.sig", 0x10000001, set), "");
    const auto [phases, result] = heardUntilTheEvent();
    ASSERT_FALSE(phases.empty()) << installation.log();
    EXPECT_EQ(phases.front(), "2+");
    EXPECT_EQ(phases.back(), "3+");
    EXPECT_EQ(result, "0");
    EXPECT_EQ(row(0x10000001), "1|exeid_20250104_000000.sig|" + std::to_string(January4) + "|" + md5Hex(set) + "|" +
                                   std::to_string(set.size()) + "|1\n");

    // Bytes the engine refuses stay pending.
    std::string noise(4096, '\0');
    std::mt19937 random(7);
    for (char& c : noise)
        c = static_cast<char>(random());
    writeFile(work / "noise_20250104_000000.sig", noise);
    EXPECT_EQ(push(work / "noise_20250104_000000.sig", 0x1000000C, noise), "Failed update of signature files");
    EXPECT_TRUE(waitForTextInFile(installation.path("log/hx_service.log"), "Not updated signature subtype: 12"));
    EXPECT_EQ(row(0x1000000C), "1|noise_20250104_000000.sig|" + std::to_string(January4) + "|" + md5Hex(noise) +
                                   "|4096|0\n");

    EXPECT_EQ(lastUpdate(), std::to_string(January4));
}

} // namespace
